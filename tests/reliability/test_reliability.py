"""The real talvorin under a real X server, in the situations a long-running clock meets.

Usage: test_reliability.py --app PATH [--sanitized] [--soak-seconds S] [the rest of
suite.py's command line]. Each class is one CTest test. Waiting is by bounded
polling through the rig; nothing asserts on time but one bound many times
what is expected, which catches a wait of seconds: what a silent session bus
adds to the time the window takes to appear.

With --sanitized the soak lasts 60 s instead of 180 and its memory bound is
not applied, since AddressSanitizer's quarantine holds freed memory on purpose.
"""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import suite  # noqa: E402
from clock import BORDER, CHROME_HEIGHT, RED, ROYALBLUE, Clock as ClockWindow  # noqa: E402
from rig import WaitTimeout  # noqa: E402
from suite import settings  # noqa: E402
from buses import SilentBus  # noqa: E402
from xevents import send_structure_event  # noqa: E402

# The menus of the bar, after the application menu.
TIME_MENU, BACK_MENU = 1, 2

# Lines that mean something went wrong inside the process, whatever its status.
TROUBLE = re.compile(r"AddressSanitizer|LeakSanitizer|runtime error|Leaked objects|JUCE Assertion|Segmentation")
# The corner grip's square at the face's bottom right, in pixels.
GRIP = 16


def trouble_in(app):
    return [line for line in app.stderr_lines if TROUBLE.search(line)]


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def bit(signum):
    return 1 << (signum - 1)


def signal_masks(pid):
    """(ignored, caught): the process's signals as the kernel shows them, as bit masks."""
    with open("/proc/%d/status" % pid) as status:
        text = status.read()
    return tuple(int(re.search(r"%s:\s*([0-9a-f]+)" % field, text).group(1), 16) for field in ("SigIgn", "SigCgt"))


def catches_a_quit_signal(pid):
    return signal_masks(pid)[1] & (bit(signal.SIGTERM) | bit(signal.SIGINT) | bit(signal.SIGHUP)) != 0


def outline_colour(clock):
    return clock.colours(clock.rig.screenshot())[0]


def end_cleanly(test, app):
    app.send_signal(signal.SIGTERM)
    test.assertEqual(app.wait_exit(), 0)
    test.assertEqual(trouble_in(app), [])


#==============================================================================
class Session(suite.ClockTestCase):
    desktop = None

    def run_without_server(self, display):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        if display is not None:
            env["DISPLAY"] = display
        with tempfile.TemporaryDirectory() as cores:
            result = subprocess.run([settings.app], env=env, cwd=cores, capture_output=True, text=True,
                                    timeout=30 * settings.timeout_scale)
            self.assertEqual(os.listdir(cores), [], "a core was dumped")
        return result

    def test_no_display_is_one_line_and_status_1(self):
        # A display number from the top of the range, on which nothing listens.
        for display, expected in ((None, "talvorin: cannot open an X display: DISPLAY is not set"),
                                  ("", "talvorin: cannot open an X display: DISPLAY is not set"),
                                  (":32767", "talvorin: cannot open X display ':32767'")):
            with self.subTest(display=display):
                result = self.run_without_server(display)
                self.assertEqual(result.returncode, 1, result.stderr)
                # The framework's own banner in debug builds is not ours to drop.
                lines = [l for l in result.stderr.splitlines() if not l.startswith("JUCE v")]
                self.assertEqual(lines, [expected])
                self.assertEqual(result.stdout, "")

    def test_the_server_going_away_ends_the_clock(self):
        rig = self.own_desktop(compositor=False)
        app = self.launch()
        app.wait_for_window()
        rig.kill_server()
        status = app.wait_exit(timeout=20)
        self.assertEqual(status, 1, app.stderr_lines)
        self.assertIn("talvorin: lost the connection to X display '%s'" % rig.display, app.stderr_lines)
        self.assertEqual(trouble_in(app), [])


