"""The desktops with a global menu bar the clock's menus are tried in.

Each is started inside the rig's Xvfb from Debian 12 packages, as its session
would start it, with a private HOME, XDG folders and session bus of its own
(``dbus-daemon --session --nofork`` on a socket in the private runtime
folder, started with DISPLAY set, since the services it starts on demand -- the
registrar, BAMF, xfconfd -- inherit it). The clock and the X tools run with the
same environment. ``Panel.start(rig)`` is called by the rig once its Xvfb is
up (``Rig(session=...)``).

Each service's output goes to ``<logs>/<name>.log``.

A panel is "ready" once the registrar's name (and whatever else its applet
watches windows through) is owned and a moment has passed: vala-panel's applet
misses a window registered within about a second of its start.
"""

import os
import re
import shutil
import signal
import subprocess
import textwrap
import time

from rig import log_tails, session_home

REGISTRAR = "com.canonical.AppMenu.Registrar"


class Panel:
    """One desktop with a global menu bar. Subclasses say how its panel starts.

    name:       the CTest group and the log folder's name.
    title:      what a person would call it.
    draws_application_menu: the applet puts an application menu of its own in
                front of the window's (so the clock leaves its own out).
    watched:    bus names that must be owned before a window is shown to it.
    band:       (top, height) of the panel's strip at the top of the screen.
    left:       where its titles start (MATE's panel has a handle at its left end).
    right:      how much of the strip's right end holds no titles (Budgie's
                session buttons).
    opens_menu_on_request: F10 or a tap of Alt in the window (the clock's
                ItemActivationRequested) opens the panel's menu; otherwise the
                clock opens it under its own title bar.
    """

    name = None
    title = None
    draws_application_menu = False
    watched = (REGISTRAR,)
    band = (0, 30)
    left = 0
    right = 0
    opens_menu_on_request = False

    def __init__(self, logs):
        self.logs = logs
        self.home = None
        self.env = None
        self.panel = None

    def log(self, service):
        return os.path.join(self.logs, service + ".log")

    def log_tails(self):
        return log_tails(self.logs)

    def config(self, *parts):
        return os.path.join(self.home, "config", *parts)

    @staticmethod
    def write(path, text):
        """Writes a settings file, `text` dedented, making its folder."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(textwrap.dedent(text))

    #==========================================================================
    def start(self, rig):
        self.rig = rig
        self.home = session_home(self.name, self.logs)
        socket = os.path.join(self.home, "run", "bus")
        env = dict(rig.env)
        for variable in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                         "SESSION_MANAGER"):
            env.pop(variable, None)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=os.path.join(self.home, "run"),
                   XDG_CONFIG_HOME=self.config(), XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + socket, NO_AT_BRIDGE="1")
        env.update(self.extra_env())
        self.env = env
        rig.env = rig.input_env = rig.screen_env = env

        rig.run("xsetroot", "-solid", "#%02x%02x%02x" % rig.root_rgb)
        # On the socket the environment names, and ready once it listens.
        rig.session_bus(env, log=self.log("dbus-daemon"), socket=socket)
        self.configure()
        self.start_window_manager(rig)
        self.start_panel()

    def extra_env(self):
        return {}

    def configure(self):
        """Writes the panel's settings into the private config folder."""

    def start_window_manager(self, rig):
        rig.service(["openbox", "--sm-disable"], env=self.env, log=self.log("openbox"))
        rig.wait_for_window_manager("openbox")

    def panel_command(self):
        raise NotImplementedError

    def start_panel(self):
        """Starts the panel and waits until it can take a window's menus."""
        self.panel = self.rig.service(self.panel_command(), env=self.env, log=self.log(self.name + "-panel"))
        try:
            self.rig.wait_until(lambda: all(self.owned(name) for name in self.watched),
                                "%s to own %s" % (self.title, ", ".join(self.watched)), 60,
                                seen=lambda: [name for name in self.watched if not self.owned(name)])
        except AssertionError as timeout:
            raise AssertionError("%s; its logs end:\n%s" % (timeout, self.log_tails()))
        time.sleep(1.5)

    def stop_panel(self):
        """Ends the panel (SIGTERM), and with it the registrar, as a session's panel going away does.

        vala-panel's registrar is a service of its own that stays while an
        applet holds a reference to it, and a panel that quits does not always
        let go (measured: still there 30 s after xfce4-panel --quit). Then the
        menus are in no bar at all; docs/desktops.md lists it. Here it is ended
        too once the panel has gone, so that the clock sees the bar go.
        """
        self.panel.send_signal(signal.SIGTERM)
        try:
            self.panel.wait(timeout=self.rig.scaled(20))
        except subprocess.TimeoutExpired:
            pass
        try:
            self.rig.wait_until(lambda: not self.owned(REGISTRAR), "the registrar's name to be released", 3)
        except AssertionError:
            pid = self.owner_pid(REGISTRAR)
            if pid:
                os.kill(pid, signal.SIGTERM)
        self.rig.wait_until(lambda: not self.owned(REGISTRAR), "the registrar's name to be released", 30)

    def owner_pid(self, name):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                 "string:" + name], env=self.env, capture_output=True, timeout=self.rig.scaled(20))
        found = re.search(rb"uint32 (\d+)", result.stdout)
        return int(found.group(1)) if found else None

    def owned(self, name):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                                env=self.env, capture_output=True, timeout=self.rig.scaled(20))
        return b"boolean true" in result.stdout

    def stop(self):
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None


