"""The desktops the clock is tried under, each started inside the rig's Xvfb.

Every desktop is built from Debian 12 packages alone, started as its own
session would start it, with a private HOME and XDG_RUNTIME_DIR so that none
reads the machine's settings or meets another run's sockets. The rig calls
``Desktop.start(rig)`` once its Xvfb is up (see ``Rig(session=...)``).

Two kinds:

- X11 window managers run on the Xvfb itself; clients, screenshots and input
  all use that one server.
- Wayland compositors (mutter nested, weston's X11 back end) open one window
  on the Xvfb as their output and start an Xwayland of their own. The clock
  and the X tools that ask about windows talk to that Xwayland (``rig.env``);
  screenshots and the user's mouse and keyboard stay on the Xvfb
  (``rig.screen_env``, ``rig.input_env``), so every event reaches the clock
  through the compositor as a user's would.

Each service's output goes to ``<logs>/<name>.log``: they are noisy, and what
they said is what one reads when a start-up fails.

Once the window manager has announced itself, two backdrops are put up: a
white window over the left half of the screen and a yellow one over the
right half (ImageMagick's ``display``), so the clock, opening in the middle,
sits over both. A translucent window blends with each differently; an opaque
one shows the same colour over both.
"""

import glob
import json
import os
import re
import shutil
import time

from rig import WaitTimeout, log_tails, session_home, tail

WHITE = (255, 255, 255)
YELLOW = (255, 255, 0)




