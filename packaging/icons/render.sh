#!/usr/bin/env bash
# Renders the PNG icons from talvorin.svg. Run it after changing the SVG and
# commit the results; the packaging tests fail while they are out of date.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

for size in 16 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" "$here/talvorin.svg" --output "$here/talvorin-$size.png"
done