#==============================================================================
class AppmenuApplet(Panel):
    """A panel whose global menu is vala-panel-appmenu's applet (Xfce, MATE,
    Budgie, vala-panel): it draws an application menu of its own, and tracks
    windows through BAMF."""

    draws_application_menu = True
    watched = (REGISTRAR, "org.ayatana.bamf")


class Xfce(AppmenuApplet):
    name, title = "xfce", "Xfce (xfce4-panel 4.18 with xfce4-appmenu-plugin)"

    def configure(self):
        self.write(self.config("xfce4", "xfconf", "xfce-perchannel-xml", "xfce4-panel.xml"), """\
                <?xml version="1.0" encoding="UTF-8"?>
                <channel name="xfce4-panel" version="1.0">
                  <property name="configver" type="int" value="2"/>
                  <property name="panels" type="array">
                    <value type="int" value="1"/>
                    <property name="panel-1" type="empty">
                      <property name="position" type="string" value="p=6;x=0;y=0"/>
                      <property name="length" type="uint" value="100"/>
                      <property name="position-locked" type="bool" value="true"/>
                      <property name="size" type="uint" value="30"/>
                      <property name="plugin-ids" type="array">
                        <value type="int" value="1"/>
                      </property>
                    </property>
                  </property>
                  <property name="plugins" type="empty">
                    <property name="plugin-1" type="string" value="appmenu"/>
                  </property>
                </channel>
                """)

    def panel_command(self):
        return ["xfce4-panel", "--disable-wm-check"]


