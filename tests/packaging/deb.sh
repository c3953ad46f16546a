#!/usr/bin/env bash
# Builds the Debian package, checks that its dependencies cover every library
# the program links or the framework opens, then extracts it (nothing is
# installed on this machine) and starts the packaged program, as its desktop
# entry says, under a private Xvfb with openbox: its window must carry the
# entry's window class and the packaged icon.
# Usage: deb.sh BUILD_DIR APP_ID REQUIRED_OPENED OPTIONAL_OPENED UNUSED_OPENED
# (the last three: ;-separated sonames the framework opens with dlopen)
set -euo pipefail

build="$1"
app_id="$2"
IFS=';' read -r -a opened_required <<<"$3"
IFS=';' read -r -a opened_optional <<<"$4"
IFS=';' read -r -a opened_unused <<<"$5"

scratch="$(mktemp -d)"
pids=()

cleanup()
{
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*"
    exit 1
}

# Polls a command until it succeeds, for at most about a minute.
wait_for()
{
    local what="$1"
    shift
    for ((i = 0; i < 600; ++i)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    fail "timed out waiting for $what"
}

#==============================================================================
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }

debs=("$scratch"/cpack/talvorin_*.deb)
deb="${debs[0]}"
[[ -f "$deb" ]] || fail "cpack made no talvorin_*.deb"
echo "ok: built $(basename "$deb")"

[[ "$(dpkg-deb --field "$deb" Package)" == "talvorin" ]] || fail "the package is not named talvorin"

# Debian's own judge of a package, with its default profile: not one error or
# warning (overrides the package carries, each with its reason, are honoured).
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian found fault with the package"; }
if grep -E '^[EW]: ' "$scratch/lintian.log"; then
    fail "lintian reported errors or warnings"
fi
echo "ok: lintian reports no errors and no warnings"

# Package names, one a line, from a Depends-style field.
package_names()
{
    dpkg-deb --field "$deb" "$1" | tr ',' '\n' | sed -E 's/^ *([^ (]+).*/\1/' | grep -v '^$' | sort -u
}

depends="$(package_names Depends)"
recommends="$(package_names Recommends)"
echo "Depends: $(dpkg-deb --field "$deb" Depends)"
echo "Recommends: $(dpkg-deb --field "$deb" Recommends)"

# The package of this machine that ships a library for its own architecture
# (not a 32-bit copy), by its soname.
arch="$(dpkg --print-architecture)"
package_of()
{
    dpkg-query --search "*/$1" 2>/dev/null | sed -n -E "s/^([^:, ]+):$arch: .*/\1/p" | sort -u | head -n 1
}

expect_in()
{
    local field="$1" list="$2" soname="$3" package
    package="$(package_of "$soname")"
    [[ -n "$package" ]] || fail "no package of this machine ships $soname"
    grep -qx "$package" <<<"$list" || fail "$field lacks $package, which ships $soname"
}

grep -qx fonts-ocr-a <<<"$depends" || fail "Depends lacks fonts-ocr-a"

root="$scratch/root"
dpkg-deb --extract "$deb" "$root"
program="$root/usr/bin/talvorin"

# The changelog's latest entry is the version being packaged.
version="$(dpkg-deb --field "$deb" Version)"
logged="$(zcat "$root/usr/share/doc/talvorin/changelog.Debian.gz" | sed -n '1s/^talvorin (\([^)]*\)).*/\1/p')"
[[ "$logged" == "$version" ]] || fail "the changelog's latest entry is for '$logged', the package is $version"