#==============================================================================
class Signals(suite.ClockTestCase):
    desktop = {"compositor": False}

    def test_a_burst_of_quit_signals_ends_it_once_with_status_0(self):
        for burst in ([signal.SIGTERM] * 30,
                      [signal.SIGINT, signal.SIGHUP, signal.SIGTERM] * 20):
            with self.subTest(first=burst[0]):
                app = self.launch()
                app.wait_for_window()
                for signum in burst:
                    try:
                        os.kill(app.pid, signum)
                    except ProcessLookupError:
                        break
                self.assertEqual(app.wait_exit(), 0, app.stderr_lines)
                self.assertEqual(trouble_in(app), [])

    def test_a_signal_during_start_up_still_ends_it_with_status_0(self):
        # Until the process has run its first instructions nothing of it can
        # catch a signal, so the clock starts when the kernel shows the first
        # handler for any of the three in place (the framework's own SIGINT
        # handler counts); from there on, early or late, the same must happen.
        for delay in (0.0, 0.005, 0.02, 0.05, 0.1, 0.2, 0.4):
            for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(delay=delay, signal=signum):
                    app = self.launch()
                    self.rig.wait_until(lambda: catches_a_quit_signal(app.pid), "a handler in place", 20,
                                        interval=0.0005)
                    time.sleep(delay)
                    app.send_signal(signum)
                    self.assertEqual(app.wait_exit(), 0, app.stderr_lines)
                    self.assertEqual(trouble_in(app), [])


    def test_signals_ignored_when_it_started_stay_ignored(self):
        # nohup, a script's background job, and one that ignores SIGTERM too,
        # which must still end the clock: it is how a session ends its programs.
        for how, prefix, ignored in (("nohup", ("nohup",), (signal.SIGHUP,)),
                                     ("a background job", ("sh", "-c", 'trap "" INT QUIT; exec "$0"'),
                                      (signal.SIGINT, signal.SIGQUIT)),
                                     ("all four ignored", ("sh", "-c", 'trap "" INT QUIT HUP TERM; exec "$0"'),
                                      (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP))):
            with self.subTest(how):
                clock = self.start(prefix=prefix)
                self.wait_on_screen(clock.wait_for_tick)
                for signum in ignored:
                    clock.app.send_signal(signum)
                # A quit would have come long before the next second is shown;
                # with the window gone, the status below says what happened.
                try:
                    self.wait_on_screen(clock.wait_for_tick)
                except RuntimeError:
                    pass
                self.assertTrue(clock.app.running(), "ended by one of %r; status %r" % (ignored, clock.app.process.poll()))
                ignoring, catching = signal_masks(clock.app.pid)
                for signum in ignored:
                    self.assertTrue(ignoring & bit(signum) and not catching & bit(signum),
                                    "%s ignored when it started is caught" % signal.Signals(signum).name)
                self.assertTrue(catching & bit(signal.SIGTERM), "SIGTERM is not caught")
                end_cleanly(self, clock.app)