#==============================================================================
class Desktop:
    """One desktop set-up. Subclasses say how it starts and what it can do.

    name:        the CTest group and the log folder's name.
    title:       what a person would call it, for the docs' matrix.
    translucent: whether it composites windows at all (draws
                 _NET_WM_WINDOW_OPACITY); without, every window is opaque.
    """

    name = None
    title = None
    translucent = True

    def __init__(self, logs):
        self.logs = logs
        self.home = None

    def log(self, service):
        return os.path.join(self.logs, service + ".log")

    def session_env(self, rig):
        """The rig's environment with a private home and runtime folder for this desktop's programs."""
        env = dict(rig.env)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=os.path.join(self.home, "run"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"))
        for variable in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                         "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"):
            env.pop(variable, None)
        return env

    def start(self, rig):
        self.home = session_home(self.name, self.logs)
        rig.run("xsetroot", "-solid", "#%02x%02x%02x" % rig.root_rgb)
        self.start_session(rig)
        if rig.env is rig.screen_env:
            # The clock runs in the session too, with its home and runtime folder.
            rig.env = rig.input_env = rig.screen_env = self.session_env(rig)
        try:
            rig.wait_for_window_manager(self.title, 60)
        except WaitTimeout as timeout:
            raise WaitTimeout("%s; its logs end:\n%s" % (timeout, self.log_tails()))
        self.put_up_backdrops(rig)

    def stop(self):
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None

    def start_session(self, rig):
        raise NotImplementedError

    def log_tails(self):
        return log_tails(self.logs)

    #==========================================================================
    def put_up_backdrops(self, rig):
        width, height = rig.size
        half = width // 2
        for colour, name, x in (("white", "backdrop-white", 0), ("yellow", "backdrop-yellow", half)):
            rig.service(["display", "-title", name, "-size", "%dx%d" % (half, height - 200),
                         "-geometry", "+%d+100" % x, "xc:" + colour],
                        log=self.log(name))
            # One after the other: the yellow one is then the newest, the one
            # raised last.
            rig.wait_until(lambda: self.backdrop(rig, name), "the %s backdrop to be managed" % colour, 30)
        rig.backdrops = {"white": self.backdrop(rig, "backdrop-white"),
                         "yellow": self.backdrop(rig, "backdrop-yellow")}

        def shown():
            shot = rig.screenshot()
            return shot.pixel(half // 2, height // 2) == WHITE and shot.pixel(half + half // 2, height // 2) == YELLOW
        rig.wait_until(shown, "white on the left half and yellow on the right half of the screen", 30,
                  seen=lambda: (rig.screenshot().pixel(half // 2, height // 2),
                                rig.screenshot().pixel(half + half // 2, height // 2)))

    @staticmethod
    def backdrop(rig, name):
        found = rig.run("xdotool", "search", "--all", "--onlyvisible", "--name", "^%s$" % name, check=False).split()
        return hex(int(found[0])) if found else None


#==============================================================================
class X11Desktop(Desktop):
    """A window manager (and maybe a compositor) on the Xvfb itself."""

    def start_picom(self, rig, env, window_manager):
        # picom composites what a window manager has already taken on.
        rig.wait_for_window_manager(window_manager)
        rig.service(["picom", "--backend", "xrender", "--no-fading-openclose"], env=env, log=self.log("picom"))

    def wait_for_bar(self, rig, what):
        # A bar comes up a moment after its window manager; the work area it
        # leaves is the one the clock must open in, as it does on a desktop
        # that a user has in front of them.
        rig.wait_until(lambda: rig.work_area() not in (None, (0, 0) + rig.size),
                       "%s to shrink the work area" % what, 30, seen=rig.work_area)


class OpenboxPicom(X11Desktop):
    name, title = "openbox", "openbox with picom"

    def start_session(self, rig):
        env = self.session_env(rig)
        rig.service(["openbox", "--sm-disable"], env=env, log=self.log("openbox"))
        self.start_picom(rig, env, "openbox")


class MutterX11(X11Desktop):
    name, title = "mutter-x11", "GNOME on X11 (mutter --x11)"

    def start_session(self, rig):
        rig.service(["mutter", "--x11", "--replace", "--sm-disable"],
                    env=rig.session_bus(self.session_env(rig), self.log("dbus-daemon")), log=self.log("mutter"))


class KWinX11(X11Desktop):
    name, title = "kwin-x11", "KDE on X11 (kwin_x11)"

    def start_session(self, rig):
        env = self.session_env(rig)
        # Qt would otherwise pick its platform from a stale WAYLAND_DISPLAY.
        env["QT_QPA_PLATFORM"] = "xcb"
        rig.service(["kwin_x11", "--replace"], env=rig.session_bus(env, self.log("dbus-daemon")), log=self.log("kwin_x11"))


class Xfwm4(X11Desktop):
    name, title = "xfwm4", "Xfce (xfwm4 --compositor=on)"

    def start_session(self, rig):
        rig.service(["xfwm4", "--compositor=on", "--replace", "--sm-client-disable"],
                    env=rig.session_bus(self.session_env(rig), self.log("dbus-daemon")), log=self.log("xfwm4"))


class FluxboxPicom(X11Desktop):
    name, title = "fluxbox", "fluxbox with picom"

    def start_session(self, rig):
        env = self.session_env(rig)
        # Left to its default style, fluxbox hands the background to fbsetbg,
        # which finds no wallpaper setter here and says so in a dialog window.
        config = os.path.join(self.home, ".fluxbox")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "init"), "w") as file:
            file.write("session.styleOverlay: %s\n" % os.path.join(config, "overlay"))
        with open(os.path.join(config, "overlay"), "w") as file:
            file.write("background: none\n")
        rig.service(["fluxbox"], env=env, log=self.log("fluxbox"))
        self.start_picom(rig, env, "fluxbox")

    def start(self, rig):
        super().start(rig)
        self.wait_for_bar(rig, "fluxbox's tool bar")


class IceWM(X11Desktop):
    name, title = "icewm", "IceWM (no compositor)"
    translucent = False

    def start_session(self, rig):
        rig.service(["icewm"], env=self.session_env(rig), log=self.log("icewm"))

    def start(self, rig):
        super().start(rig)
        self.wait_for_bar(rig, "icewm's task bar")


#==============================================================================
class WaylandDesktop(Desktop):
    """A Wayland compositor whose output is a window on the Xvfb, with Xwayland for X clients."""

    def start_session(self, rig):
        env = self.session_env(rig)
        self.launch_compositor(rig, env)
        display = rig.wait_until(lambda: self.xwayland_display(), "%s to name its Xwayland display" % self.title, 60,
                            seen=lambda: tail(self.log(self.name)))
        clients = dict(env)
        clients["DISPLAY"] = display
        clients["WAYLAND_DISPLAY"] = "wayland-0"
        clients.pop("MUTTER_DEBUG_DUMMY_MODE_SPECS", None)
        clients.update(self.client_auth(env))
        rig.env = clients
        rig.display = display

    def launch_compositor(self, rig, env):
        raise NotImplementedError

    def xwayland_display(self):
        raise NotImplementedError

    def client_auth(self, env):
        return {}


class MutterWayland(WaylandDesktop):
    name, title = "mutter-wayland", "GNOME on Wayland (mutter nested, Xwayland)"

    def launch_compositor(self, rig, env):
        # The nested output's size; by default it is 800x600.
        env["MUTTER_DEBUG_DUMMY_MODE_SPECS"] = "%dx%d" % rig.size
        rig.service(["mutter", "--nested", "--wayland", "--sm-disable"],
                    env=rig.session_bus(env, self.log("dbus-daemon")), log=self.log(self.name))

    def xwayland_display(self):
        match = re.search(r"Using public X11 display (:\d+)", tail(self.log(self.name), 200))
        auth = glob.glob(os.path.join(self.home, "run", ".mutter-Xwaylandauth.*"))
        return match and auth and match.group(1)

    def client_auth(self, env):
        # mutter's Xwayland lets in only clients that show its cookie.
        return {"XAUTHORITY": glob.glob(os.path.join(env["XDG_RUNTIME_DIR"], ".mutter-Xwaylandauth.*"))[0]}


class Weston(WaylandDesktop):
    name, title = "weston", "weston with Xwayland"

    def launch_compositor(self, rig, env):
        # No panel: its default launcher starts a terminal at a stray click,
        # and its clock would change the bare screen the checks compare with.
        config = os.path.join(self.home, "weston.ini")
        with open(config, "w") as file:
            file.write("[shell]\nlocking=false\npanel-position=none\nbackground-color=0xff404040\n"
                       "[launcher]\npath=/bin/true\n")
        rig.service(["weston", "--config=" + config, "--backend=x11-backend.so", "--use-pixman", "--xwayland",
                     "--socket=wayland-0",
                     "--width=%d" % rig.size[0], "--height=%d" % rig.size[1]],
                    env=env, log=self.log(self.name))

    def xwayland_display(self):
        match = re.search(r"xserver listening on display (:\d+)", tail(self.log(self.name), 200))
        return match and match.group(1)

    def start_session(self, rig):
        super().start_session(rig)
        # weston's X11 back end takes the first pointer position it is told
        # of as its own starting point, (0, 0): parked there first, the
        # pointer is where the Xvfb's is from then on.
        rig.input("mousemove", "--sync", "0", "0")
        rig.input("mousemove", "--sync", "1", "1")


#==============================================================================
class TilingDesktop(X11Desktop):
    """A tiling or minimal window manager, tried with the window-manager checks
    only (test_desktops.WindowManagerCase): no backdrops, since it places
    every window itself.

    tiles: whether it tiles the clock as it opens (i3 floats it: sticky).
    """

    tiles = True
    process = None

    def start(self, rig):
        self.home = session_home(self.name, self.logs)
        rig.run("xsetroot", "-solid", "#%02x%02x%02x" % rig.root_rgb)
        self.start_session(rig)
        rig.env = rig.input_env = rig.screen_env = self.session_env(rig)
        try:
            rig.wait_for_window_manager(self.title, 60)
        except WaitTimeout as timeout:
            raise WaitTimeout("%s; its logs end:\n%s" % (timeout, self.log_tails()))
        rig.backdrops = {}
        # Its modules and bars change the work area for a moment as they come
        # up (fvwm3's): the clock is started once it has held for a second.
        seen = {}

        def settled():
            area = rig.work_area()
            if "since" not in seen or area != seen["area"]:
                seen["area"], seen["since"] = area, time.monotonic()
            return time.monotonic() - seen["since"] >= 1.0
        rig.wait_until(settled, "the work area to hold still", 30, seen=lambda: seen.get("area"))

    def tile(self, rig, window):
        """Makes the window tiled (where it is not already)."""

    def float(self, rig, window):
        """Makes the window float again."""
        raise NotImplementedError

    def is_tiled(self, rig, window):
        return None


class Bspwm(TilingDesktop):
    name, title = "bspwm", "bspwm"

    def start_session(self, rig):
        config = os.path.join(self.home, "bspwmrc")
        with open(config, "w") as file:
            file.write("#!/bin/sh\nbspc monitor -d 1 2\nbspc config border_width 1\nbspc config window_gap 12\n")
        os.chmod(config, 0o755)
        self.process = rig.service(["bspwm", "-c", config], env=self.session_env(rig), log=self.log("bspwm"))

    def state(self, rig, window):
        return json.loads(rig.run("bspc", "query", "-T", "-n", window)).get("client", {}).get("state")

    def is_tiled(self, rig, window):
        return self.state(rig, window) == "tiled"

    def float(self, rig, window):
        rig.run("bspc", "node", window, "-t", "floating", check=False)

    def tile(self, rig, window):
        rig.run("bspc", "node", window, "-t", "tiled", check=False)


class I3(TilingDesktop):
    name, title = "i3", "i3"
    tiles = False

    def start_session(self, rig):
        # Debian's default configuration, less what it starts (a locker, the
        # network applet), as a user's first session has it.
        config = os.path.join(self.home, "i3config")
        with open("/etc/i3/config") as default, open(config, "w") as file:
            file.writelines(line for line in default if not line.lstrip().startswith("exec"))
        self.process = rig.service(["i3", "-c", config], env=self.session_env(rig), log=self.log("i3"))

    def start(self, rig):
        super().start(rig)
        # i3bar comes a moment after i3, and reserves its room with a strut
        # on a window of its own that i3 does not list as a client.
        rig.wait_until(lambda: "_NET_WM_STRUT" in rig.run("sh", "-c", "for w in $(xdotool search --all --class i3bar);"
                                                          " do xprop -id $w _NET_WM_STRUT_PARTIAL; done", check=False)
                       and "= " in rig.run("sh", "-c", "for w in $(xdotool search --all --class i3bar);"
                                           " do xprop -id $w _NET_WM_STRUT_PARTIAL; done", check=False),
                       "i3bar's strut", 30)

    def tile(self, rig, window):
        rig.run("i3-msg", "[id=%d] floating disable" % int(window, 16))

    def float(self, rig, window):
        rig.run("i3-msg", "[id=%d] floating enable" % int(window, 16))

    def is_tiled(self, rig, window):
        tree = json.loads(rig.run("i3-msg", "-t", "get_tree"))
        def find(node):
            if node.get("window") == int(window, 16):
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = find(child)
                if found:
                    return found
            return None
        node = find(tree)
        return node is not None and node.get("floating") in ("auto_off", "user_off")


class Dwm(TilingDesktop):
    name, title = "dwm", "dwm"

    def start_session(self, rig):
        self.process = rig.service(["dwm"], env=self.session_env(rig), log=self.log("dwm"))

    def float(self, rig, window):
        # Its own key for it, on the focused window, as a user presses it.
        rig.run("xdotool", "windowfocus", "--sync", window, check=False)
        rig.key("alt+shift+space")

    tile = float


class Fvwm3(TilingDesktop):
    """fvwm3 with its defaults: it floats windows and frames every one of them
    (a title bar and a border of its own); a size is imposed by maximising."""

    name, title = "fvwm3", "fvwm3"
    tiles = False

    def start_session(self, rig):
        self.process = rig.service(["fvwm3"], env=self.session_env(rig), log=self.log("fvwm3"))

    def tile(self, rig, window):
        rig.run("wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz")

    def float(self, rig, window):
        rig.run("wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz")


DESKTOPS = [OpenboxPicom, MutterX11, MutterWayland, KWinX11, Xfwm4, FluxboxPicom, IceWM, Weston]
TILING = [Bspwm, I3, Dwm, Fvwm3]
BY_NAME = {desktop.name: desktop for desktop in DESKTOPS + TILING}