class Mate(AppmenuApplet):
    name, title = "mate", "MATE (mate-panel 1.27 with mate-applet-appmenu)"
    left = 14

    def extra_env(self):
        return {"GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "MATE"}

    def configure(self):
        self.write(self.config("glib-2.0", "settings", "keyfile"), """\
                [org/mate/panel/general]
                default-layout='talvorin'
                toplevel-id-list=['top']
                object-id-list=['appmenu']

                [org/mate/panel/toplevels/top]
                orientation='top'
                size=30
                expand=true

                [org/mate/panel/objects/appmenu]
                object-type='applet'
                applet-iid='AppmenuAppletFactory::AppmenuApplet'
                toplevel-id='top'
                position=0
                """)

    def panel_command(self):
        return ["mate-panel"]


class Plasma(Panel):
    name, title = "plasma", "KDE Plasma 5.27 (kwin_x11, kded5, plasmashell with the Global Menu applet)"
    # kded's appmenu module owns the registrar's name; plasmashell draws.
    watched = (REGISTRAR, "org.kde.plasmashell")
    opens_menu_on_request = True
    band = (0, 30)

    def extra_env(self):
        # Qt on X11 with its software renderer: no GPU under Xvfb. kwin
        # without compositing: the clock is then opaque, its colours exact.
        return {"QT_QPA_PLATFORM": "xcb", "QT_QUICK_BACKEND": "software", "KWIN_COMPOSE": "N",
                "XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5",
                "LIBGL_ALWAYS_SOFTWARE": "1"}

    def configure(self):
        self.write(self.config("plasma-org.kde.plasma.desktop-appletsrc"), """\
                [Containments][1]
                activityId=
                formfactor=2
                immutability=1
                lastScreen=0
                location=3
                plugin=org.kde.panel
                wallpaperplugin=org.kde.image

                [Containments][1][Applets][2]
                immutability=1
                plugin=org.kde.plasma.appmenu

                [Containments][1][General]
                AppletOrder=2
                """)
        self.write(self.config("plasmashellrc"), """\
                [PlasmaViews][Panel 1][Defaults]
                thickness=30
                """)

    def start_window_manager(self, rig):
        rig.service(["kwin_x11", "--replace"], env=self.env, log=self.log("kwin_x11"))
        rig.wait_for_window_manager("kwin_x11", 60)
        rig.service(["kded5"], env=self.env, log=self.log("kded5"))

    def panel_command(self):
        return ["plasmashell", "--no-respawn"]


class Budgie(AppmenuApplet):
    name, title = "budgie", "Budgie (budgie-panel 10.7 with budgie-appmenu-applet)"
    right = 60

    def extra_env(self):
        return {"GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "Budgie:GNOME"}

    def configure(self):
        # The panel's own state, as it keeps it in GSettings once laid out
        # (one top panel holding the applet alone); a layout file would only
        # be read for a panel with no state yet.
        panel, applet = "00000000-0000-0000-0000-000000000001", "00000000-0000-0000-0000-000000000002"
        self.write(self.config("glib-2.0", "settings", "keyfile"), """\
                [com/solus-project/budgie-panel]
                panels=['%(panel)s']

                [com/solus-project/budgie-panel/panels/{%(panel)s}]
                location='top'
                size=30
                transparency='none'
                enable-shadow=false
                applets=['%(applet)s']

                [com/solus-project/budgie-panel/applets/{%(applet)s}]
                name='Global Menu'
                alignment='start'
                position=0
                """ % {"panel": panel, "applet": applet})
        # Budgie's theme sets the bar's titles a word's space apart; the suite
        # tells titles apart on screen by the gaps between them.
        self.write(self.config("gtk-3.0", "gtk.css"), ".budgie-panel menubar > menuitem { padding: 0 12px; }\n")

    def panel_command(self):
        return ["budgie-panel", "--replace"]


class ValaPanel(AppmenuApplet):
    name, title = "valapanel", "vala-panel 0.5 with vala-panel-appmenu"

    def extra_env(self):
        return {"GSETTINGS_BACKEND": "keyfile"}

    def configure(self):
        self.write(self.config("vala-panel", "talvorin"), """\
                [core-version-1]
                units = ['top','appmenu']

                [top]
                object-type='toplevel'
                panel-gravity='north-left'
                monitor=-1
                height=30
                strut=true

                [appmenu]
                toplevel-id='top'
                plugin-type='org.valapanel.appmenu'
                position=0
                pack-type='start'
                """)

    def panel_command(self):
        return ["vala-panel", "--profile", "talvorin"]


PANELS = [Xfce, Mate, Plasma, Budgie, ValaPanel]