#==============================================================================
class SessionBus(suite.ClockTestCase):
    """A session bus that is silent or refuses: the window comes with its own
    bar while the bus still has not answered, and a quit signal ends the clock
    with status 0, from its first moment, with nothing leaked."""

    desktop = {"compositor": False}

    def folder(self):
        folder = tempfile.mkdtemp(prefix="talvorin-bus-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def silent_buses(self):
        """(what, the bus, the environment naming it) for each way a bus can be silent."""
        for authenticate in (False, True):
            for named_by in ("address", "runtime folder"):
                folder = self.folder()
                bus = SilentBus(os.path.join(folder, "bus"), authenticate)
                self.addCleanup(bus.close)
                env = ({"DBUS_SESSION_BUS_ADDRESS": bus.address} if named_by == "address" else
                       {"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": folder})
                yield ("authenticates, then silent" if authenticate else "accepts, silent"), named_by, bus, env

    # Start-up gives a bus that has not answered 50 ms. What a silent one may
    # add to the time the window takes is many times that, and above the
    # spread of start-ups on a busy machine: only a wait of seconds fails. Not
    # stretched by --timeout-scale, which would leave a wait of 5 s a thin
    # margin: the instrumented build starts in 0.2-0.35 s on either.
    SILENT_BUS_DELAY_BOUND = 1.5

    def launch_until_mapped(self, env):
        """The clock launched with `env`, and the seconds until its window was mapped."""
        launched = time.monotonic()
        app = self.launch(env=env)
        app.wait_for_window()
        return app, time.monotonic() - launched

    def test_a_silent_bus_neither_holds_the_window_back_nor_the_quit(self):
        app, without_bus = self.launch_until_mapped({"DBUS_SESSION_BUS_ADDRESS": None,
                                                     "XDG_RUNTIME_DIR": self.folder()})
        end_cleanly(self, app)
        for what, named_by, bus, env in self.silent_buses():
            with self.subTest(bus=what, named_by=named_by):
                app, taken = self.launch_until_mapped(env)
                # Mapped while the clock is still connected to the bus, waiting
                # for its answer: not after giving up on it (GDBus's Hello
                # waits 25 s; its authentication for ever), nor after a long
                # wait for it.
                self.assertEqual(bus.waiting(), 1, "the clock's connections to the silent bus still open")
                self.assertLess(taken - without_bus, self.SILENT_BUS_DELAY_BOUND,
                                "the window mapped %.2f s after the launch; %.2f s without a session bus"
                                % (taken, without_bus))
                end_cleanly(self, app)

                # A quit signal as early as anything of the clock can catch it.
                app = self.launch(env=env)
                self.rig.wait_until(lambda: catches_a_quit_signal(app.pid), "a handler in place", 20, interval=0.0005)
                app.send_signal(signal.SIGTERM)
                self.assertEqual(app.wait_exit(), 0, app.stderr_lines)
                self.assertEqual(trouble_in(app), [])

    def test_a_quit_while_the_registrar_is_asked_again_or_has_not_answered(self):
        # A refusing registrar: the registration is retried every 100 ms for
        # 3 s, and the quit comes while a retry is pending. One that never
        # answers: the registration's call is pending (5 s) at the quit.
        # Nothing of either may be left behind, on either way out.
        folder = self.folder()
        bus = self.rig.session_bus(self.rig.env, socket=os.path.join(folder, "bus"))
        env = {"DBUS_SESSION_BUS_ADDRESS": bus["DBUS_SESSION_BUS_ADDRESS"]}
        for mode in ("refuse", "ignore"):
            log = os.path.join(folder, mode + ".log")
            registrar = self.rig.service([settings.stand_in_registrar, mode], env=dict(self.rig.env, **env), log=log)
            self.rig.wait_until(lambda: "ready" in open(log).read(), "the stand-in registrar to own its name", 20)
            for how in ("SIGTERM", "SIGTERM", "ctrl+q"):
                with self.subTest(registrar=mode, quit=how):
                    clock = ClockWindow(self.rig, self.launch(env=env))
                    time.sleep(1)
                    self.assertTrue(clock.app.running())
                    if how == "ctrl+q":
                        x, y, w, h = clock.face()
                        self.rig.click(x + w // 2, y + h - 10)
                        self.rig.key("ctrl+q")
                    else:
                        clock.app.send_signal(signal.SIGTERM)
                    self.assertEqual(clock.app.wait_exit(), 0, clock.app.stderr_lines)
                    self.assertEqual(trouble_in(clock.app), [])
            registrar.terminate()
            registrar.wait()


#==============================================================================
class Output(suite.ClockTestCase):
    desktop = {"compositor": False}

    def check_picks_and_ticks(self, clock):
        time.sleep(0.5)  # the reader of a broken pipe has long gone by now
        for item, colour, name in ((1, RED, "red"), (2, ROYALBLUE, "blue")):
            clock.pick(TIME_MENU, item)
            self.wait_on_screen(self.rig.wait_until, lambda: outline_colour(clock) == colour,
                                "the outline to turn " + name, 10, seen=lambda: outline_colour(clock))
        self.wait_on_screen(clock.wait_for_tick)
        self.assertTrue(clock.app.running())
        end_cleanly(self, clock.app)

    def test_closed_standard_output(self):
        clock = self.start(prefix=("sh", "-c", 'exec "$0" >&-'))
        # Not one of its own pipes or sockets, which the next open() would
        # otherwise have been given as descriptor 1.
        self.assertEqual(os.readlink("/proc/%d/fd/1" % clock.app.pid), "/dev/null")
        self.check_picks_and_ticks(clock)

    def test_a_pipe_whose_reader_has_gone(self):
        self.check_picks_and_ticks(self.start(prefix=("bash", "-c", 'exec "$0" > >(exec true)')))


#==============================================================================
class Clock(suite.ClockTestCase):
    """The face follows the system clock, as faked by libfaketime for one instance.

    Two more instances, with their clocks stopped at 23:59:59 and 0:00:00,
    show what those seconds look like; the ticking instance must show exactly
    the same pixels in its face, in that order, after each change of its clock.
    """

    desktop = {"compositor": False, "size": (1280, 1024)}

    def test_jumps_and_midnight(self):
        library = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
        self.assertTrue(library, "libfaketime is not installed")
        common = {"LD_PRELOAD": library[0], "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC",
                  "ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", "")}
        rig = self.rig

        with tempfile.TemporaryDirectory() as scratch:
            offset_file = os.path.join(scratch, "offset")

            def set_clock(text):
                # An offset in seconds from the real clock, re-read at every call.
                target = time.mktime(time.strptime(text + " UTC", "%Y-%m-%d %H:%M:%S %Z")) - time.timezone
                with open(offset_file + ".new", "w") as file:
                    file.write("%+d\n" % round(target - time.time()))
                os.replace(offset_file + ".new", offset_file)

            set_clock("2026-03-01 23:59:55")
            ticking = self.launch(env=dict(common, FAKETIME_TIMESTAMP_FILE=offset_file, FAKETIME_NO_CACHE="1"))
            before = self.launch(env=dict(common, FAKETIME="2026-03-01 23:59:59"))
            after = self.launch(env=dict(common, FAKETIME="2026-03-02 00:00:00"))

            clocks = {}
            for name, app, x in (("ticking", ticking, 0), ("23:59:59", before, 420), ("0:00:00", after, 840)):
                clocks[name] = ClockWindow(rig, app)
                rig.run("xdotool", "windowmove", "--sync", clocks[name].window, str(x), "0")
            self.wait_on_screen(rig.wait_until, lambda: all(c.geometry()["y"] == 0 for c in clocks.values()),
                                "the windows in a row")

            def face_without_grip(clock):
                # The corner grip lies over the face's bottom right; its
                # antialiased lines depend on which parts of the window were
                # painted again since it was first drawn, not on the time.
                x, y, w, h = clock.face()
                return x, y, w - 20, h

            def shows():
                shot = rig.screenshot()
                faces = {name: shot.region(*face_without_grip(clock)) for name, clock in clocks.items()}
                for name in ("23:59:59", "0:00:00"):
                    if faces["ticking"] == faces[name]:
                        return name
                return None

            def expect_midnight(what, clock):
                # Each of the two seconds is on screen for one second only, and a
                # busy machine can take that long over a screenshot: a miss sets
                # the clock back to just before them and looks again. A clock
                # that does not follow, or skips a second, never shows the pair.
                for attempt in range(3):
                    if attempt > 0:
                        set_clock(clock)
                    try:
                        rig.wait_until(lambda: shows() == "23:59:59", "23:59:59 " + what, 15, interval=0.05)
                        rig.wait_until(lambda: shows() == "0:00:00", "0:00:00 right after 23:59:59 " + what, 10,
                                       interval=0.05)
                        return
                    except WaitTimeout:
                        continue
                self.fail_on_screen("the face never showed 23:59:59 then 0:00:00 %s, in three tries" % what,
                                    rig.last_screenshot)

            expect_midnight("when the clock crosses midnight", "2026-03-01 23:59:56")

            # Back a whole day, to four seconds before the same midnight.
            set_clock("2026-02-28 23:59:56")
            expect_midnight("after the clock jumped back", "2026-02-28 23:59:56")

            # Forward by most of a week.
            set_clock("2026-03-06 23:59:56")
            expect_midnight("after the clock jumped forward", "2026-03-06 23:59:56")

            for app in (ticking, before, after):
                end_cleanly(self, app)


#==============================================================================
class TimeZone(suite.ClockTestCase):
    """The face follows the system's time zone as it changes under the running clock.

    The clock runs in a mount namespace of its own, in which /etc is an overlay
    with its changes kept in a scratch folder: /etc/localtime can be changed
    there for real, the way the system changes it, while the machine's own
    stays as it is. A second instance, given the zone with TZ, shows what the
    face must show.
    """

    desktop = {"compositor": False}

    # Zones whose clocks differ from each other's in the hour or the minutes.
    CHANGES = (("Asia/Tokyo", "at start", None),
               ("America/Sao_Paulo", "once the link points elsewhere", "link"),
               ("Asia/Kolkata", "once a file is renamed over the link", "rename"),
               ("Asia/Kathmandu", "once the file is rewritten in place", "rewrite"))

    def test_each_way_the_zone_changes(self):
        if os.geteuid() != 0:
            self.skipTest("a mount namespace of its own needs root")
        zoneinfo = "/usr/share/zoneinfo/"
        rig = self.rig

        with tempfile.TemporaryDirectory() as scratch:
            upper, work = os.path.join(scratch, "upper"), os.path.join(scratch, "work")
            os.mkdir(upper)
            os.mkdir(work)
            # Without TZ, which would override the system's zone.
            clock = self.start(prefix=("unshare", "--mount", "--propagation", "private", "sh", "-c",
                                       'mount -t overlay overlay -o lowerdir=/etc,upperdir="$0",workdir="$1" /etc'
                                       ' && ln -sfn "$2" /etc/localtime && exec "$3"',
                                       upper, work, zoneinfo + self.CHANGES[0][0]),
                               env={"TZ": None})

            # The clock's own /etc, seen from here through its root. Only names
            # are looked up through it: a link's target is for the clock to follow.
            etc = "/proc/%d/root/etc/" % clock.app.pid
            localtime = etc + "localtime"

            def change(how, zone):
                if how == "link":
                    os.symlink(zoneinfo + zone, etc + ".localtime.new")
                    os.rename(etc + ".localtime.new", localtime)  # as timedatectl does it
                elif how == "rename":
                    with open(zoneinfo + zone, "rb") as source, open(etc + ".localtime.new", "wb") as file:
                        file.write(source.read())
                    os.rename(etc + ".localtime.new", localtime)
                else:
                    # Writing through a link would reach the machine's zone files.
                    self.assertFalse(os.path.islink(localtime))
                    inode = os.stat(localtime).st_ino
                    with open(zoneinfo + zone, "rb") as source, open(localtime, "r+b") as file:
                        file.truncate()
                        file.write(source.read())
                    self.assertEqual(os.stat(localtime).st_ino, inode)

            for zone, when, how in self.CHANGES:
                with self.subTest(zone=zone, how=how):
                    if how:
                        change(how, zone)
                    reference = self.start(env={"TZ": zone})
                    rig.run("xdotool", "windowmove", "--sync", reference.window, "420", "0")
                    rig.run("xdotool", "windowmove", "--sync", clock.window, "0", "0")
                    self.wait_on_screen(rig.wait_until,
                                        lambda: clock.geometry()["y"] == 0 and reference.geometry()["x"] == 420,
                                        "the windows side by side")

                    def same_face():
                        # Left of the corner grip, whose look follows the
                        # pointer and the window's focus, not the time.
                        def left_of_grip(face):
                            x, y, width, height = face
                            return x, y, width - GRIP, height
                        shot = rig.screenshot()
                        return shot.region(*left_of_grip(clock.face())) == shot.region(*left_of_grip(reference.face()))
                    # The two may straddle a second in one screenshot; the next agrees.
                    self.wait_on_screen(rig.wait_until, same_face,
                                        "the face to show the time in %s %s" % (zone, when), 10,
                                        interval=0.05, seen=lambda: "a different face")
                    end_cleanly(self, reference.app)

            end_cleanly(self, clock.app)


#==============================================================================
class Sizes(suite.ClockTestCase):
    desktop = {"compositor": True, "size": (1280, 1024)}

    def test_forced_sizes_settle_at_four_to_one_without_a_fight(self):
        rig = self.rig
        clock = self.start()
        app, window = clock.app, clock.window

        for what, width, height in (("wrong aspect, wide", 900, 200),
                                    ("wrong aspect, high", 300, 600),
                                    ("under 15 px of face", 300, 60),
                                    ("one pixel", 1, 1),
                                    ("past the framework's 32768", 40000, 10000),
                                    ("past X's 16 bits", 70000, 70000),
                                    ("back to normal", 402, 152)):
            with self.subTest(what):
                rig.run("xdotool", "windowsize", window, str(width), str(height))

                def shape():
                    g = rig.geometry(window)
                    face_width, face_height = g["width"] - 2 * BORDER, g["height"] - CHROME_HEIGHT
                    return face_height > 0 and face_width == 4 * face_height and g["width"] <= 1280

                self.wait_on_screen(rig.wait_until, shape, "a 4:1 face within the screen", 20,
                                    seen=lambda: rig.geometry(window))

                # No tug of war with the window manager: the process goes quiet.
                def quiet():
                    start = cpu_seconds(app.pid)
                    time.sleep(1.0)
                    return cpu_seconds(app.pid) - start < 0.5
                self.wait_on_screen(rig.wait_until, quiet, "the app to stop using the CPU", 30, interval=0)
                self.assertTrue(shape())

        g = rig.geometry(window)
        self.assertEqual((g["width"], g["height"]), (402, 152))

        # Maximising asks for a size the face cannot take at 4:1.
        rig.run("wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz")
        time.sleep(1)
        start = cpu_seconds(app.pid)
        self.wait_on_screen(rig.wait_until, lambda: time.sleep(2) or cpu_seconds(app.pid) - start < 1.5,
                            "the app to stay quiet when maximised", 30, interval=0)

        self.wait_on_screen(clock.wait_for_tick)
        end_cleanly(self, app)


#==============================================================================
def frame_of(rig, window):
    """The child of the root that holds `window`: the window manager's frame, or the window itself."""
    while True:
        text = rig.run("xwininfo", "-children", "-id", window)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", text).group(1)
        if "(the root window)" in text.split("Parent window id:", 1)[1].split("\n", 1)[0]:
            return window
        window = parent


def bare_bands(rig, g, shot):
    """How many pixels of the bands just above and left of the window geometry `g` differ from the bare root."""
    bands = {"above": (g["x"], g["y"] - 6, g["width"], 6), "left of": (g["x"] - 4, g["y"], 4, g["height"])}
    covered = {}
    for side, (x, y, w, h) in bands.items():
        x, y = max(0, x), max(0, y)
        changed = shot.count(x, y, w, h, lambda p: max(abs(a - b) for a, b in zip(p, rig.screen_root)) > 40)
        covered[side] = (changed, w * h)
    return covered


def wait_for_window_manager_named(rig, name):
    """Waits until the root's supporting-WM check names a window manager called `name` (its _NET_WM_NAME)."""
    def named():
        check = re.findall(r"0x[0-9a-f]+", rig.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))
        return check and rig.property(check[0], "_NET_WM_NAME")
    rig.wait_until(lambda: named() == name, "%s to announce itself on the root" % name, 30, seen=named)


