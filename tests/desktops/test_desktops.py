"""The clock under each desktop a user may run it on, tried as that user would.

Usage: test_desktops.py --app PATH [--artefacts DIR] [--timeout-scale N] [unittest arguments, e.g. MutterWayland]

One test class per desktop of desktops.py (its name is the CTest group), each
with its own Xvfb, that desktop, and the white and yellow backdrops; every
test starts its own instance of the clock. The same checks run everywhere.

A check that cannot pass under a desktop is listed in LIMITS below with the
reason, and is still run: it must fail there (a listed check that starts to
pass fails the run, so the table stays true). Nothing is skipped.

Artefacts, in the --artefacts folder: the desktop's own logs (one per
program it started) and the screenshot each failing check judged.
"""

import functools
import os
import re
import signal
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "e2e")]

import suite  # noqa: E402
from clock import BLACK, BORDER, CHROME_HEIGHT, FORESTGREEN, MENU_BAR, OPACITY, RED, TITLE_BAR  # noqa: E402
from desktops import DESKTOPS, TILING, WHITE, YELLOW  # noqa: E402
from rig import WaitTimeout, blend, close_to  # noqa: E402
from suite import ClockTestCase, settings  # noqa: E402

NAME = "TALVORIN "

#==============================================================================
# (desktop, check): why it does not pass there. Checks are the test names
# without "test_". The one table of what does not work where: a limit of
# the desktop itself, or a fault of the clock's, known and awaiting its fix
# (none now).
NO_COMPOSITOR = "no compositor runs, so nothing is translucent"
LIMITS = {
    ("icewm", "translucent_over_backdrops"): NO_COMPOSITOR,
    ("kwin-x11", "opens_centred_in_the_work_area"): "kwin_x11 lists _NET_WORKAREA as supported but sets none",
    ("weston", "translucent_over_backdrops"): "weston's Xwayland window manager ignores _NET_WM_WINDOW_OPACITY",
    ("weston", "stays_above_a_raised_window"): "weston has no always-on-top for X11 windows (_NET_WM_STATE_ABOVE)",
    ("weston", "close_button_minimises_and_restore_brings_it_back"):
        "weston ignores minimise requests: the close button does nothing visible",
    ("weston", "opens_centred_in_the_work_area"): "weston sets no _NET_WORKAREA and places new windows itself",
    ("weston", "stays_on_screen_on_every_workspace"):
        "weston has no workspaces for X11 windows; its Xwayland window manager sets _NET_WM_DESKTOP to 0",
}


def limited(check, desktop, reason):
    """Runs `check` where it is a limit: it must fail, and says what it saw."""
    @functools.wraps(check)
    def run(self):
        try:
            check(self)
        except Exception as failure:
            sys.stderr.write("\n  limit of %s (%s): %s\n" % (desktop, reason, str(failure).splitlines()[0]))
            raise
    return unittest.expectedFailure(run)


