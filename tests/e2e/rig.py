"""A private X desktop for driving the real talvorin executable from outside.

The rig starts its own Xvfb on a display number the server picks itself
(-displayfd), openbox as the window manager and, unless asked not to, picom
with the xrender backend as compositor. It talks to that desktop only through
the command-line tools a person's scripts would use: xdotool for the mouse and
keys, xprop and xwininfo for window facts, ImageMagick's ``import -window
root`` for the pixels as they reach the screen. Python's standard library is
all it needs besides those tools.

Typical use::

    with Rig(timeout_scale=3) as rig:       # Xvfb + openbox + picom
        app = rig.launch(APP, env={"TZ": "UTC"})  # stdout read on a thread
        window = app.wait_for_window()
        rig.wait_until(lambda: app.has_line("..."), "the line ...")
        shot = rig.screenshot()
        rig.click(x, y)

The API, all documented below:

- ``Rig(compositor, root_rgb, size, timeout_scale, session, server)``: ``start``/``stop``
  (or a ``with`` block), ``kill_server``, ``stop_apps``; ``launch(*argv,
  env=None)`` for the program under test, ``run`` for X clients, ``service``
  for helpers that run until ``stop``; ``wait_until``,
  ``wait_for_window_manager`` and ``scaled``;
  ``screenshot`` (the last one stays in ``last_screenshot``);
  ``client_windows``, ``property``, ``geometry``; ``move``, ``click``,
  ``drag``, ``key`` and ``input`` (any xdotool input command). Attributes:
  ``display``, ``env``, ``screen_env``, ``input_env``, ``size``,
  ``compositor``, ``screen_root``, ``timeout_scale``.
- ``session``: another desktop than openbox+picom, an object whose
  ``start(rig)`` starts it once Xvfb is up and whose ``stop()`` cleans up
  after it (tests/desktops/desktops.py). It may point ``env`` (the clients')
  at a server of its own, an Xwayland, while screenshots (``screen_env``) and
  the mouse and keyboard (``input_env``) stay on the Xvfb.
- ``server``: another X server than Xvfb, a function of the descriptor the
  server writes its display number to (-displayfd) that returns its command
  line (tests/monitors: Xorg with the dummy driver, for several monitors).
- ``App`` (from ``launch``): ``lines``, ``stderr_lines``, ``has_line``,
  ``wait_for_line``, ``windows``, ``wait_for_window``, ``send_signal``,
  ``wait_exit``, ``running``, ``stop``; ``pid``, ``argv``, ``process``.
- ``Image``: ``pixel``, ``region``, ``count``, ``save_png``.
- ``WaitTimeout`` (an AssertionError), ``blend`` and ``close_to``.

What is particular to the clock's window lives in clock.py; the test base
case and command line shared by the suites live in suite.py.

Everything the rig starts runs in its own process group, is ended by
``Rig.stop`` (also called when the ``with`` block ends by an exception) and,
should this interpreter die without cleaning up, gets SIGKILL from the kernel
as its parent goes: each program is started through util-linux's ``setpriv
--pdeathsig KILL``, which sets PR_SET_PDEATHSIG and then execs it, so the pid
is the program's own and nothing runs between fork and exec in this process.

Waiting is always by polling with a bound: ``wait_until`` raises
``WaitTimeout`` with a description of what it waited for and what it last saw.
Every bound is multiplied by the rig's ``timeout_scale`` (default 1), for
instrumented builds and very slow machines.
"""
import os
import re
import signal
import struct
import subprocess
import tempfile
import threading
import time
import zlib

__all__ = ["Rig", "App", "Image", "WaitTimeout", "blend", "close_to", "tail", "log_tails", "session_home"]

# picom paints the root in this grey when the root has no background pixmap,
# whatever solid colour the root window itself was given.
PICOM_BARE_ROOT = (128, 128, 128)


class WaitTimeout(AssertionError):
    """A bounded wait ran out. Its message says what was awaited and what was last seen."""


def blend(foreground, background, alpha):
    """The RGB a compositor shows for `foreground` drawn at `alpha` over `background`."""
    return tuple(round(alpha * f + (1.0 - alpha) * b) for f, b in zip(foreground, background))


def tail(path, lines=15):
    """The last `lines` lines of a log file, for a failure's message; "(no log)" when there is none."""
    try:
        with open(path, errors="replace") as file:
            return "".join(file.readlines()[-lines:])
    except OSError:
        return "(no log)"