class BareServer:
    """A session of nothing: the X server with its root painted, and no window manager yet."""

    def start(self, rig):
        rig.run("xsetroot", "-solid", "#%02x%02x%02x" % rig.root_rgb)

    def stop(self):
        pass


class LateWindowManager(suite.ClockTestCase):
    """The clock started before any window manager, as an .xinitrc that starts it before `exec openbox` does."""
    desktop = None

    def told_everything(self, window):
        """What the window manager holds of what the clock tells one: each fact with whether it holds."""
        rig = self.rig
        frame = frame_of(rig, window)
        return {
            "always on top": "_NET_WM_STATE_ABOVE" in (rig.property(window, "_NET_WM_STATE") or "").split(", "),
            "no frame of its own (Motif hints)": rig.property(window, "_MOTIF_WM_HINTS") is not None,
            "no frame extents": rig.property(window, "_NET_FRAME_EXTENTS") in (None, "0, 0, 0, 0"),
            "opacity on the frame": frame != window and rig.property(frame, "_NET_WM_WINDOW_OPACITY") == str(0xCCCCCCCC),
            "type": rig.property(window, "_NET_WM_WINDOW_TYPE") == "_NET_WM_WINDOW_TYPE_NORMAL",
            "class": '"talvorin", "TALVORIN"' in rig.run("xprop", "-id", window, "WM_CLASS"),
            "title": rig.property(window, "_NET_WM_NAME") == "TALVORIN ",
            "icon": "_NET_WM_ICON(CARDINAL)" in rig.run("xprop", "-id", window, "-len", "8", "_NET_WM_ICON"),
        }

    def check_told_everything(self, app, what):
        rig = self.rig
        window = self.wait_on_screen(app.wait_for_window)
        facts = {}

        def all_told():
            facts.update(self.told_everything(window))
            return all(facts.values())
        try:
            rig.wait_until(all_told, "%s to hold everything the clock tells a window manager" % what, 10)
        except WaitTimeout:
            self.fail_on_screen("%s: missing %r" % (what, [fact for fact, held in facts.items() if not held]))

        # One title bar, the clock's own: nothing of the window manager's just above or beside it.
        covered = {}

        def no_second_frame():
            covered.update(bare_bands(rig, rig.geometry(window), rig.screenshot()))
            return all(changed <= total // 4 for changed, total in covered.values())
        self.wait_on_screen(rig.wait_until, no_second_frame, "%s: the bare root round the window" % what, 10,
                            seen=lambda: "changed pixels of the bands %r" % covered)
        self.wait_on_screen(ClockWindow(rig, app).wait_for_tick)

    def test_a_window_manager_that_starts_or_starts_again_after_the_clock_is_told_everything(self):
        rig = self.own_desktop(compositor=False, session=BareServer())
        app = self.launch()

        def shown():
            found = rig.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid),
                            "--name", "^TALVORIN", check=False).split()
            return found and hex(int(found[0]))
        window = self.wait_on_screen(rig.wait_until, shown, "the clock's window with no window manager", 30)
        # JUCE's window is its own frame until a window manager comes.
        self.assertEqual(frame_of(rig, window), window)

        openbox = rig.service(["openbox", "--sm-disable"])
        wait_for_window_manager_named(rig, "Openbox")
        self.check_told_everything(app, "openbox started after the clock")

        # The state a window manager leaves on the window is its own doing (the
        # user may have turned always-on-top off under it); cleared here, the
        # next one must hear it from the clock again.
        openbox.terminate()
        openbox.wait(timeout=rig.scaled(20))
        rig.run("xprop", "-id", window, "-remove", "_NET_WM_STATE")
        home = tempfile.mkdtemp(prefix="talvorin-xfwm4-")
        self.addCleanup(shutil.rmtree, home, True)
        env = dict(rig.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=home)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        rig.service(["xfwm4", "--compositor=off", "--sm-client-disable"], env=rig.session_bus(env))
        wait_for_window_manager_named(rig, "Xfwm4")
        self.check_told_everything(app, "xfwm4 started after openbox left")
        end_cleanly(self, app)


