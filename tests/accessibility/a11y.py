"""A desktop with its accessibility bus switched on, and a reader of it through libatspi.

``AccessibilityDesktop`` is a rig session (``Rig(session=...)``, a
``panels.Panel`` of the globalmenu suite): a private home and session bus
(``dbus-daemon --session``), openbox, at-spi2-core's bus launcher
on it (``at-spi-bus-launcher --launch-immediately``, which starts the
accessibility bus and names it on the X root), ``org.a11y.Status`` IsEnabled
set as a desktop's settings would (unless ``enabled=False``).
The registry (``at-spi2-registryd``) is started on the accessibility bus by
activation, when the first application or reader asks for it.

``Reader`` is what a screen reader sees, through libatspi (Python's gi
``Atspi``, so this runs on Debian's /usr/bin/python3): the desktop's
applications, their trees with roles, names and states, the events they send,
pumped from GLib's default context while a wait polls. libatspi keeps its bus
for the process's life, so one process reads one desktop: each test class has
its own.

Each service's output goes to ``<logs>/<name>.log``.
"""

import os
import re
import subprocess
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from panels import Panel  # noqa: E402

# libatspi 2.46 marks the per-interface getters deprecated and offers no others.
warnings.filterwarnings("ignore", category=DeprecationWarning)

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class AccessibilityDesktop(Panel):
    """Xvfb's desktop with a session bus and the accessibility bus (see the module's text).

    A panels.Panel whose "panel" is the accessibility bus's launcher: the
    private home, session bus and openbox are the global menu suite's.
    """

    title = "the accessibility bus (at-spi-bus-launcher)"
    watched = ("org.a11y.Bus",)

    def __init__(self, logs, enabled=True, name="a11y"):
        super().__init__(logs)
        self.enabled = enabled
        self.name = name

    def extra_env(self):
        # The launcher keeps the switch in GSettings; no dconf here. The
        # global menu suite's NO_AT_BRIDGE would turn the bridge off.
        return {"GSETTINGS_BACKEND": "memory", "TZ": "UTC", "NO_AT_BRIDGE": "0"}

    def panel_command(self):
        return [LAUNCHER, "--launch-immediately"]

    def start_panel(self, on_in_settings=False):
        """Starts a launcher, its IsEnabled then set to `enabled`; or, `on_in_settings`,
        one that reads accessibility and the screen reader switched on in the
        desktop's settings (GLib's keyfile in the private config folder), so that
        IsEnabled and ScreenReaderEnabled are true from its start."""
        for variable in ("AT_SPI_BUS_ADDRESS", "GTK_MODULES"):
            self.env.pop(variable, None)
        env = self.env
        if on_in_settings:
            self.write(self.config("glib-2.0", "settings", "keyfile"), """\
                    [org/gnome/desktop/interface]
                    toolkit-accessibility=true

                    [org/gnome/desktop/a11y/applications]
                    screen-reader-enabled=true
                    """)
            env = dict(env, GSETTINGS_BACKEND="keyfile")
        self.panel = self.rig.service(self.panel_command(), env=env, log=self.log("at-spi-bus-launcher"))
        # Asked only once this launcher has the name: a call to org.a11y.Bus
        # before that starts a second launcher by activation, which waits in
        # line for the name and takes it as this one ends (Switch then waited
        # in vain for the name to be released).
        self.rig.wait_until(lambda: self.owned("org.a11y.Bus"), "the launcher owning org.a11y.Bus", 20)
        self.rig.wait_until(self.bus_address, "the accessibility bus's address from org.a11y.Bus", 20)
        if on_in_settings:
            status = self.status()
            if status != {"IsEnabled": True, "ScreenReaderEnabled": True}:
                raise AssertionError("the launcher did not start switched on from its settings: %r" % (status,))
        else:
            self.set_status("IsEnabled", self.enabled)

    #==========================================================================
    def session_call(self, *args):
        """dbus-send --print-reply on the session bus; its output, or None when it fails."""
        result = subprocess.run(["dbus-send", "--session", "--print-reply"] + list(args), env=self.env,
                                capture_output=True, timeout=self.rig.scaled(20))
        return result.stdout.decode(errors="replace") if result.returncode == 0 else None

    def bus_address(self):
        reply = self.session_call("--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
        found = re.search(r'string "([^"]+)"', reply or "")
        return found.group(1) if found else None

    def status(self):
        """org.a11y.Status's flags as the launcher answers them, by name."""
        reply = self.session_call("--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.GetAll",
                                  "string:org.a11y.Status")
        return {name: value == "true" for name, value in
                re.findall(r'string "(\w+)"\s+variant\s+boolean (\w+)', reply or "")}

    def set_status(self, flag, value):
        """Sets one of org.a11y.Status's flags, as a desktop's accessibility switch does."""
        if self.session_call("--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                             "string:org.a11y.Status", "string:" + flag,
                             "variant:boolean:" + ("true" if value else "false")) is None:
            raise AssertionError("org.a11y.Status %s could not be set; logs:\n%s" % (flag, self.log_tails()))

    def a11y_call(self, destination, path, method, *args):
        """gdbus call on the accessibility bus: (ok, its output or error text)."""
        result = subprocess.run(["gdbus", "call", "--address", self.bus_address(), "--dest", destination,
                                 "--object-path", path, "--method", method] + list(args),
                                env=self.env, capture_output=True, timeout=self.rig.scaled(20))
        return result.returncode == 0, (result.stdout + result.stderr).decode(errors="replace").strip()

    def pid_of(self, bus_name):
        ok, text = self.a11y_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus.GetConnectionUnixProcessID", bus_name)
        found = re.search(r"uint32 (\d+)", text) if ok else None
        return int(found.group(1)) if found else None

    def registry_pid(self):
        return self.pid_of("org.a11y.atspi.Registry")

    def registry_children(self):
        """The bus names the registry on the accessibility bus now has as its applications."""
        ok, text = self.a11y_call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                  "org.a11y.atspi.Accessible.GetChildren")
        return re.findall(r"'(:[0-9.]+)'", text) if ok else []

    def tree_of(self, bus_name, depth=2, path="/org/a11y/atspi/accessible/root"):
        """`bus_name`'s tree from its root, `depth` levels down, as indented
        "role 'name'" lines read call by call on the accessibility bus now: libatspi
        keeps the bus it found first, and this reads one that came after it."""
        def node(path, level):
            ok, role = self.a11y_call(bus_name, path, "org.a11y.atspi.Accessible.GetRoleName")
            if not ok:
                return ["%s%s: %s" % ("  " * level, path, role)]
            _, name = self.a11y_call(bus_name, path, "org.freedesktop.DBus.Properties.Get",
                                     "org.a11y.atspi.Accessible", "Name")
            lines = ["%s%s %s" % ("  " * level, _quoted(role), _quoted(name))]
            if level < depth:
                _, listed = self.a11y_call(bus_name, path, "org.a11y.atspi.Accessible.GetChildren")
                for child in re.findall(r"objectpath '([^']+)'", listed):
                    lines += node(child, level + 1)
            return lines
        return "\n".join(node(path, 0))

    def bus_names_of(self, pid):
        """The unique names process `pid` has on the accessibility bus."""
        ok, text = self.a11y_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")
        return [name for name in re.findall(r"'(:[0-9.]+)'", text) if self.pid_of(name) == pid] if ok else []


