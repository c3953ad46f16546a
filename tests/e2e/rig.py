"""A private X desktop for driving the real talvorin executable from outside.

The rig starts its own Xvfb on a display number the server picks itself
(-displayfd), openbox as the window manager and, unless asked not to, picom
with the xrender backend as compositor. It talks to that desktop only through
the command-line tools a person's scripts would use: xdotool for the mouse and
keys, xprop and xwininfo for window facts, ImageMagick's ``import -window
root`` for the pixels as they reach the screen. Python's standard library is
all it needs besides those tools.

Typical use::

    with Rig() as rig:                      # Xvfb + openbox + picom
        app = rig.launch(APP)               # stdout read on a thread
        window = app.wait_for_window()
        rig.wait_until(lambda: app.has_line("..."), "the line ...")
        shot = rig.screenshot()
        rig.click(x, y)

The API, all documented below: ``Rig`` (start/stop, stop_apps, launch, run,
wait_until, screenshot, client_windows, property, geometry, move, click,
drag, key), ``App`` (lines, has_line, wait_for_line, windows,
wait_for_window, send_signal, wait_exit, running, stop), ``Image`` (pixel,
region, count, save_png) and the helpers ``blend`` and ``close_to``. What is
particular to the clock's window lives in clock.py.

Everything the rig starts runs in its own process group, is ended by
``Rig.stop`` (also called when the ``with`` block ends by an exception) and,
should this interpreter die without cleaning up, gets SIGKILL from the kernel
as its parent goes (PR_SET_PDEATHSIG), so no process outlives a run.

Waiting is always by polling with a bound: ``wait_until`` raises
``WaitTimeout`` with a description of what it waited for and what it last saw.
All bounds are multiplied by the environment variable
TALVORIN_E2E_TIMEOUT_SCALE (default 1) for very slow machines.
"""

import ctypes
import os
import re
import signal
import struct
import subprocess
import threading
import time
import zlib

__all__ = ["Rig", "App", "Image", "WaitTimeout", "blend", "close_to"]

TIMEOUT_SCALE = float(os.environ.get("TALVORIN_E2E_TIMEOUT_SCALE", "1"))

# picom paints the root in this grey when the root has no background pixmap,
# whatever solid colour the root window itself was given.
PICOM_BARE_ROOT = (128, 128, 128)


class WaitTimeout(AssertionError):
    """A bounded wait ran out. Its message says what was awaited and what was last seen."""


def blend(foreground, background, alpha):
    """The RGB a compositor shows for `foreground` drawn at `alpha` over `background`."""
    return tuple(round(alpha * f + (1.0 - alpha) * b) for f, b in zip(foreground, background))


