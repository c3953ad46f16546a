#!/usr/bin/env bash
# Installs whatever of TALVORIN's build, run and test needs is missing, from
# Debian's packages. Usage: scripts/setup.sh [run|test|bench|windows]
set -euo pipefail

purpose="${1:-run}"

packages=(
    # building
    cmake g++ make pkg-config
    juce-modules-source
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    # the menus in a desktop's global menu bar: the dbusmenu export on GLib's
    # D-Bus
    libdbusmenu-glib-dev libglib2.0-dev
    # running: the free OCR-A face the clock is drawn in
    fonts-ocr-a
)


if [[ "$purpose" == "test" || "$purpose" == "bench" ]]; then
    packages+=(
        # the test build builds the benchmarks too; the interaction probe types
        # and clicks through XTest
        libgtest-dev libbenchmark-dev libxtst-dev clang-format
        # the end-to-end, reliability and benchmark scripts
        python3
        xvfb openbox picom xdotool x11-utils x11-xserver-utils imagemagick
        # the desktop entry, metainfo, icons and Debian package (CPack's DEB
        # generator runs file(1); lintian judges the result)
        desktop-file-utils appstream dpkg-dev librsvg2-bin binutils file lintian
        faketime wmctrl
        # the desktops suite: each desktop it tries the clock under, a session
        # bus for those that want one, and Mesa's software GL for the
        # compositors that draw with OpenGL (kwin, mutter, Xwayland)
        mutter kwin-x11 xfwm4 fluxbox icewm weston xwayland
        dbus-daemon libgl1-mesa-dri
        # and the tiling and minimal window managers it tries the clock's
        # window under, with xclock as the idle reference beside it
        bspwm i3-wm dwm fvwm3 x11-apps
        # the monitors suite: Xorg with the dummy driver, whose outputs xrandr
        # turns on and off as monitors plugged in and out
        xserver-xorg-core xserver-xorg-video-dummy
        # the globalmenu suite: the panels with a global menu bar, their
        # registrar and the window tracking the applets read
        xfce4-panel xfce4-appmenu-plugin appmenu-registrar bamfdaemon
        mate-panel mate-applet-appmenu
        # Budgie's panel with its applet (the same vala-panel-appmenu; the
        # typelibs its plugin loader wants) and vala-panel's own panel
        budgie-core budgie-appmenu-applet gir1.2-peas-1.0 gir1.2-budgie-1.0
        vala-panel vala-panel-appmenu
        # KDE's Global Menu: plasmashell with its appmenu applet and the
        # desktop shell it loads, and kded's appmenu module, which owns the
        # registrar's name there
        plasma-workspace plasma-desktop
        # the accessibility suite: the accessibility bus and its registry,
        # libatspi as Python reads it, gdbus and dbus-send, and Orca speaking
        # through speech-dispatcher's dummy (silent) output module
        at-spi2-core python3-gi gir1.2-atspi-2.0 libglib2.0-bin dbus-bin
        orca speech-dispatcher python3-speechd
    )
fi

if [[ "$purpose" == "windows" || "$purpose" == "test" ]]; then
    packages+=(
        # the Windows build (scripts/build-windows.sh): MinGW-w64 with posix
        # threads, zlib for it, and what fetches and unpacks Debian's libpng
        # and libjpeg-turbo sources to cross-build (apt-get source runs
        # dpkg-source); the unit tests' googletest as source
        g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev googletest
        # the installer
        nsis
        # running the .exe and its tests: 64-bit Wine alone (no i386
        # architecture needed) on a private Xvfb
        wine wine64 xvfb
    )
fi

if [[ "$purpose" == "bench" ]]; then
    # xclock is the benchmarks' reference clock (the test group has it too).
    packages+=(x11-apps)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if (( ${#missing[@]} == 0 )); then
    exit 0
fi

echo "Installing: ${missing[*]}"

sudo=()
if [[ "$(id -u)" != 0 ]]; then
    sudo=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
