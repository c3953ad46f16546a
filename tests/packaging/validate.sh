#!/usr/bin/env bash
# Validates the installed desktop entry and metainfo with the freedesktop and
# AppStream tools, checks that the entry names what is installed, and that the
# committed PNG icons are the SVG's current renderings.
# Usage: validate.sh BUILD_DIR SOURCE_DIR APP_ID ICON_SIZES
# ICON_SIZES: the PNG sizes the build installs, one argument, blank-separated.
set -euo pipefail

build="$1"
source="$2"
app_id="$3"
read -r -a icon_sizes <<< "$4"
(( ${#icon_sizes[@]} > 0 )) || { echo "no icon sizes given" >&2; exit 2; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$scratch/install.log"

share="$root/usr/share"
desktop="$share/applications/$app_id.desktop"
metainfo="$share/metainfo/$app_id.metainfo.xml"

fail()
{
    echo "FAIL: $*"
    exit 1
}

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
echo "ok: desktop-file-validate and appstreamcli validate pass"

value_of()
{
    sed -n "s/^$1=//p" "$desktop"
}

[[ "$(value_of Name)" == "TALVORIN" ]] || fail "Name is '$(value_of Name)'"
[[ "$(value_of Categories)" == "Utility;Clock;" ]] || fail "Categories are '$(value_of Categories)'"
# What the window puts into the class half of WM_CLASS; the package test
# reads it off the running window.
[[ "$(value_of StartupWMClass)" == "TALVORIN" ]] || fail "StartupWMClass is '$(value_of StartupWMClass)'"
[[ -x "$root/usr/bin/$(value_of Exec)" ]] || fail "Exec '$(value_of Exec)' is not the installed program"
[[ -x "$root/usr/bin/$(value_of TryExec)" ]] || fail "TryExec '$(value_of TryExec)' is not the installed program"

icon="$(value_of Icon)"
[[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "no scalable icon named '$icon'"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "the metainfo does not launch $app_id.desktop"
echo "ok: the entry names the installed program, icon and window class"

for size in "${icon_sizes[@]}"; do
    png="$share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [[ "$(identify -format '%wx%h' "$png")" == "${size}x${size}" ]] || fail "$png is not ${size}x${size}"

    rsvg-convert --width "$size" --height "$size" "$source/packaging/icons/talvorin.svg" --output "$scratch/fresh-$size.png"

    # A renderer's minor versions may round an edge pixel differently.
    if ! differing="$(compare -metric AE -fuzz 2% "$png" "$scratch/fresh-$size.png" null: 2>&1)"; then
        fail "the ${size}px icon is not the SVG's rendering ($differing pixels differ): build the talvorin_render_icons target"
    fi
done
echo "ok: the PNG icons are the SVG's renderings"