#==============================================================================
class DesktopCase(ClockTestCase):
    """The checks; a subclass per desktop sets SESSION (a desktops.Desktop class)."""

    SESSION = None

    @classmethod
    def setUpClass(cls):
        cls.session = cls.SESSION(settings.artefacts)
        cls.desktop = {"session": cls.session}
        super().setUpClass()
        # The screen as it is without the clock, to tell a frame of the
        # window manager's from the backdrop.
        cls.bare = cls.rig.screenshot()

    def waiting(self, probe, what, timeout=10, seen=None):
        """A bounded wait that keeps the screen it gave up on."""
        return self.wait_on_screen(self.rig.wait_until, probe, what, timeout, seen=seen)

    def start(self):
        clock = super().start()
        # Where a desktop gives new windows no focus or places them behind
        # others, the user's first act is to bring the clock forward.
        self.rig.run("wmctrl", "-i", "-a", clock.window, check=False)
        self.painted(clock)
        return clock

    def gesture(self, act, answered, timeout=5):
        """Does `act` until `answered()` holds, twice at most; returns whether it did.

        Through a nested compositor the first press after a still pointer now
        and then lands where the pointer was before; only a gesture that
        showed no effect at all is repeated.
        """
        for attempt in range(2):
            act()
            try:
                self.rig.wait_until(answered, "the gesture's effect", timeout)
                return True
            except WaitTimeout:
                pass
        return False

    def settled(self, clock):
        """Waits until the window stays where it is for a moment; returns its geometry."""
        last = {}

        def still():
            now = clock.geometry()
            same = now == last.get("g")
            last["g"] = now
            time.sleep(0.2)
            return same and now
        return self.waiting(still, "the window to come to rest", 10, seen=lambda: last.get("g"))

    def expected_fill(self, backdrop):
        """What the face's black fill shows over `backdrop` on this desktop."""
        return blend(BLACK, backdrop, OPACITY) if self.session.translucent else BLACK

    def painted(self, clock):
        """Waits until the face's outline shows forestgreen, blended or not: the window has painted."""
        def outline():
            return self.rig.screenshot().pixel(*clock.outline_point())
        greens = [FORESTGREEN] + [blend(FORESTGREEN, b, OPACITY) for b in (WHITE, YELLOW)]
        self.waiting(lambda: any(close_to(outline(), g, 12) for g in greens), "the face's forestgreen outline", 20,
                     seen=outline)

    def fill_points(self, clock):
        """(left, right) points of the face's fill, beside the digits."""
        x, y, w, h = clock.face()
        inset = h // 15 + max(4, h // 10)
        return (x + inset, y + h // 2), (x + w - 1 - inset, y + h // 2)

    def backdrop_under(self, point):
        """The backdrop colour at `point` (the yellow one was put up last, so it is on top), or None."""
        for name, colour in (("yellow", YELLOW), ("white", WHITE)):
            g = self.rig.geometry(self.rig.backdrops[name])
            if g["x"] <= point[0] < g["x"] + g["width"] and g["y"] <= point[1] < g["y"] + g["height"]:
                return colour
        return None

    def raise_yellow(self):
        """Brings the yellow backdrop to the front as a task bar does (_NET_ACTIVE_WINDOW).

        Not by a click: ImageMagick's window answers one with its command menu.
        """
        yellow = self.rig.backdrops["yellow"]
        self.rig.run("wmctrl", "-i", "-a", yellow)
        self.waiting(lambda: self.active() == yellow, "the yellow backdrop %s to be the active window" % yellow, 10,
                     seen=self.active)

    def active(self):
        text = self.rig.run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False)
        match = re.search(r"window id # (0x[0-9a-f]+)", text)
        return match and match.group(1)

    def assert_fills(self, clock, what):
        """The fill beside the digits shows the backdrop under it as this desktop blends the window."""
        def matching():
            shot = self.rig.screenshot()
            return all(close_to(shot.pixel(*p), self.expected_fill(self.backdrop_under(p) or BLACK), 3)
                       for p in self.fill_points(clock))
        try:
            self.rig.wait_until(matching, what, 5)
        except WaitTimeout:
            pass
        shot = self.rig.screenshot()
        for point in self.fill_points(clock):
            backdrop = self.backdrop_under(point)
            self.judge(backdrop is not None, "%s: the face's fill at %r lies over no backdrop" % (what, point), shot)
            expected, seen = self.expected_fill(backdrop), shot.pixel(*point)
            self.judge(close_to(seen, expected, 3), "%s: fill at %r over %r: expected %r, saw %r"
                       % (what, point, backdrop, expected, seen), shot)

    #==========================================================================
    def test_one_window_named_as_the_task_bar_shows_it(self):
        clock = self.start()
        self.assertEqual(clock.app.windows(), [clock.window], "exactly one managed top-level window")
        for prop in ("WM_NAME", "_NET_WM_NAME"):
            self.assertEqual(self.rig.property(clock.window, prop), NAME, prop)
        # What a task bar or window list shows: the window manager's own
        # rendering of the name where it keeps one, and the wmctrl list.
        visible = self.rig.property(clock.window, "_NET_WM_VISIBLE_NAME")
        self.assertIn(visible, (None, NAME), "_NET_WM_VISIBLE_NAME")
        if "window id #" in self.rig.run("xprop", "-root", "_NET_CLIENT_LIST", check=False):
            rows = [row for row in self.rig.run("wmctrl", "-l").splitlines()
                    if int(row.split()[0], 16) == int(clock.window, 16)]
            self.assertEqual(len(rows), 1, "the window in wmctrl -l")
            self.assertEqual(rows[0].split(None, 3)[3:], [NAME], "its title in wmctrl -l")

    def test_no_second_frame_from_the_window_manager(self):
        clock = self.start()
        extents = self.rig.property(clock.window, "_NET_FRAME_EXTENTS")
        self.assertIn(extents, (None, "0, 0, 0, 0"), "_NET_FRAME_EXTENTS")
        # A title bar or border of the window manager's would cover the band
        # just above the window and beside it; a shadow only darkens it. Such a
        # frame stays, where what a compositor still shows of an earlier
        # instance's window goes a moment after that instance has ended.
        g = clock.geometry()
        bands = {"above": (g["x"], g["y"] - 6, g["width"], 6), "left of": (g["x"] - 4, g["y"], 4, g["height"])}
        covered = {}

        def bare_bands():
            shot, bare = self.rig.screenshot(), True
            for side, (x, y, w, h) in bands.items():
                x, y = max(0, x), max(0, y)
                changed = sum(1 for row in range(y, y + h) for column in range(x, x + w)
                              if max(abs(a - b) for a, b in zip(shot.pixel(column, row), self.bare.pixel(column, row))) > 80)
                covered[side] = "%d of %d pixels of the band %s the window %r" % (changed, w * h, side, (x, y, w, h))
                bare = bare and changed <= w * h // 4
            return bare
        self.waiting(bare_bands, "the bands round the window to show the bare screen, not a frame", 5,
                     seen=lambda: "; ".join(covered.values()) + " differ from the bare screen")

    def test_stays_above_a_raised_window(self):
        clock = self.start()
        self.assertIn("_NET_WM_STATE_ABOVE", (self.rig.property(clock.window, "_NET_WM_STATE") or "").split(", "))
        self.raise_yellow()
        # Over the raised window the face still shows, blended or not, never the yellow itself.
        right = self.fill_points(clock)[1]
        covered = (blend(BLACK, YELLOW, OPACITY), BLACK)
        self.waiting(lambda: any(close_to(self.rig.screenshot().pixel(*right), c, 3) for c in covered),
                     "the face over the raised yellow window at %r" % (right,), 5,
                     seen=lambda: self.rig.screenshot().pixel(*right))

    def test_translucent_over_backdrops(self):
        clock = self.start()
        self.assertEqual(self.rig.property(clock.window, "_NET_WM_WINDOW_OPACITY"), str(0xCCCCCCCC))
        shot = self.rig.screenshot()
        for point in self.fill_points(clock):
            backdrop = self.backdrop_under(point)
            self.judge(backdrop is not None, "the face's fill at %r lies over no backdrop" % (point,), shot)
            expected, seen = blend(BLACK, backdrop, OPACITY), shot.pixel(*point)
            self.judge(close_to(seen, expected, 3), "fill at %r at 0.8 over %r: expected %r, saw %r"
                       % (point, backdrop, expected, seen), shot)

    def test_close_button_minimises_and_restore_brings_it_back(self):
        clock = self.start()
        state = lambda: (self.rig.property(clock.window, "WM_STATE"), self.rig.property(clock.window, "_NET_WM_STATE"))
        minimised = lambda: state()[0] == "Iconic" or "_NET_WM_STATE_HIDDEN" in (state()[1] or "")
        if not self.gesture(lambda: self.rig.click(*clock.close_button()), minimised):
            self.fail_on_screen("the close button, pressed twice, left the window %r" % (state(),))
        self.assertTrue(clock.app.running(), "the process keeps running after the close button")

        # Restored as a task bar does it, with a yellow window raised meanwhile.
        self.raise_yellow()
        self.rig.run("wmctrl", "-i", "-a", clock.window)
        self.waiting(lambda: state()[0] == "Normal" and clock.geometry()["map_state"] == "IsViewable",
                     "the window restored", 10, seen=state)
        self.assertIn("_NET_WM_STATE_ABOVE", (state()[1] or "").split(", "))
        self.assertEqual(self.rig.property(clock.window, "_NET_WM_WINDOW_OPACITY"), str(0xCCCCCCCC))
        self.painted(clock)
        self.raise_yellow()
        self.assert_fills(clock, "restored, with the yellow window raised")

    def test_corner_grip_keeps_four_to_one(self):
        clock = self.start()
        for height in (150, 80):
            with self.subTest(face_height=height):
                g, before = clock.geometry(), clock.face()
                # Aimed at a width that is not four times the height: the face corrects it.
                self.gesture(lambda: self.rig.drag(clock.corner(), (g["x"] + 3 * height, g["y"] + height + CHROME_HEIGHT - 5)),
                             lambda: clock.face() != before)
                # Where the pointer reaches the window through a nested
                # compositor its last steps may come short of the target; a
                # drag that stopped short is finished from where it stopped.
                near = lambda: clock.face()[2] == 4 * clock.face()[3] and abs(clock.face()[3] - height) <= 12
                for _ in range(2):
                    try:
                        self.rig.wait_until(near, "a face about %d high" % height, 3)
                        break
                    except WaitTimeout:
                        self.rig.drag(clock.corner(), (g["x"] + 3 * height, g["y"] + height + CHROME_HEIGHT - 5))
                self.waiting(near, "a face of four to one, about %d high" % height, 10, seen=clock.face)

    def test_title_bar_drag_moves_it_and_the_menus_follow(self):
        clock = self.start()
        g = clock.geometry()
        # Towards the middle of the screen, wherever the window opened.
        dx = -120 if g["x"] + g["width"] // 2 > self.rig.size[0] // 2 else 120
        dy = -90 if g["y"] + g["height"] // 2 > self.rig.size[1] // 2 else 90
        grab = (g["x"] + 60, g["y"] + BORDER + TITLE_BAR // 2)
        moved = lambda: (clock.geometry()["x"] - g["x"], clock.geometry()["y"] - g["y"])
        self.gesture(lambda: self.rig.drag(grab, (grab[0] + dx, grab[1] + dy), steps=12), lambda: moved() != (0, 0))
        # Through a nested compositor the window may trail the pointer or
        # overshoot it (the framework moves it by motions measured from where
        # it was): what counts is that it moved, and that the menus know where.
        self.waiting(lambda: all(0.5 <= m / d <= 1.5 for m, d in zip(moved(), (dx, dy))),
                     "the window moved by about %r" % ((dx, dy),), 10, seen=moved)
        self.settled(clock)

        # The menus open under their titles where the window now is.
        mark = len(clock.app.lines)
        popup, shown = clock.open_menu(1)
        title = clock.menu_titles(self.rig.screenshot())[1]
        bar_bottom = clock.geometry()["y"] + BORDER + TITLE_BAR + MENU_BAR
        where = (popup["x"], popup["y"])
        self.judge(title[0] - 80 <= popup["x"] <= title[0] and abs(popup["y"] - bar_bottom) <= 4,
                   "the Time Colour menu at %r, not under its title at %r (bar bottom %d)" % (where, title, bar_bottom),
                   self.rig.screenshot())
        self.rig.key("Escape")
        clock.app.wait_for_line("Menu bar deactivated", start=mark)

        mark = len(clock.app.lines)
        clock.pick(1, 1)
        clock.app.wait_for_line("Menu item with ID 2 selected", start=mark)
        outline = lambda: self.rig.screenshot().pixel(*clock.outline_point())
        reds = [RED] + [blend(RED, b, OPACITY) for b in (WHITE, YELLOW)]
        self.waiting(lambda: any(close_to(outline(), r, 12) for r in reds), "a red outline after picking Red", 10,
                     seen=outline)

    def test_ctrl_q_exits_zero(self):
        clock = self.start()
        x, y, w, h = clock.face()
        self.rig.click(x + w // 2, y + h - 10)
        self.rig.key("ctrl+q")
        self.assertEqual(clock.app.wait_exit(20), 0)

    def test_stays_on_screen_on_every_workspace(self):
        clock = self.start()
        self.assertEqual(self.rig.property(clock.window, "_NET_WM_DESKTOP"), str(0xFFFFFFFF), "_NET_WM_DESKTOP")
        states = (self.rig.property(clock.window, "_NET_WM_STATE") or "").split(", ")
        # A window manager that has no sticky state (openbox) keeps the window's
        # states to those it knows; all desktops is what it goes by.
        if "_NET_WM_STATE_STICKY" in self.rig.run("xprop", "-root", "_NET_SUPPORTED", check=False):
            self.assertIn("_NET_WM_STATE_STICKY", states)
        self.assertIn("_NET_WM_STATE_ABOVE", states)
        # Still a window of the task bar and of alt-tab: a restore goes through them.
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", states)

        current = lambda: self.root_number("_NET_CURRENT_DESKTOP")
        if (self.root_number("_NET_NUMBER_OF_DESKTOPS") or 0) < 2:
            # A desktop that starts with one workspace is asked for a second, as a pager would.
            self.rig.run("wmctrl", "-n", "2", check=False)
        self.addCleanup(self.rig.run, "wmctrl", "-s", "0", check=False)
        self.rig.run("wmctrl", "-s", "1", check=False)
        self.waiting(lambda: current() == 1, "the second workspace to be the current one", 10,
                     seen=lambda: "current desktop %r of %r" % (current(), self.root_number("_NET_NUMBER_OF_DESKTOPS")))

        # Over whatever this workspace shows, forestgreen at 0.8 stays the greenest there is.
        outline = lambda: self.rig.screenshot().pixel(*clock.outline_point())
        greenish = lambda: (lambda p: p[1] >= max(p[0], p[2]) + 30)(outline())
        self.waiting(lambda: clock.geometry()["map_state"] == "IsViewable" and greenish(),
                     "the face's outline on screen on the second workspace", 10,
                     seen=lambda: (clock.geometry()["map_state"], outline()))
        self.rig.run("wmctrl", "-s", "0")
        self.waiting(lambda: current() == 0, "the first workspace back", 10, seen=current)
        self.painted(clock)

    def root_number(self, name):
        numbers = re.findall(r"= (\d+)", self.rig.run("xprop", "-root", name, check=False))
        return int(numbers[0]) if numbers else None

    def test_opens_centred_in_the_work_area(self):
        clock = self.start()
        area = self.rig.work_area()
        self.assertIsNotNone(area, "the window manager sets _NET_WORKAREA")
        g = clock.geometry()
        centre = (g["x"] + g["width"] / 2, g["y"] + g["height"] / 2)
        expected = (area[0] + area[2] / 2, area[1] + area[3] / 2)
        self.assertTrue(all(abs(c - e) <= 2 for c, e in zip(centre, expected)),
                        "window centre %r, work area %r centre %r" % (centre, area, expected))


#==============================================================================
IDLE_SECONDS = 30
# Requests the clock may make against a size imposed on it, each answered by
# one ConfigureNotify, and the map's own: a loop makes thousands a second.
MOST_CONFIGURES_IDLE = 6
# What the clock may use over the idle half minute beyond xclock's: the
# loop cost 13 s, the clock idle 0.04 s (the figures are printed, and
# docs/desktops.md has them against the aim of xclock's plus 0.05 s); a
# bound several times that, since the machine's load shows in CPU time too.
CPU_ALLOWANCE = 0.5
# The window as it opens: a 400 x 100 face in its frame.
OWN_SIZE = (400 + 2 * BORDER, 100 + CHROME_HEIGHT)
# (desktop, check): what cannot pass there, run like LIMITS: the window
# manager's own ways, and faults of the clock's still open.
WINDOW_MANAGER_LIMITS = {
    ("dwm", "opens_centred_in_the_usable_area"):
        "dwm tiles every window it maps, and floats a tiled one where its tile was, not where it asked to be",
}


def cpu_seconds(pid):
    """User and system time a process has used so far, in seconds."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class WindowManagerCase(ClockTestCase):
    """What tiling and minimal window managers do to a window: impose a size,
    float it again, frame it. A subclass per desktop sets SESSION."""

    SESSION = None

    @classmethod
    def setUpClass(cls):
        cls.session = cls.SESSION(settings.artefacts)
        cls.desktop = {"session": cls.session, "compositor": False}
        super().setUpClass()

    def waiting(self, probe, what, timeout=10, seen=None):
        return self.wait_on_screen(self.rig.wait_until, probe, what, timeout, seen=seen)

    def size(self, clock):
        g = clock.geometry()
        return g["width"], g["height"]

    def steady(self, clock, seconds=1.0):
        """Waits until the window keeps its geometry for `seconds`; returns it."""
        last = {}

        def still():
            now = clock.geometry()
            if now != last.get("g"):
                last["g"], last["since"] = now, time.monotonic()
            return time.monotonic() - last["since"] >= seconds and now
        return self.waiting(still, "the window to keep its geometry", 20, seen=lambda: last.get("g"))

    def imposed(self, clock, settle=True):
        """Has the window manager impose a size on the clock (where it has not
        as the clock opened); returns the geometry it settles at."""
        time.sleep(1)
        if self.size(clock) == OWN_SIZE:
            self.session.tile(self.rig, clock.window)
        self.waiting(lambda: self.size(clock) != OWN_SIZE, "the window manager to impose a size", 10,
                     seen=lambda: self.size(clock))
        return self.steady(clock) if settle else clock.geometry()

    def floating(self, clock):
        """Floats the clock where the window manager tiled it; returns its geometry then."""
        self.steady(clock)
        if self.size(clock) != OWN_SIZE:
            self.session.float(self.rig, clock.window)
            self.waiting(lambda: self.size(clock) == OWN_SIZE, "the window to float at %r" % (OWN_SIZE,), 10,
                         seen=lambda: self.size(clock))
        return self.steady(clock)

    def wm_pid(self):
        return self.session.process.pid

    #==========================================================================
    def test_an_imposed_size_is_taken_and_the_clock_idles_and_quits(self):
        clock = self.start()
        # Not waited for to settle: measured as it is, the loop included.
        self.imposed(clock, settle=False)
        time.sleep(2)

        reference = self.rig.launch("xclock", "-update", "1")
        self.rig.wait_until(lambda: reference.windows(), "xclock's window", 20)
        time.sleep(2)
        counter = self.rig.launch("xev", "-id", clock.window, "-event", "structure")
        time.sleep(0.5)
        start = {"clock": cpu_seconds(clock.app.pid), "wm": cpu_seconds(self.wm_pid()),
                 "xclock": cpu_seconds(reference.pid)}
        time.sleep(IDLE_SECONDS)
        used = {"clock": cpu_seconds(clock.app.pid) - start["clock"], "wm": cpu_seconds(self.wm_pid()) - start["wm"],
                "xclock": cpu_seconds(reference.pid) - start["xclock"]}
        configures = sum(1 for line in counter.lines if line.startswith("ConfigureNotify"))
        counter.stop()
        g = clock.geometry()

        began = time.monotonic()
        clock.app.send_signal(signal.SIGTERM)
        try:
            status = clock.app.wait_exit(20)
        except WaitTimeout:
            status = None
        took = time.monotonic() - began
        sys.stderr.write("\n  %s: %s over %d s idle, %d ConfigureNotify; CPU clock %.2f s (window manager %.2f s),"
                         " xclock %.2f s; SIGTERM ended it with %r in %.2f s\n"
                         % (self.session.name, "%dx%d" % (g["width"], g["height"]), IDLE_SECONDS, configures,
                            used["clock"], used["wm"], used["xclock"], status, took))
        self.assertLessEqual(configures, MOST_CONFIGURES_IDLE, "ConfigureNotify over %d idle seconds" % IDLE_SECONDS)
        self.assertLessEqual(used["clock"], used["xclock"] + CPU_ALLOWANCE, "CPU seconds, clock vs xclock: %r" % used)
        self.assertEqual(status, 0)
        self.assertLess(took, 5.0, "SIGTERM took %.2f s" % took)

    def test_an_imposed_size_shows_the_face_centred_in_it(self):
        clock = self.start()
        g = self.imposed(clock)
        # The face in the middle of what it was given, the 4:1 rule's largest;
        # the title bar across the whole width.
        x, y, w, h = g["x"], g["y"] + CHROME_HEIGHT - BORDER, g["width"] - 2 * BORDER, g["height"] - CHROME_HEIGHT
        face_h = min(h, w // 4)
        edge = (x + BORDER + (w - 4 * face_h) // 2 + max(1, face_h // 30) + 2, y + h // 2)
        greenish = lambda p: p[1] >= max(p[0], p[2]) + 60
        self.waiting(lambda: greenish(self.rig.screenshot().pixel(*edge)),
                     "the outline at %r, the left of a face centred in %r" % (edge, g), 10,
                     seen=lambda: self.rig.screenshot().pixel(*edge))

    def test_a_pick_under_an_imposed_size_is_logged(self):
        clock = self.start()
        self.imposed(clock)
        mark = len(clock.app.lines)
        clock.pick(1, 1)
        clock.app.wait_for_line("Menu item with ID 2 selected", start=mark)

    def test_floated_again_it_gets_its_earlier_size_inside_the_screen(self):
        clock = self.start()
        own = self.floating(clock)
        self.imposed(clock)
        # A second apart, as a user's keys are: the clock takes one cue a second.
        time.sleep(1.5)
        self.session.float(self.rig, clock.window)
        width, height = self.rig.size
        back = lambda: (lambda g: (g["width"], g["height"]) == (own["width"], own["height"])
                        and g["x"] >= 0 and g["y"] >= 0 and g["x"] + g["width"] <= width
                        and g["y"] + g["height"] <= height)(clock.geometry())
        self.waiting(back, "the window back at %dx%d inside the screen" % (own["width"], own["height"]), 10,
                     seen=clock.geometry)

    def struts_area(self):
        """The screen less the struts of every top-level window, as (x, y, width, height)."""
        width, height = self.rig.size
        left = right = top = bottom = 0
        tree = self.rig.run("xwininfo", "-root", "-children", check=False)
        for window in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M):
            values = self.rig.property(window, "_NET_WM_STRUT_PARTIAL") or self.rig.property(window, "_NET_WM_STRUT")
            if values:
                l, r, t, b = (int(v) for v in values.split(", ")[:4])
                left, right, top, bottom = max(left, l), max(right, r), max(top, t), max(bottom, b)
        return left, top, width - left - right, height - top - bottom

    def test_opens_centred_in_the_usable_area(self):
        clock = self.start()
        # Floated where it was tiled: a window manager that keeps the place
        # the window asked for as it opened puts it back there.
        g = self.floating(clock)
        area = self.rig.work_area() or self.struts_area()
        centre = (g["x"] + g["width"] / 2, g["y"] + g["height"] / 2)
        expected = (area[0] + area[2] / 2, area[1] + area[3] / 2)
        self.assertTrue(all(abs(c - e) <= 2 for c, e in zip(centre, expected)),
                        "window centre %r, usable area %r centre %r" % (centre, area, expected))

    def test_close_button_hides_it_or_ends_it(self):
        clock = self.start()
        self.floating(clock)
        self.rig.click(*clock.close_button())

        def minimised():
            try:
                return (self.rig.property(clock.window, "WM_STATE") == "Iconic"
                        or clock.geometry()["map_state"] != "IsViewable")
            except RuntimeError:
                return False  # the window is gone

        def answered():
            # Hidden, or gone (the window before the process).
            return not clock.app.running() or minimised() or clock.window not in self.rig.run(
                "xwininfo", "-root", "-children", check=False)
        self.waiting(answered, "the close button to hide or end the clock", 10, seen=lambda: clock.app.running())
        if not minimised():
            self.assertEqual(clock.app.wait_exit(5), 0, "the clock's status after the close button")

    def drag_title(self, clock):
        """Floats the clock and drags its title bar by (120, 90); returns its geometry before and after."""
        g = self.floating(clock)
        grab = (g["x"] + 60, g["y"] + BORDER + TITLE_BAR // 2)
        self.rig.drag(grab, (grab[0] + 120, grab[1] + 90), steps=12)
        return g, self.steady(clock)

    def test_title_drag_moves_it_as_far_as_the_pointer(self):
        clock = self.start()
        g, moved = self.drag_title(clock)
        # Where the window manager floats it, exactly as far as the pointer
        # went; where it tiles, it places a floated window its own way.
        if not self.session.tiles:
            self.assertEqual((moved["x"] - g["x"], moved["y"] - g["y"]), (120, 90), "moved by")
        else:
            self.assertNotEqual((moved["x"], moved["y"]), (g["x"], g["y"]), "moved")

    def test_grip_to_the_corner_stops_at_the_usable_area_edge(self):
        clock = self.start()
        self.drag_title(clock)
        width, height = self.rig.size
        self.rig.drag(clock.corner(), (width - 1, height - 1), steps=12)
        end = self.steady(clock)
        self.assertLessEqual(end["x"] + end["width"], width, "right edge %r" % (end,))
        self.assertLessEqual(end["y"] + end["height"], height, "bottom edge %r" % (end,))
        # And it got there: the grip followed the pointer until an edge of the
        # usable area held it.
        area = self.rig.work_area() or self.struts_area()
        gap = min(area[0] + area[2] - end["x"] - end["width"], area[1] + area[3] - end["y"] - end["height"])
        self.assertLessEqual(gap, 8, "the window %r stopped short of the usable area %r's edges" % (end, area))


def _cases():
    """One class per desktop, its limits marked."""
    checks = [name[len("test_"):] for name in dir(DesktopCase) if name.startswith("test_")]
    unknown = [key for key in LIMITS if key[1] not in checks or key[0] not in [d.name for d in DESKTOPS]]
    if unknown:
        raise SystemExit("LIMITS names checks or desktops that do not exist: %r" % unknown)
    for desktop in DESKTOPS:
        members = {"SESSION": desktop, "__doc__": desktop.title}
        for check in checks:
            reason = LIMITS.get((desktop.name, check))
            if reason:
                members["test_" + check] = limited(getattr(DesktopCase, "test_" + check), desktop.name, reason)
        yield type(desktop.__name__, (DesktopCase,), members)
    for desktop in TILING:
        members = {"SESSION": desktop, "__doc__": desktop.title}
        for (name, check), reason in WINDOW_MANAGER_LIMITS.items():
            if name == desktop.name:
                members["test_" + check] = limited(getattr(WindowManagerCase, "test_" + check), name, reason)
        yield type(desktop.__name__, (WindowManagerCase,), members)


for _case in _cases():
    globals()[_case.__name__] = _case
del DesktopCase, WindowManagerCase


if __name__ == "__main__":
    suite.main()