def _quoted(reply):
    """The first quoted string of a gdbus reply ("('frame',)" is 'frame'), or the reply."""
    found = re.search(r"'[^']*'", reply)
    return found.group(0) if found else reply


#==============================================================================
class Reader:
    """libatspi in this process, on the desktop `session` runs (call before any other Atspi use)."""

    def __init__(self, rig, session):
        self.rig = rig
        self.session = session
        # libatspi finds the buses through these, once, at its first call.
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME", "TZ"):
            os.environ[name] = session.env[name]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        time.tzset()
        self.events = []
        self.listener = Atspi.EventListener.new(self._heard)
        self.registered = []

    def pump(self, seconds=0.0):
        """Runs GLib's default context (where libatspi's events arrive) for `seconds`, at least once."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.iteration(False):
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def wait(self, probe, what, timeout=20, seen=None):
        """rig.wait_until with the context pumped before each look."""
        def pumped():
            self.pump()
            return probe()
        return self.rig.wait_until(pumped, what, timeout, seen=seen)

    #==========================================================================
    def applications(self):
        desktop = Atspi.get_desktop(0)
        found = []
        for i in range(desktop.get_child_count()):
            try:
                child = desktop.get_child_at_index(i)
                if child is not None:
                    found.append(child)
            except GLib.Error:
                pass
        return found

    def application_of(self, pid):
        """The application of process `pid` on the desktop now, or None."""
        for app in self.applications():
            try:
                if app.get_process_id() == pid:
                    return app
            except GLib.Error:
                pass
        return None

    def wait_for_application(self, pid, timeout=20):
        return self.wait(lambda: self.application_of(pid), "an application of process %d on the desktop" % pid,
                         timeout, seen=lambda: [safe_name(a) for a in self.applications()])

    #==========================================================================
    def listen(self, *events):
        for event in events:
            self.listener.register(event)
            self.registered.append(event)

    def stop_listening(self):
        for event in self.registered:
            self.listener.deregister(event)
        self.registered = []

    def _heard(self, event):
        source = event.source
        self.events.append({"type": event.type, "detail1": event.detail1, "name": safe_name(source),
                            "role": safe_role(source), "pid": safe_pid(source), "time": time.monotonic(),
                            "path": path_of(event.any_data)})

    def events_of(self, pid, since=0, kind=None):
        return [e for e in self.events[since:] if e["pid"] == pid and (kind is None or e["type"] == kind)]


def path_of(value):
    """The object path of an event's accessible (a children-changed's child), else None."""
    try:
        return value.path if isinstance(value, Atspi.Accessible) else None
    except AttributeError:
        return None


def safe_name(accessible):
    try:
        return accessible.get_name()
    except (GLib.Error, AttributeError):
        return None


def safe_role(accessible):
    try:
        return accessible.get_role_name()
    except (GLib.Error, AttributeError):
        return None


def safe_pid(accessible):
    try:
        return accessible.get_process_id()
    except (GLib.Error, AttributeError):
        return None


def states_of(accessible):
    return {state.value_nick for state in accessible.get_state_set().get_states()}


def children(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def describe(accessible, depth=0):
    """The tree under `accessible` as indented "role 'name' [states]" lines."""
    line = "%s%s %r %s" % ("  " * depth, safe_role(accessible), safe_name(accessible),
                           sorted(states_of(accessible)))
    return "\n".join([line] + [describe(c, depth + 1) for c in children(accessible)])


def find(accessible, role, name=None):
    """The first node under `accessible` (itself included) of `role` and, if given, `name`."""
    if safe_role(accessible) == role and (name is None or safe_name(accessible) == name):
        return accessible
    for child in children(accessible):
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def action_names(accessible):
    return [Atspi.Action.get_action_name(accessible, i) for i in range(Atspi.Action.get_n_actions(accessible))]