def log_tails(folder):
    """The tails of every ``.log`` in `folder`, each under its name."""
    return "\n".join("== %s\n%s" % (name, tail(os.path.join(folder, name)))
                     for name in sorted(os.listdir(folder)) if name.endswith(".log"))


def session_home(name, logs):
    """For a desktop session of its own: `logs` emptied of the last run's logs and a
    private home made, with run (the runtime folder), config, cache and data in
    it, mode 0700. The name is kept short: a socket's path there must fit in 108
    bytes. Returns the home; the caller removes it.
    """
    os.makedirs(logs, exist_ok=True)
    for entry in os.listdir(logs):
        if entry.endswith(".log"):
            os.remove(os.path.join(logs, entry))
    home = tempfile.mkdtemp(prefix="talvorin-%s-" % name)
    for sub in ("run", "config", "cache", "data"):
        os.makedirs(os.path.join(home, sub), mode=0o700)
    return home


def close_to(colour, expected, tolerance):
    """True when every channel of `colour` is within `tolerance` of `expected`."""
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


# The kernel sends SIGKILL to the program if the thread that started it goes
# away without a clean stop. Setting that in a preexec_fn would run Python in
# the forked child while the reader threads hold locks; setpriv does it after
# exec, in a process of its own, and then execs the program in its place.
_DIE_WITH_PARENT = ["setpriv", "--pdeathsig", "KILL", "--"]


def _end_process_group(process, grace=5.0):
    """SIGTERM the child's process group, then SIGKILL it if it lingers; reaps the child."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    try:
        # Also catches anything the child left in its group after it exited.
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass


#==============================================================================
class Image:
    """An RGB screenshot: ``width``, ``height`` and ``pixel(x, y) -> (r, g, b)``."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    @staticmethod
    def from_ppm(blob):
        # import writes binary PPM (P6): magic, width, height, maxval, then rows of RGB.
        match = re.match(rb"P6\s+(?:#.*\s+)*(\d+)\s+(\d+)\s+(\d+)\s", blob)
        if not match or match.group(3) != b"255":
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(match.group(1)), int(match.group(2))
        data = blob[match.end(): match.end() + width * height * 3]
        if len(data) != width * height * 3:
            raise ValueError("truncated PPM")
        return Image(width, height, data)

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.data[offset: offset + 3])

    def region(self, x, y, width, height):
        """The raw RGB bytes of a rectangle, for comparing two shots of the same place."""
        return b"".join(self.data[((y + row) * self.width + x) * 3: ((y + row) * self.width + x + width) * 3]
                        for row in range(height))

    def count(self, x, y, width, height, predicate):
        """How many pixels of the rectangle satisfy `predicate((r, g, b))`."""
        return sum(1 for row in range(y, y + height) for column in range(x, x + width)
                   if predicate(self.pixel(column, row)))

    def save_png(self, path):
        rows = b"".join(b"\x00" + self.data[row * self.width * 3: (row + 1) * self.width * 3]
                        for row in range(self.height))

        def chunk(kind, payload):
            return (struct.pack(">I", len(payload)) + kind + payload
                    + struct.pack(">I", zlib.crc32(kind + payload) & 0xffffffff))

        with open(path, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n"
                       + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                       + chunk(b"IDAT", zlib.compress(rows, 6))
                       + chunk(b"IEND", b""))