def close_to(colour, expected, tolerance):
    """True when every channel of `colour` is within `tolerance` of `expected`."""
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def _die_with_parent():
    # Runs in the child between fork and exec: the kernel sends SIGKILL to the
    # child if the thread that started it goes away without a clean stop.
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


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

    def __init__(self, rig, argv):
        self.rig = rig
        self.argv = argv
        self._lines = []
        self._stderr = []
        self._arrived = threading.Condition()
        self.process = subprocess.Popen(argv, env=rig.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        start_new_session=True, preexec_fn=_die_with_parent)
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
        deadline = time.monotonic() + timeout * TIMEOUT_SCALE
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
            status = self.process.wait(timeout=timeout * TIMEOUT_SCALE)
        except subprocess.TimeoutExpired:
            raise WaitTimeout("expected pid %d to exit within %gs; it is still running" % (self.pid, timeout))
        # What it wrote last may still be on its way through the readers; they
        # end at the pipes' end of file, so once they have, every line is in.
        for reader in self._readers:
            reader.join(timeout=5 * TIMEOUT_SCALE)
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

    ``screen_root`` is the colour a bare patch of root shows on screen:
    ``root_rgb`` without compositor, picom's bare-root grey with it; ``start``
    checks that the screen really shows it before returning.
    """

    def __init__(self, compositor=True, root_rgb=(48, 96, 160), size=(1024, 768)):
        self.compositor = compositor
        self.root_rgb = tuple(root_rgb)
        self.size = tuple(size)
        self.screen_root = PICOM_BARE_ROOT if compositor else self.root_rgb
        self.display = None
        self.env = None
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

    def _service(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True, preexec_fn=_die_with_parent, **kwargs)
        self._services.append(process)
        return process

    def start(self):
        read_end, write_end = os.pipe()
        try:
            self.env = dict(os.environ)
            self._service(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size,
                           "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = b""
            while not number.endswith(b"\n"):
                piece = os.read(read_end, 16)
                if not piece:
                    raise RuntimeError("Xvfb ended without telling its display number")
                number += piece
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display
        for variable in ("WAYLAND_DISPLAY", "XAUTHORITY"):
            self.env.pop(variable, None)

        self.run("xsetroot", "-solid", "#%02x%02x%02x" % self.root_rgb)
        self._service(["openbox", "--sm-disable"])
        self.wait_until(lambda: "window id #" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                        "openbox to announce itself on the root window", 30)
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

    def kill_server(self):
        """Ends the X server under everything running on it, as a crashed or closed session would."""
        _end_process_group(self._services[0])

    #==========================================================================
    def launch(self, *argv):
        """Starts a program on this display with its stdout/stderr on pipes; returns its ``App``."""
        app = App(self, [str(a) if not isinstance(a, bytes) else a for a in argv])
        self._apps.append(app)
        return app

    def run(self, *argv, check=True):
        """Runs an X client (xprop, xdotool, ...) on this display; returns its stdout as text."""
        result = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=60, preexec_fn=_die_with_parent)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                                        result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode("utf-8", "replace")

    def wait_until(self, probe, what, timeout=20, interval=0.1, seen=None):
        """Polls `probe()` until it returns a true value, which is returned.

        On timeout raises WaitTimeout naming `what` and the last value seen
        (from `seen()` when given, else the probe's last result).
        """
        deadline = time.monotonic() + timeout * TIMEOUT_SCALE
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                last = seen() if seen is not None else value
                raise WaitTimeout("waited %gs for %s; last seen: %r" % (timeout * TIMEOUT_SCALE, what, last))
            time.sleep(interval)

    #==========================================================================
    def screenshot(self):
        """The whole screen as the user sees it (composited), as an ``Image``."""
        return Image.from_ppm(subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                                             stdin=subprocess.DEVNULL, capture_output=True, check=True,
                                             timeout=60, preexec_fn=_die_with_parent).stdout)

    def client_windows(self):
        """The window manager's client list (_NET_CLIENT_LIST) as window ids."""
        return re.findall(r"0x[0-9a-f]+", self.run("xprop", "-root", "_NET_CLIENT_LIST").split("#", 1)[-1])

    def property(self, window, name):
        """One property of a window as xprop shows its value, or None when it is not set.

        Strings come back unquoted, atom lists as 'A, B', WM_STATE as its state word.
        """
        text = self.run("xprop", "-id", window, name, check=False)
        if "not found" in text or "no such atom" in text or not text.strip():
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
    def move(self, x, y):
        self.run("xdotool", "mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1):
        """Moves the pointer to (x, y) on the screen and clicks there."""
        self.move(x, y)
        self.run("xdotool", "click", str(button))

    def drag(self, start, end, steps=10):
        """Presses button 1 at `start`, moves to `end` in a few steps and releases there."""
        self.move(*start)
        self.run("xdotool", "mousedown", "1")
        try:
            for step in range(1, steps + 1):
                self.move(round(start[0] + (end[0] - start[0]) * step / steps),
                          round(start[1] + (end[1] - start[1]) * step / steps))
        finally:
            self.run("xdotool", "mouseup", "1")

    def key(self, *keys):
        """Types key names (xdotool's, e.g. 'ctrl+q', 'Escape') into the focused window."""
        self.run("xdotool", "key", *keys)
