#!/usr/bin/env bash
# Renders the PNG icons from talvorin.svg at the sizes given, which the build
# knows: run `cmake --build <build> --target talvorin_render_icons` after
# changing the SVG and commit the results; the packaging tests fail while they
# are out of date.
# Usage: render.sh SIZE...
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if (( $# == 0 )); then
    echo "usage: render.sh SIZE..." >&2
    exit 2
fi

for size in "$@"; do
    rsvg-convert --width "$size" --height "$size" "$here/talvorin.svg" --output "$here/talvorin-$size.png"
done