mapfile -t linked < <(readelf --dynamic "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
(( ${#linked[@]} > 0 )) || fail "the packaged program links no libraries"

for soname in "${linked[@]}"; do
    expect_in Depends "$depends" "$soname"
done

for soname in "${opened_required[@]}"; do
    expect_in Depends "$depends" "$soname"
done

for soname in "${opened_optional[@]}"; do
    expect_in Recommends "$recommends" "$soname"
done

# A framework update that opens another library must not slip by unnoticed:
# every soname the program names is linked or accounted for above.
known="$(printf '%s\n' "${linked[@]}" "${opened_required[@]}" "${opened_optional[@]}" "${opened_unused[@]}")"
while read -r named; do
    grep -qxF "$named" <<<"$known" || fail "the program names $named, which neither its links nor the package account for"
done < <(strings -a "$program" | grep -xE 'lib[A-Za-z0-9_+.-]*\.so(\.[0-9]+)*' | sort -u)

echo "ok: the dependencies cover the ${#linked[@]} linked and $(( ${#opened_required[@]} + ${#opened_optional[@]} )) opened libraries, and fonts-ocr-a"

#==============================================================================
export HOME="$scratch/home"
mkdir -p "$HOME"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=("$!")
wait_for "Xvfb" test -s "$scratch/display"
export DISPLAY=":$(head -n 1 "$scratch/display")"

openbox >"$scratch/openbox.log" 2>&1 &
pids+=("$!")
wait_for "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# Started as a launcher starts it: the entry's command, on the PATH.
read -r -a command < <(sed -n 's/^Exec=//p' "$root/usr/share/applications/$app_id.desktop")
PATH="$root/usr/bin:$PATH" "${command[@]}" >"$scratch/talvorin.log" 2>&1 &
app_pid="$!"
pids+=("$app_pid")

find_window()
{
    window="$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^TALVORIN $' 2>/dev/null | head -n 1)"
    [[ -n "$window" ]]
}
wait_for "the clock's window" find_window
# Managed by the window manager as an application window, not just mapped.
wait_for "openbox to manage the window" sh -c "xprop -root _NET_CLIENT_LIST | grep -qi \"$(printf '0x%x' "$window")\""

wm_class="$(xprop -id "$window" WM_CLASS)"
[[ "$wm_class" == 'WM_CLASS(STRING) = "talvorin", "TALVORIN"' ]] || fail "the window's class is: $wm_class"
echo "ok: $wm_class"

# _NET_WM_ICON: width, height, then that many non-premultiplied ARGB pixels.
read -r -a icon < <(xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//; s/,//g')
(( ${#icon[@]} >= 2 )) || fail "the window has no _NET_WM_ICON"
width="${icon[0]}"
height="${icon[1]}"
(( ${#icon[@]} == 2 + width * height )) || fail "_NET_WM_ICON holds ${#icon[@]} values for ${width}x${height}"

png="$root/usr/share/icons/hicolor/${width}x${height}/apps/$app_id.png"
[[ -f "$png" ]] || fail "the window's ${width}x${height} icon has no packaged counterpart"

# Compared premultiplied, where a barely visible edge pixel cannot differ by
# much, with a step of slack for the decoders' rounding.
mapfile -t expected < <(stream -map rgba -storage-type char "$png" - | od -An -v -tu1 -w4)
wrong=0
for ((i = 0; i < width * height; ++i)); do
    read -r r g b a <<<"${expected[i]}"
    argb="${icon[i + 2]}"
    A=$(( (argb >> 24) & 255 ))
    worst=$(( a > A ? a - A : A - a ))
    for shift in 16 8 0; do
        want=$(( shift == 16 ? r : shift == 8 ? g : b ))
        got=$(( (argb >> shift) & 255 ))
        d=$(( want * a / 255 - got * A / 255 ))
        d=$(( d < 0 ? -d : d ))
        worst=$(( d > worst ? d : worst ))
    done
    if (( worst > 2 )); then
        wrong=$(( wrong + 1 ))
    fi
done
(( wrong == 0 )) || fail "$wrong of the window icon's pixels differ from $png"
echo "ok: _NET_WM_ICON is the packaged ${width}x${height} icon"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
(( status == 0 )) || fail "the packaged program ended with status $status on SIGTERM"
echo "ok: the packaged program ran and quit with status 0"