#==============================================================================
class SyntheticEvents(suite.ClockTestCase):
    """Structure events that another client sends the clock's window, which the server never sent."""
    desktop = {"compositor": False}

    def test_other_clients_cannot_make_the_clock_believe_its_window_changed(self):
        rig = self.rig
        clock = self.start()
        self.painted(clock)
        window = clock.window
        frame = frame_of(rig, window)
        self.assertNotEqual(frame, window, "openbox's frame round the window")

        for kind in ("UnmapNotify", "DestroyNotify", "ReparentNotify", "MapNotify"):
            with self.subTest(kind):
                send_structure_event(rig.display, window, kind)
                # Still shown, it keeps ticking...
                self.wait_on_screen(clock.wait_for_tick)
                # ...and keeps its opacity on the frame, which fluxbox would overwrite.
                rig.run("xprop", "-id", frame, "-f", "_NET_WM_WINDOW_OPACITY", "32c",
                        "-set", "_NET_WM_WINDOW_OPACITY", str(0xFFFFFFFF))
                self.wait_on_screen(rig.wait_until,
                                    lambda: rig.property(frame, "_NET_WM_WINDOW_OPACITY") == str(0xCCCCCCCC),
                                    "the frame's opacity put back after %s" % kind, 10,
                                    seen=lambda: rig.property(frame, "_NET_WM_WINDOW_OPACITY"))
        self.assertTrue(clock.app.running())
        end_cleanly(self, clock.app)