#==============================================================================
class App:
    """One running instance of the program under test, started by ``Rig.launch``.

    Its standard output is read line by line on a thread while it runs;
    ``lines`` holds what arrived so far and ``wait_for_line`` waits for more.
    """

    def __init__(self, rig, argv, env):
        self.rig = rig
        self.argv = argv
        self._lines = []
        self._stderr = []
        self._arrived = threading.Condition()
        self.process = subprocess.Popen(_DIE_WITH_PARENT + argv, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        start_new_session=True)
        self.pid = self.process.pid
        self._readers = [threading.Thread(target=self._read, args=(self.process.stdout, self._lines), daemon=True),
                         threading.Thread(target=self._read, args=(self.process.stderr, self._stderr), daemon=True)]
        for reader in self._readers:
            reader.start()

    def _read(self, stream, into):
        for raw in iter(stream.readline, b""):
            with self._arrived:
                into.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._arrived.notify_all()
        stream.close()

    @property
    def lines(self):
        """Standard output lines received so far (a copy)."""
        with self._arrived:
            return list(self._lines)

    @property
    def stderr_lines(self):
        with self._arrived:
            return list(self._stderr)

    def has_line(self, text, start=0):
        return text in self.lines[start:]

    def wait_for_line(self, text, start=0, timeout=20):
        """Waits until `text` is a whole line of stdout at index `start` or later; returns its index."""
        deadline = time.monotonic() + self.rig.scaled(timeout)
        with self._arrived:
            while True:
                if text in self._lines[start:]:
                    return self._lines.index(text, start)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise WaitTimeout("expected the line %r on stdout within %gs; got %r"
                                      % (text, timeout, self._lines[start:]))
                self._arrived.wait(min(left, 0.5))

    def windows(self):
        """This instance's top-level windows that the window manager manages."""
        return [w for w in self.rig.client_windows() if self.rig.property(w, "_NET_WM_PID") == str(self.pid)]

    def wait_for_window(self, timeout=30):
        """Waits until the instance has a managed, mapped top-level window; returns its id."""
        def mapped_window():
            if self.process.poll() is not None:
                raise AssertionError("the app exited with status %s before showing a window; stderr %r"
                                     % (self.process.returncode, self.stderr_lines))
            for window in self.windows():
                if self.rig.geometry(window)["map_state"] == "IsViewable":
                    return window
            return None
        return self.rig.wait_until(mapped_window, "a mapped window of pid %d" % self.pid, timeout)

    def send_signal(self, signum):
        self.process.send_signal(signum)

    def wait_exit(self, timeout=20):
        """Waits for the process to end; returns its exit status (negative: killed by that signal)."""
        try:
            status = self.process.wait(timeout=self.rig.scaled(timeout))
        except subprocess.TimeoutExpired:
            raise WaitTimeout("expected pid %d to exit within %gs; it is still running" % (self.pid, timeout))
        # What it wrote last may still be on its way through the readers; they
        # end at the pipes' end of file, so once they have, every line is in.
        for reader in self._readers:
            reader.join(timeout=self.rig.scaled(5))
        return status

    def running(self):
        return self.process.poll() is None

    def stop(self):
        """Ends the instance if it still runs (SIGTERM to its group, then SIGKILL)."""
        _end_process_group(self.process)
        for reader in self._readers:
            reader.join(timeout=5)


