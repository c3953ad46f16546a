"""The clock on several monitors, and on monitors that come and go while it runs.

Each class has its own Xorg (dummy driver) with openbox, picom and a 40 px
panel (tests/monitors/monitors.py); monitors are plugged, unplugged, changed
and made primary with xrandr, as a user's tools do. See docs/desktops.md.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import monitors  # noqa: E402
import suite  # noqa: E402
from clock import BORDER, CHROME_HEIGHT, MENU_BAR, OPACITY, RED, TITLE_BAR  # noqa: E402
from monitors import Monitor, usable  # noqa: E402
from rig import PICOM_BARE_ROOT, blend, close_to  # noqa: E402


def centre(rect):
    x, y, w, h = rect
    return (x + w // 2, y + h // 2)


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


class MonitorsCase(suite.ClockTestCase):
    """A class's desktop: Xorg with `layout`, the panel on `panel` (output, edge)."""
    desktop = None
    layout = [Monitor("DUMMY0", 1024, 768, 0, 0, primary=True)]
    panel = None

    @classmethod
    def setUpClass(cls):
        folder = os.path.join(suite.settings.artefacts, "desktop")
        cls.session = monitors.Session(folder, cls.layout, cls.panel)
        cls.rig = cls.make_rig(session=cls.session, server=monitors.xorg(folder))

    def tearDown(self):
        # Each change is survived: the clock still runs, and a quit ends it
        # with status 0 (an instrumented build's reports end it otherwise).
        try:
            for app in self.rig._apps:
                if app.running():
                    app.send_signal(15)
                    self.assertEqual(app.wait_exit(20), 0, "the app's exit status; stderr %r" % app.stderr_lines[-20:])
                else:
                    self.assertEqual(app.process.returncode, 0, "the app ended early; stderr %r" % app.stderr_lines[-20:])
        finally:
            super().tearDown()

    def geometry_of(self, clock):
        g = clock.geometry()
        return (g["x"], g["y"], g["width"], g["height"])

    def settled(self, clock):
        """Waits until the window's geometry stops changing; returns it."""
        last = {}

        def still():
            now = self.geometry_of(clock)
            same = last.get("g") == now
            last["g"] = now
            return same and now
        return self.wait_on_screen(self.rig.wait_until, still, "the window to settle", 10, interval=0.3,
                                   seen=lambda: last.get("g"))

    def drag_title_to(self, clock, x, y):
        """Drags the title bar so that the window's top left lands at about (x, y)."""
        g = clock.geometry()
        grab = (g["x"] + 60, g["y"] + BORDER + TITLE_BAR // 2)
        self.rig.drag(grab, (x + 60, y + BORDER + TITLE_BAR // 2), steps=12)
        near = lambda: abs(clock.geometry()["x"] - x) <= 8 and abs(clock.geometry()["y"] - y) <= 8
        self.wait_on_screen(self.rig.wait_until, near, "the window dragged to about %d,%d" % (x, y), 10,
                            seen=lambda: self.geometry_of(clock))
        return self.settled(clock)

    def use_on(self, clock, area):
        """On the monitor with usable `area`: a title drag onto it, the Time
        Colour menu under its title, a pick of Red that logs and paints, and a
        corner drag that resizes in place at 4:1."""
        rig = self.rig
        target = (area[0] + 100, area[1] + 80)
        self.drag_title_to(clock, *target)

        mark = len(clock.app.lines)
        popup, _ = clock.open_menu(1)
        title = clock.menu_titles(rig.screenshot())[1]
        bar_bottom = clock.geometry()["y"] + BORDER + TITLE_BAR + MENU_BAR
        self.judge(title[0] - 80 <= popup["x"] <= title[0] and abs(popup["y"] - bar_bottom) <= 4,
                   "the Time Colour menu at %r, not under its title at %r (bar bottom %d)"
                   % ((popup["x"], popup["y"]), title, bar_bottom), rig.screenshot())
        self.keep(rig.screenshot(), "-menu-open")
        rig.key("Escape")
        clock.app.wait_for_line("Menu bar deactivated", start=mark)

        mark = len(clock.app.lines)
        clock.pick(1, 1)
        clock.app.wait_for_line("Menu item with ID 2 selected", start=mark)
        outline = lambda: rig.screenshot().pixel(*clock.outline_point())
        self.wait_on_screen(rig.wait_until, lambda: close_to(outline(), blend(RED, PICOM_BARE_ROOT, OPACITY), 12),
                            "a red outline after picking Red", 10, seen=outline)

        before = self.settled(clock)
        height = 150
        rig.drag(clock.corner(), (before[0] + 3 * height, before[1] + height + CHROME_HEIGHT - 5))
        in_place = lambda: (self.geometry_of(clock)[:2] == before[:2] and clock.face()[2] == 4 * clock.face()[3]
                            and abs(clock.face()[3] - height) <= 12)
        self.wait_on_screen(rig.wait_until, in_place, "a 4:1 face about %d high at %r" % (height, before[:2]), 10,
                            seen=lambda: (self.geometry_of(clock), clock.face()))

    def assert_centred_in(self, clock, area):
        g = self.settled(clock)
        got, wanted = centre(g), centre(area)
        if abs(got[0] - wanted[0]) > 1 or abs(got[1] - wanted[1]) > 1:
            self.fail_on_screen("the window %r centred at %r, not at %r (the centre of %r)" % (g, got, wanted, area))


#==============================================================================
class Layouts(MonitorsCase):
    """The clock opens centred in the primary's usable area whatever the layout."""
    layout = [Monitor("DUMMY0", 1280, 1024, 0, 0, primary=True)]

    def test_opens_centred_in_the_primarys_usable_area(self):
        rig = self.rig
        cases = [
            ("primary left", [Monitor("DUMMY0", 1280, 1024, 0, 0, True), Monitor("DUMMY1", 1280, 1024, 1280, 0)], "bottom"),
            ("primary right", [Monitor("DUMMY0", 1280, 1024, 1280, 0, True), Monitor("DUMMY1", 1280, 1024, 0, 0)], "bottom"),
            ("primary lower, panel at top", [Monitor("DUMMY0", 1920, 1080, 0, 300, True),
                                             Monitor("DUMMY1", 1280, 1024, 1920, 0)], "top"),
            ("primary lower, panel at bottom", [Monitor("DUMMY0", 1920, 1080, 0, 300, True),
                                                Monitor("DUMMY1", 1280, 1024, 1920, 0)], "bottom"),
            ("three, primary in the middle", [Monitor("DUMMY0", 1024, 768, 0, 0), Monitor("DUMMY1", 1280, 1024, 1024, 0, True),
                                              Monitor("DUMMY2", 1024, 768, 2304, 0)], "bottom"),
            ("primary the second output", [Monitor("DUMMY0", 1024, 768, 0, 0), Monitor("DUMMY1", 1600, 900, 1024, 0, True)],
             "bottom"),
        ]
        for what, layout, edge in cases:
            with self.subTest(what):
                monitors.apply(rig, layout)
                primary = next(m for m in layout if m.primary)
                self.session.put_panel(primary.output, edge)
                clock = self.start()
                self.assert_centred_in(clock, usable(primary, edge))
                clock.app.send_signal(15)
                self.assertEqual(clock.app.wait_exit(20), 0)

    def test_a_panel_on_a_secondary_cuts_only_that_one(self):
        # openbox's one work area for the whole screen cuts the primary too.
        rig = self.rig
        primary = Monitor("DUMMY0", 1920, 1080, 0, 0, True)
        secondary = Monitor("DUMMY1", 1280, 800, 1920, 0)
        monitors.apply(rig, [primary, secondary])
        self.session.put_panel("DUMMY1", "bottom")
        clock = self.start()
        self.assert_centred_in(clock, primary.rect)


#==============================================================================
class Plugged(MonitorsCase):
    """A monitor plugged in while the clock runs is used like the first."""

    def test_a_new_monitor_to_the_right(self):
        clock = self.start()
        self.settled(clock)
        new = Monitor("DUMMY1", 1920, 1080, 1024, 0)
        monitors.apply(self.rig, [self.layout[0], new])
        self.use_on(clock, new.rect)


class Unplugged(MonitorsCase):
    """A monitor taken away with the clock on it: the clock comes back to the primary."""
    layout = [Monitor("DUMMY0", 1024, 768, 0, 0, True), Monitor("DUMMY1", 1280, 1024, 1024, 0)]

    def test_the_clocks_monitor_removed(self):
        clock = self.start()
        self.drag_title_to(clock, 1024 + 300, 400)
        monitors.apply(self.rig, [self.layout[0]])
        area = usable(self.layout[0], "bottom")
        self.wait_on_screen(self.rig.wait_until, lambda: inside(self.geometry_of(clock), area),
                            "the window back inside %r" % (area,), 10, seen=lambda: self.geometry_of(clock))
        self.use_on(clock, area)


class UnpluggedLarge(MonitorsCase):
    """A clock grown on a large monitor that is then taken away: it comes back
    within the primary's usable area, at the face's own 4:1, and inside it.
    The panel is at the top, where its strut stays true as the screen shrinks."""
    layout = [Monitor("DUMMY0", 1024, 768, 0, 0, True), Monitor("DUMMY1", 1920, 1080, 1024, 0)]
    panel = ("DUMMY0", "top")

    def test_a_grown_clock_whose_monitor_goes(self):
        rig = self.rig
        clock = self.start()
        g = self.drag_title_to(clock, 1024 + 100, 100)
        height = 400
        rig.drag(clock.corner(), (g[0] + 4 * height + 2 - 5, g[1] + height + CHROME_HEIGHT - 5), steps=15)
        grown = lambda: abs(clock.face()[3] - height) <= 12 and clock.face()[2] == 4 * clock.face()[3]
        self.wait_on_screen(rig.wait_until, grown, "a 4:1 face about %d high" % height, 10,
                            seen=lambda: (self.geometry_of(clock), clock.face()))
        before = self.settled(clock)

        monitors.apply(rig, [self.layout[0]])
        area = usable(self.layout[0], "top")
        self.wait_on_screen(rig.wait_until, lambda: inside(self.geometry_of(clock), area),
                            "the window, %r on the monitor that went, back inside %r" % (before, area), 10,
                            seen=lambda: self.geometry_of(clock))
        after, face = self.settled(clock), clock.face()
        self.judge(face[2] == 4 * face[3] and after[2] >= area[2] - 8 and abs(centre(after)[1] - centre(area)[1]) <= 1,
                   "the window %r (face %r) from %r, not the widest 4:1 face %r holds, centred in it"
                   % (after, face, before, area), rig.screenshot())

        # Still resizable: its grip, on the screen now, takes it back to its first size.
        rig.drag(clock.corner(), (after[0] + 402 - 5, after[1] + 152 - 5), steps=15)
        small = lambda: abs(clock.face()[3] - 100) <= 12 and clock.face()[2] == 4 * clock.face()[3]
        self.wait_on_screen(rig.wait_until, small, "a 4:1 face about 100 high", 10,
                            seen=lambda: (self.geometry_of(clock), clock.face()))
        self.use_on(clock, area)


class ModeChanged(MonitorsCase):
    """The primary's mode made smaller with the clock near its far corner."""
    layout = [Monitor("DUMMY0", 1920, 1080, 0, 0, True)]

    def test_a_smaller_mode(self):
        clock = self.start()
        self.drag_title_to(clock, 1400, 800)
        smaller = Monitor("DUMMY0", 800, 600, 0, 0, True)
        monitors.apply(self.rig, [smaller])
        area = usable(smaller, "bottom")
        self.wait_on_screen(self.rig.wait_until, lambda: inside(self.geometry_of(clock), smaller.rect),
                            "the window back inside %r" % (smaller.rect,), 10, seen=lambda: self.geometry_of(clock))
        self.use_on(clock, area)


class SecondaryModeChanged(MonitorsCase):
    """The monitor the clock is on, right of the primary, made smaller with the
    clock near its far corner: the clock stays on it."""
    layout = [Monitor("DUMMY0", 1024, 768, 0, 0, True), Monitor("DUMMY1", 1920, 1080, 1024, 0)]

    def test_a_smaller_mode(self):
        clock = self.start()
        before = self.drag_title_to(clock, 1024 + 1920 - 402 - 100, 1080 - 152 - 100)
        smaller = Monitor("DUMMY1", 800, 600, 1024, 0)
        monitors.apply(self.rig, [self.layout[0], smaller])
        self.wait_on_screen(self.rig.wait_until, lambda: inside(self.geometry_of(clock), smaller.rect),
                            "the window, %r before, inside %r" % (before, smaller.rect), 10,
                            seen=lambda: self.geometry_of(clock))
        self.use_on(clock, smaller.rect)


class PrimarySwitched(MonitorsCase):
    """The primary made the other monitor while the clock runs."""
    layout = [Monitor("DUMMY0", 1024, 768, 0, 0, True), Monitor("DUMMY1", 1280, 1024, 1024, 0)]

    def test_the_other_monitor_made_primary(self):
        clock = self.start()
        self.settled(clock)
        switched = [Monitor("DUMMY0", 1024, 768, 0, 0), Monitor("DUMMY1", 1280, 1024, 1024, 0, True)]
        monitors.apply(self.rig, switched)
        self.rig.wait_until(lambda: monitors.outputs(self.rig)["DUMMY1"].primary, "DUMMY1 primary", 10)
        self.use_on(clock, switched[1].rect)


#==============================================================================
class Secondary(MonitorsCase):
    """Sizes and usable areas on a monitor that is not the primary."""
    layout = [Monitor("DUMMY0", 1920, 1080, 0, 0, True), Monitor("DUMMY1", 1280, 1024, 1920, 0)]

    def test_the_grip_is_bounded_by_the_secondary(self):
        rig = self.rig
        clock = self.start()
        self.drag_title_to(clock, 1920, 60)
        rig.drag(clock.corner(), (1920 + 1280 - 1, 1024 - 1), steps=15)
        self.settled(clock)
        self.judge(inside(self.geometry_of(clock), (1920, 0, 1280, 1024)),
                   "the window at %r after a grip drag to the screen's corner, not inside the secondary"
                   % (self.geometry_of(clock),), rig.screenshot())

    def test_the_primarys_panel_leaves_the_secondary_whole(self):
        rig = self.rig
        lower = [Monitor("DUMMY0", 1920, 1080, 0, 300, True), Monitor("DUMMY1", 1280, 1024, 1920, 0)]
        monitors.apply(rig, lower)
        self.session.put_panel("DUMMY0", "top")
        clock = self.start()
        self.drag_title_to(clock, 2100, 60)
        g = self.settled(clock)
        rig.drag(clock.corner(), (g[0] + 3 * 120, g[1] + 120 + CHROME_HEIGHT - 5))
        self.wait_on_screen(rig.wait_until, lambda: clock.face()[3] != g[3] - CHROME_HEIGHT, "a resize", 10,
                            seen=clock.face)
        after = self.settled(clock)
        self.judge(after[:2] == g[:2], "a corner drag on the secondary moved the window from %r to %r"
                   % (g[:2], after[:2]), rig.screenshot())


#==============================================================================
class MixedScale(MonitorsCase):
    """A 96 dpi primary left of a 192 dpi 4K monitor, where the framework
    scales each monitor by its own density (no desktop-wide factor: no
    XSETTINGS, dconf or GNOME schemas, the last through an empty XDG_DATA_DIRS)."""
    layout = [Monitor("DUMMY0", 1920, 1080, 0, 0, True, dpi=96), Monitor("DUMMY1", 3840, 2160, 1920, 0, dpi=192)]

    def start_scaled(self):
        empty = os.path.join(suite.settings.artefacts, "no-schemas")
        os.makedirs(empty, exist_ok=True)
        return self.start(env={"XDG_DATA_DIRS": empty, "GDK_SCALE": None})

    def test_opens_centred_on_the_primary(self):
        clock = self.start_scaled()
        self.assert_centred_in(clock, usable(self.layout[0], "bottom"))

    def test_keeps_its_size_crossing_monitors(self):
        clock = self.start_scaled()
        start = self.settled(clock)
        self.assertEqual(start[2:], (402, 152))
        for what, (x, y), size in (("onto the 192 dpi monitor", (2400, 200), (804, 304)),
                                   ("back onto the 96 dpi one", (300, 200), (402, 152))):
            with self.subTest(what):
                g = clock.geometry()
                grab = (g["x"] + 60, g["y"] + BORDER + TITLE_BAR // 2)
                self.rig.drag(grab, (x, y), steps=12)
                self.wait_on_screen(self.rig.wait_until, lambda: self.settled(clock)[2:] == size,
                                    "a window of %r device pixels" % (size,), 15, seen=lambda: self.geometry_of(clock))


if __name__ == "__main__":
    suite.main()