#==============================================================================
class Storm(suite.ClockTestCase):
    """Another client floods the clock's window (tests/support/event_storm.c): property
    changes, new atom names among them, configure events sent to it and real moves, as
    fast as the server takes them. Every quit route still ends the clock with status 0
    at once, under openbox and with no window manager (no _NET_FRAME_EXTENTS atom, and
    the moves reach the window unasked)."""

    # Each case has a desktop of its own: openbox, which hears the storm too, is
    # still working through it for a minute after it.
    desktop = None

    # Longer than any wait below: a storm that ends before the clock does proves nothing.
    STORM_SECONDS = 30
    # Let the storm build up the backlog that a reader falling behind would have.
    STORM_BEFORE_QUIT = 1.0
    # Expected within a tenth; generous for a loaded machine, far below a quit
    # that waits for the storm.
    QUIT_WITHIN = 3.0
    # The instrumented build reads X events several times slower (AddressSanitizer
    # checks every copy libxcb makes), and falls behind an unpaced storm with no
    # window manager whatever the loop does. A pause between the storm's rounds
    # holds it near the most that build takes (some 55,000 property changes a
    # second, against some 130,000 unpaced); the optimised build before the fix
    # still never quits under it.
    SANITIZED_PAUSE_US = 1000

    ROUTES = ("SIGTERM", "SIGINT", "SIGHUP", "ctrl+q")

    def shown_window(self, app):
        """The clock's mapped top-level window, with a window manager or without one."""
        def shown():
            found = self.rig.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid),
                                 "--name", "^TALVORIN", check=False).split()
            return found and hex(int(found[0]))
        return self.wait_on_screen(self.rig.wait_until, shown, "the clock's window", 30)

    def quit_under_storm(self, route):
        """(seconds from the request to the exit, the clock's CPU seconds per second of storm, the storm's report)."""
        rig = self.rig
        app = self.launch()
        window = self.shown_window(app)
        self.wait_on_screen(rig.wait_until, lambda: rig.geometry(window)["map_state"] == "IsViewable", "the window mapped")
        # The keyboard's focus, for Ctrl+Q, before the storm: a click on the face.
        g = rig.geometry(window)
        rig.click(g["x"] + g["width"] // 2, g["y"] + g["height"] - 10)
        self.wait_on_screen(rig.wait_until, lambda: int(rig.run("xdotool", "getwindowfocus"), 0) == int(window, 16),
                            "the keyboard's focus on the clock", 10, seen=lambda: rig.run("xdotool", "getwindowfocus"))

        log = os.path.join(tempfile.mkdtemp(prefix="talvorin-storm-"), "storm.log")
        self.addCleanup(shutil.rmtree, os.path.dirname(log), True)
        pause = self.SANITIZED_PAUSE_US if settings.sanitized else 0
        rig.service([settings.event_storm, window, str(self.STORM_SECONDS), str(pause)], log=log)
        rig.wait_until(lambda: "storming" in open(log).read(), "the storm to start", 20)
        before = cpu_seconds(app.pid)
        time.sleep(self.STORM_BEFORE_QUIT)
        cpu = (cpu_seconds(app.pid) - before) / self.STORM_BEFORE_QUIT

        asked = time.monotonic()
        if route == "ctrl+q":
            rig.key("ctrl+q")
        else:
            app.send_signal(getattr(signal, route))
        try:
            status = app.process.wait(timeout=rig.scaled(self.QUIT_WITHIN))
        except subprocess.TimeoutExpired:
            self.fail("%s: still running %.1f s after it, under the storm" % (route, rig.scaled(self.QUIT_WITHIN)))
        took = time.monotonic() - asked
        app.wait_exit()
        self.assertEqual(status, 0, app.stderr_lines)
        self.assertEqual(trouble_in(app), [])
        # The storm stops when the window goes; one that had run out first proves nothing.
        rig.wait_until(lambda: "sent " in open(log).read(), "the storm's report", 20)
        report = open(log).read().strip().splitlines()[-1]
        self.assertIn("the window went", report)
        return took, cpu, report

    def test_every_quit_route_ends_it_with_0_at_once_under_a_storm(self):
        for desktop, session in (("openbox", None), ("no window manager", BareServer())):
            for route in self.ROUTES:
                with self.subTest(desktop=desktop, quit=route):
                    self.rig = self.make_rig(compositor=False, session=session)
                    try:
                        took, cpu, report = self.quit_under_storm(route)
                    finally:
                        self.rig.stop()
                        self.rig = None
                    print("storm, %s, %s: status 0 after %.2f s; the clock used %.2f s of CPU per second of storm; %s"
                          % (desktop, route, took, cpu, report))


#==============================================================================
class Soak(suite.ClockTestCase):
    extra_labels = ("soak",)

    def test_a_few_minutes_of_use(self):
        # Instrumented code runs several times slower; a shorter stretch still
        # covers every action many times over.
        seconds = settings.soak_seconds or (60 if settings.sanitized else 180)
        rig = self.rig
        clock = self.start()
        app, window = clock.app, clock.window
        actions = 0
        heights = [150, 76, 240]
        cycle = 6 * len(heights)  # every action at every size once
        start = time.monotonic()
        warm_rss = None

        while time.monotonic() - start < seconds:
            step = actions % 6
            if step in (0, 1):
                clock.pick(TIME_MENU if step == 0 else BACK_MENU, (actions // 6) % 3)
            elif step == 2:
                clock.open_menu(TIME_MENU)
                time.sleep(0.5)  # left open a while, then abandoned
                rig.key("Escape")
            elif step == 3:
                height = heights[(actions // 6) % len(heights)]
                rig.run("xdotool", "windowsize", window, str(4 * height + 2 * BORDER), str(height + CHROME_HEIGHT))
            elif step == 4:
                rig.run("xdotool", "windowminimize", "--sync", window)
                self.wait_on_screen(rig.wait_until, lambda: rig.property(window, "WM_STATE") == "Iconic",
                                    "the window minimised")
            else:
                rig.run("xdotool", "windowactivate", "--sync", window)
                self.wait_on_screen(rig.wait_until, lambda: rig.property(window, "WM_STATE") == "Normal",
                                    "the window restored")
            actions += 1
            self.assertTrue(app.running(), app.stderr_lines)
            if actions == cycle or (warm_rss is None and time.monotonic() - start > seconds / 2):
                warm_rss = rss_kb(app.pid)
            time.sleep(0.1)

        rig.run("xdotool", "windowactivate", "--sync", window)
        rig.key("Escape")
        self.wait_on_screen(clock.wait_for_tick)  # still ticking after the soak
        grown = rss_kb(app.pid) - (warm_rss or rss_kb(app.pid))
        print("soak: %d actions in %.0f s, resident memory grew %d kB after warm-up"
              % (actions, time.monotonic() - start, grown))
        if not settings.sanitized:
            self.assertLess(grown, 6144, "resident memory grew by %d kB" % grown)
        picks = sum(1 for line in app.lines if line.startswith("Menu item with ID "))
        self.assertGreaterEqual(picks, actions // 3 - 1)
        end_cleanly(self, app)


if __name__ == "__main__":
    def arguments(parser):
        parser.add_argument("--stand-in-registrar", help="the built talvorin_stand_in_registrar (tests/support)")
        parser.add_argument("--event-storm", help="the built talvorin_event_storm (tests/support)")
        parser.add_argument("--soak-seconds", type=float, help="length of the soak (default 180, 60 with --sanitized)")
    suite.main(arguments)