#==============================================================================
class Rig:
    """Xvfb + openbox (+ picom) on a free display, torn down by ``stop`` or on leaving ``with``.

    compositor: start picom --backend xrender (True) or leave windows unredirected (False).
    root_rgb:   the solid colour given to the root window (xsetroot -solid).
    size:       the screen's (width, height).
    timeout_scale: the factor on every bound of every wait (the rig's, its apps' and clock.py's).

    ``screen_root`` is the colour a bare patch of root shows on screen:
    ``root_rgb`` without compositor, picom's bare-root grey with it; ``start``
    checks that the screen really shows it before returning.
    """

    def __init__(self, compositor=True, root_rgb=(48, 96, 160), size=(1024, 768), timeout_scale=1.0, session=None,
                 server=None):
        self.compositor = compositor
        self.session = session
        self.server = server
        self.timeout_scale = float(timeout_scale)
        self.last_screenshot = None
        self.root_rgb = tuple(root_rgb)
        self.size = tuple(size)
        self.screen_root = PICOM_BARE_ROOT if compositor else self.root_rgb
        self.display = None
        self.env = None
        self.screen_env = None
        self.input_env = None
        self._services = []
        self._apps = []

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def service(self, argv, env=None, log=None, **kwargs):
        """Starts a long-running helper (window manager, compositor...) that ``stop`` ends.

        It gets `env` (default: the rig's); its output goes to the file `log`, or nowhere.
        """
        output = open(log, "ab") if log else subprocess.DEVNULL
        try:
            process = subprocess.Popen(_DIE_WITH_PARENT + argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                       stdout=output, stderr=subprocess.STDOUT if log else subprocess.DEVNULL,
                                       start_new_session=True, **kwargs)
        finally:
            if log:
                output.close()
        self._services.append(process)
        return process

    _service = service

    def _service_that_tells(self, argv_for, what, **kwargs):
        """Starts the service ``argv_for(fd)``, which writes one line to descriptor
        fd once it is ready (Xvfb's display number, dbus-daemon's address); returns
        that line.
        """
        read_end, write_end = os.pipe()
        try:
            argv = argv_for(write_end)
            self._service(argv, pass_fds=(write_end,), **kwargs)
            os.close(write_end)
            write_end = None
            line = b""
            while not line.endswith(b"\n"):
                piece = os.read(read_end, 256)
                if not piece:
                    raise RuntimeError("%s ended without telling its %s" % (argv[0], what))
                line += piece
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        return line.decode().strip()

    def session_bus(self, env, log=None, socket=None):
        """`env` with a session bus of its own added, for a program that wants one;
        it listens on `socket` when given, else where its configuration says.

        Returned once the daemon has printed its address, which it does once it
        listens: its socket file is there a moment before, and a connection made
        then is refused. The daemon is one of the rig's services, so it ends
        with the rig and with this interpreter however it dies; dbus-run-session's
        would not: it is a child of dbus-run-session, out of the parent-death
        signal's reach.
        """
        listen = ["--address=unix:path=" + socket] if socket else []
        address = self._service_that_tells(
            lambda fd: ["dbus-daemon", "--session", "--nofork", "--nopidfile"] + listen + ["--print-address=%d" % fd],
            "address", env=env, log=log)
        return dict(env, DBUS_SESSION_BUS_ADDRESS=address)

    def start(self):
        self.env = dict(os.environ)
        number = self._service_that_tells(
            lambda fd: (self.server(fd) if self.server is not None else
                        ["Xvfb", "-displayfd", str(fd), "-screen", "0", "%dx%dx24" % self.size,
                         "-nolisten", "tcp", "-noreset"]),
            "display number")

        self.display = ":" + number
        self.env["DISPLAY"] = self.display
        # Nor the machine's session bus: a desktop's global menu bar there
        # would take the clock's menus out of its window.
        for variable in ("WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            self.env.pop(variable, None)
        self.screen_env = self.input_env = self.env
        if self.session is not None:
            # Another desktop than openbox (tests/desktops): it starts itself,
            # and may give the clients a display of their own (a Wayland
            # compositor's Xwayland) while screenshots and input stay here.
            self.session.start(self)
            return

        self.run("xsetroot", "-solid", "#%02x%02x%02x" % self.root_rgb)
        self._service(["openbox", "--sm-disable"])
        self.wait_for_window_manager("openbox")
        if self.compositor:
            self._service(["picom", "--backend", "xrender", "--no-fading-openclose"])
        # Whichever draws the root last, the screen must show the colour the
        # checks will count on before any of them runs.
        corner = lambda: self.screenshot().pixel(self.size[0] - 2, self.size[1] - 2)
        self.wait_until(lambda: corner() == self.screen_root,
                        "the bare root to read %r on screen" % (self.screen_root,), 30, seen=corner)

    def stop_apps(self):
        """Ends every app launched on this rig so far; the desktop stays up for the next."""
        for app in reversed(self._apps):
            app.stop()
        self._apps = []

    def stop(self):
        """Ends every app launched on this rig, then picom, openbox and Xvfb. Safe to call twice."""
        self.stop_apps()
        for process in reversed(self._services):
            _end_process_group(process)
        self._services = []
        if self.session is not None:
            self.session.stop()

    def kill_server(self):
        """Ends the X server under everything running on it, as a crashed or closed session would."""
        _end_process_group(self._services[0])

    #==========================================================================
    def launch(self, *argv, env=None):
        """Starts a program on this display with its stdout/stderr on pipes; returns its ``App``.

        `argv` items are str, bytes (passed unchanged) or anything str() takes.
        `env` adds variables to the rig's environment (DISPLAY and the rest of
        this process's); a value of None removes that variable.
        """
        environment = dict(self.env)
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = str(value)
        app = App(self, [str(a) if not isinstance(a, bytes) else a for a in argv], environment)
        self._apps.append(app)
        return app

    def run(self, *argv, check=True):
        """Runs an X client (xprop, xdotool, ...) on this display; returns its stdout as text."""
        result = subprocess.run(_DIE_WITH_PARENT + list(argv), env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=self.scaled(60))
        if check and result.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                                        result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode("utf-8", "replace")

    def wait_for_window_manager(self, what, timeout=30):
        """Waits until a window manager has announced itself on the root window
        (EWMH's supporting-WM check window), as the display clients use sees it."""
        self.wait_until(lambda: "window id #" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                        "%s to announce itself on the root window" % what, timeout)

    def wait_until(self, probe, what, timeout=20, interval=0.1, seen=None):
        """Polls `probe()` until it returns a true value, which is returned.

        On timeout raises WaitTimeout naming `what` and the last value seen
        (from `seen()` when given, else the probe's last result).
        """
        deadline = time.monotonic() + self.scaled(timeout)
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                last = seen() if seen is not None else value
                raise WaitTimeout("waited %gs for %s; last seen: %r" % (self.scaled(timeout), what, last))
            time.sleep(interval)

    def scaled(self, seconds):
        """`seconds` stretched by ``timeout_scale``, for a bound of one's own."""
        return seconds * self.timeout_scale

    #==========================================================================
    def screenshot(self):
        """The whole screen as the user sees it (composited), as an ``Image``; also kept as ``last_screenshot``.

        A failing check can keep the very pixels it last judged from there.
        """
        blob = subprocess.run(_DIE_WITH_PARENT + ["import", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.screen_env, stdin=subprocess.DEVNULL, capture_output=True, check=True,
                              timeout=self.scaled(60)).stdout
        self.last_screenshot = Image.from_ppm(blob)
        return self.last_screenshot

    def client_windows(self):
        """The window manager's client list (_NET_CLIENT_LIST) as window ids."""
        text = self.run("xprop", "-root", "_NET_CLIENT_LIST", check=False)
        if "window id #" in text:
            return re.findall(r"0x[0-9a-f]+", text.split("#", 1)[-1])
        # Some window managers (weston's) keep no client list: theirs are the
        # windows they gave a WM_STATE.
        for attempt in range(5):
            # A window that goes away while the tree is walked fails the walk.
            tree = self.run("xwininfo", "-root", "-tree", check=attempt == 4)
            if "children:" in tree:
                break
        return [w for w in re.findall(r"^\s+(0x[0-9a-f]+) \"", tree, re.M) if self.property(w, "WM_STATE")]

    def work_area(self):
        """The root's _NET_WORKAREA, first desktop, as (x, y, width, height); None when unset."""
        numbers = re.findall(r"\d+", self.run("xprop", "-root", "_NET_WORKAREA", check=False).split("=", 1)[-1])
        return tuple(int(n) for n in numbers[:4]) if len(numbers) >= 4 else None

    def property(self, window, name):
        """One property of a window as xprop shows its value, or None when it is not set.

        Strings come back unquoted, atom lists as 'A, B', WM_STATE as its state word.
        """
        text = self.run("xprop", "-id", window, name, check=False)
        if "not found" in text or "no such atom" in text or not re.search(r"[=:]", text):
            return None
        if name == "WM_STATE":
            match = re.search(r"window state: (\w+)", text)
            return match.group(1) if match else None
        value = text.split("=", 1)[1].strip() if "=" in text else text.split(":", 1)[1].strip()
        if value.startswith('"') and value.endswith('"'):
            value = value[1:-1]
        return value

    def geometry(self, window):
        """xwininfo's facts of a window: x, y (absolute), width, height, map_state, override_redirect."""
        text = self.run("xwininfo", "-id", window)
        field = lambda label: re.search(label + r":\s*(\S+)", text).group(1)
        return {"x": int(field("Absolute upper-left X")), "y": int(field("Absolute upper-left Y")),
                "width": int(field("Width")), "height": int(field("Height")),
                "map_state": field("Map State"), "override_redirect": field("Override Redirect State") == "yes"}

    #==========================================================================
    def input(self, *args):
        """Runs xdotool with `args` where the user's mouse and keyboard are (the screen's server)."""
        result = subprocess.run(_DIE_WITH_PARENT + ["xdotool"] + list(args), env=self.input_env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=self.scaled(60))
        if result.returncode != 0:
            raise RuntimeError("xdotool %s failed (%d): %s" % (" ".join(args), result.returncode,
                                                                result.stderr.decode(errors="replace").strip()))

    def move(self, x, y):
        self.input("mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1):
        """Moves the pointer to (x, y) on the screen and clicks there."""
        self.move(x, y)
        self.input("click", str(button))

    def drag(self, start, end, steps=10):
        """Presses button 1 at `start`, moves to `end` in a few steps and releases there."""
        self.move(*start)
        self.input("mousedown", "1")
        try:
            for step in range(1, steps + 1):
                self.move(round(start[0] + (end[0] - start[0]) * step / steps),
                          round(start[1] + (end[1] - start[1]) * step / steps))
        finally:
            self.input("mouseup", "1")

    def key(self, *keys):
        """Types key names (xdotool's, e.g. 'ctrl+q', 'Escape') into the focused window."""
        self.input("key", *keys)
