"""The clock's menus in each desktop's global menu bar, used by mouse as a user would.

Usage: test_globalmenu.py --app PATH [--artefacts DIR] [--timeout-scale N] [unittest arguments, e.g. Xfce]

One test class per panel of panels.py (its name is the CTest group), each
with its own Xvfb, private session bus and panel; every test starts its own
instance of the clock. The checks: the menus show in the panel and not in
the window (a window of title bar and face, 402x128); each of the six
colours picked in the panel logs and paints, with one activation and one
deactivation per use and none for the panel's preload (with TALVORIN_DEBUG
on, whose lines go to standard error, the log alone to standard output); the one application
menu's Quit ends the clock with status 0 and its Hide (where the applet
draws an application menu of its own, which has none: the close button)
minimises it; F10 and a tap of Alt open the first menu, in the panel where
it acts on the clock's request, under the clock's title bar where not, and
the keys move along the menus and pick; the panel going away brings the
window's own bar back, and its return takes the menus back.

Artefacts, in the --artefacts folder: the panel's logs, a screenshot of the
panel with the clock's "Time Colour" menu open, one of the first menu opened
by each key, and the screenshot each failing check judged.
"""

import collections
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "e2e")]

import suite  # noqa: E402
from clock import (BLACK, BORDER, FORESTGREEN, MENU_BAR, RED, ROYALBLUE, TITLE_BAR,  # noqa: E402
                   WHITESMOKE, WINDOW_BACKGROUND, Clock, title_centres)
from panels import PANELS  # noqa: E402
from rig import WaitTimeout, close_to  # noqa: E402
from suite import ClockTestCase, settings  # noqa: E402

WITH_GLOBAL_MENU = (402, 128)
WITH_OWN_BAR = (402, 128 + MENU_BAR)

# (menu title index among the clock's own menus, item, ID, outline, fill): the
# six picks; the face's colours after each.
PICKS = [
    (0, 1, 2, RED, BLACK),
    (0, 2, 3, ROYALBLUE, BLACK),
    (0, 0, 1, FORESTGREEN, BLACK),
    (1, 1, 2, FORESTGREEN, WHITESMOKE),
    (1, 2, 3, FORESTGREEN, None),  # "Grey" is transparent black: the window's background shows
    (1, 0, 1, FORESTGREEN, BLACK),
]


class GlobalClock(Clock):
    """The clock whose window may have no bar: the face is found from the window's 4:1 shape."""

    def bar_height(self):
        g = self.geometry()
        face_height = (g["width"] - 2 * BORDER) // 4
        return g["height"] - 2 * BORDER - TITLE_BAR - face_height

    def face(self):
        g = self.geometry()
        bar = self.bar_height()
        return (g["x"] + BORDER, g["y"] + BORDER + TITLE_BAR + bar,
                g["width"] - 2 * BORDER, g["height"] - 2 * BORDER - TITLE_BAR - bar)


#==============================================================================
class PanelCase(ClockTestCase):
    """The checks; a subclass per panel sets SESSION (a panels.Panel class)."""

    SESSION = None

    @classmethod
    def setUpClass(cls):
        cls.session = cls.SESSION(settings.artefacts)
        cls.desktop = {"session": cls.session, "compositor": False}
        super().setUpClass()

    def waiting(self, probe, what, timeout=10, seen=None):
        return self.wait_on_screen(self.rig.wait_until, probe, what, timeout, seen=seen)

    def start(self, env=None):
        # The panel shows the menus of the window it last knew until that one
        # has gone (then its own: "Desktop", "Files"...): three titles seen
        # before this clock's would be the last clock's.
        self.waiting(lambda: len(self.panel_titles(self.rig.screenshot())) != 3,
                     "the panel to let go of the last clock's menus", 20)
        clock = GlobalClock(self.rig, self.launch(env=env))
        self.painted(clock)
        # The panels show the active window's menus; where a window manager
        # gives a new window no focus, the user's first act is to bring it forward.
        self.rig.run("wmctrl", "-i", "-a", clock.window, check=False)
        return clock

    def size(self, clock):
        g = clock.geometry()
        return g["width"], g["height"]

    def wait_for_size(self, clock, size, what):
        self.waiting(lambda: self.size(clock) == size, "%s: the window at %dx%d" % ((what,) + size), 20,
                     seen=lambda: self.size(clock))

    #==========================================================================
    # The panel, read from the screen.
    def panel_titles(self, shot):
        """Centres of the titles in the panel's strip: runs of pixels unlike its background."""
        top, height = self.session.band
        width = self.rig.size[0]
        # The strip's commonest colour: a pixel at a fixed place can be an
        # icon's (Budgie draws a missing icon's stand-in at its right end where
        # no icon theme is installed).
        background = collections.Counter(shot.pixel(x, top + height // 2)
                                         for x in range(self.session.left, width - self.session.right)).most_common(1)[0][0]
        columns = [x for x in range(self.session.left, width - self.session.right) if any(not close_to(shot.pixel(x, y), background, 40)
                                                  for y in range(top + 6, top + height - 6))]
        return title_centres(columns, top + height // 2)

    def wait_for_titles(self, count):
        last = {}

        def enough():
            last["titles"] = self.panel_titles(self.rig.screenshot())
            return len(last["titles"]) == count and last["titles"]
        return self.waiting(enough, "%d titles in the panel" % count, 20, seen=lambda: last.get("titles"))

    def own_titles(self):
        """The panel's titles for the clock's menus: its application menu, then Time Colour and Back Colour.

        Where the applet draws an application menu of its own, that one stands
        for the clock's (which the clock then leaves out). Returned once they
        have stayed put for a moment: the applet lays its bar out again as it
        reads the menus.
        """
        titles = self.wait_for_titles(3)
        time.sleep(0.5)
        return self.wait_for_titles(3) if self.panel_titles(self.rig.screenshot()) != titles else titles

    def popups(self):
        """Geometries of the viewable override-redirect windows (menus) on the screen."""
        for attempt in range(5):
            tree = self.rig.run("xwininfo", "-root", "-children", check=attempt == 4)
            if "children" in tree:
                break
        found = []
        for window in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M):
            try:
                g = self.rig.geometry(window)
            except (RuntimeError, AttributeError):
                continue  # gone meanwhile
            if g["override_redirect"] and g["map_state"] == "IsViewable" and g["width"] > 20 and g["height"] > 20:
                found.append(g)
        return found

    def open_panel_menu(self, title):
        """Clicks a panel title; returns the geometry of the menu that opened under it."""
        for attempt in range(3):
            self.rig.click(*title)
            try:
                return self.rig.wait_until(lambda: next((g for g in self.popups()
                                                         if g["x"] <= title[0] < g["x"] + g["width"] + 40), None),
                                           "a menu under the panel title at %r" % (title,), 5)
            except WaitTimeout:
                if attempt == 2:
                    raise
                self.rig.key("Escape")

    def pick_in_panel(self, title, item, items):
        menu = self.open_panel_menu(title)
        x = menu["x"] + menu["width"] // 2
        y = menu["y"] + round(menu["height"] * (2 * item + 1) / (2 * items))
        # As a hand does: into the menu, onto the item, a moment, a click.
        self.rig.move(x - 5, y)
        self.rig.move(x, y)
        time.sleep(0.3)
        self.rig.input("click", "1")
        self.waiting(lambda: not self.popups(), "the panel's menu to close after the pick", 10)

    def assert_no_own_bar(self, clock, shot):
        """The band under the title bar is the face's outline, not a menu bar."""
        g = clock.geometry()
        point = (g["x"] + g["width"] // 2, g["y"] + BORDER + TITLE_BAR + 5)
        self.judge(close_to(shot.pixel(*point), FORESTGREEN, 12),
                   "under the title bar at %r: expected the face's outline, saw %r" % (point, shot.pixel(*point)), shot)

    #==========================================================================
    def test_menus_show_in_the_panel_and_not_in_the_window(self):
        clock = self.start()
        self.wait_for_size(clock, WITH_GLOBAL_MENU, "with the menus in the panel")
        shot = self.rig.screenshot()
        self.assert_no_own_bar(clock, shot)
        x, y, w, h = clock.face()
        self.assertEqual((w, h), (400, 100), "the face's size")

        # Centred in the work area the panel leaves, as before.
        area = self.rig.work_area()
        if area:
            g = clock.geometry()
            centre = (g["x"] + g["width"] // 2, g["y"] + g["height"] // 2)
            expected = (area[0] + area[2] // 2, area[1] + area[3] // 2)
            self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(centre, expected)),
                            "window centre %r, work area %r centre %r" % (centre, area, expected))

        titles = self.own_titles()
        menu = self.open_panel_menu(titles[1])
        time.sleep(0.5)
        self.keep(self.rig.screenshot(), "-time-colour-open")
        self.assertGreaterEqual(menu["height"], 3 * 15, "a menu of three items under Time Colour: %r" % menu)
        self.rig.key("Escape")
        self.waiting(lambda: not self.popups(), "the panel's menu to close on Escape", 10)

    def test_each_colour_picked_in_the_panel_logs_and_paints(self):
        # With the debug channels on, which must leave the log alone.
        clock = self.start(env={"TALVORIN_DEBUG": "menus,bus"})
        self.wait_for_size(clock, WITH_GLOBAL_MENU, "with the menus in the panel")
        titles = self.own_titles()
        # The panel has read the layout and "preloaded" every menu by now.
        time.sleep(1)
        self.assertEqual([line for line in clock.app.lines if line.startswith("Menu bar")], [],
                         "activation lines before any use: the panel's preload is none")
        for menu, item, item_id, outline, fill in PICKS:
            start = len(clock.app.lines)
            self.pick_in_panel(titles[1 + menu], item, 3)
            self.wait_on_screen(clock.app.wait_for_line, "Menu item with ID %d selected" % item_id, start)
            self.wait_on_screen(clock.wait_for_colours, outline, fill if fill is not None else WINDOW_BACKGROUND,
                                "after picking ID %d of menu %d" % (item_id, menu))
        self.waiting(lambda: clock.app.lines.count("Menu bar deactivated") == len(PICKS),
                     "one deactivation per use", 10, seen=lambda: clock.app.lines)
        time.sleep(0.5)
        uses = [line for line in clock.app.lines if line.startswith("Menu bar")]
        self.assertEqual(uses, ["Menu bar activated", "Menu bar deactivated"] * len(PICKS),
                         "one activation and one deactivation per use")
        self.assertEqual([line for line in clock.app.lines if not re.fullmatch(r"Menu (bar (de)?activated|item with ID \d selected)", line)], [],
                         "standard output is the log alone")
        self.assertTrue(any(re.fullmatch(r"talvorin\[menus\]: window \d+ registered", line) for line in clock.app.stderr_lines),
                        "the debug channel on standard error: %r" % clock.app.stderr_lines)

    def test_quit_from_the_application_menu_ends_the_clock(self):
        clock = self.start()
        self.wait_for_size(clock, WITH_GLOBAL_MENU, "with the menus in the panel")
        titles = self.own_titles()
        # The applet's own menu: "New", "Quit"; the clock's: "Hide", "Quit".
        self.pick_in_panel(titles[0], 1, 2)
        self.assertEqual(self.wait_on_screen(clock.app.wait_exit), 0, "the exit status after Quit")

    def test_hide_minimises_the_clock(self):
        clock = self.start()
        self.wait_for_size(clock, WITH_GLOBAL_MENU, "with the menus in the panel")
        titles = self.own_titles()
        if self.session.draws_application_menu:
            # The applet's application menu has no Hide: the close button is
            # the way there (docs/desktops.md).
            self.rig.click(*clock.close_button())
        else:
            self.pick_in_panel(titles[0], 0, 2)
        self.waiting(lambda: self.rig.property(clock.window, "WM_STATE") in ("Iconic", "Withdrawn"),
                     "the window to be minimised", 10, seen=lambda: self.rig.property(clock.window, "WM_STATE"))
        self.assertTrue(clock.app.running(), "the clock runs on, hidden")

    def test_keys_open_the_first_menu_while_the_panel_has_them(self):
        # F10 and a tap of Alt in the clock's window ask the panel to open the
        # window's first menu (ItemActivationRequested). A panel that does not
        # act on it (no "opened" from it) leaves it to the clock, which opens
        # the menu as a popup under its title bar, headed by the menu's title.
        clock = self.start()
        self.wait_for_size(clock, WITH_GLOBAL_MENU, "with the menus in the panel")
        titles = self.own_titles()
        g = clock.geometry()
        top, height = self.session.band
        in_panel = self.session.opens_menu_on_request
        first = titles[1] if self.session.draws_application_menu else titles[0]

        def opened_menu():
            for p in self.popups():
                if in_panel and abs(p["y"] - (top + height)) <= 8 and p["x"] - 40 <= first[0] < p["x"] + p["width"]:
                    return p
                if not in_panel and abs(p["x"] - g["x"]) <= 8 and abs(p["y"] - (g["y"] + BORDER + TITLE_BAR)) <= 8:
                    return p
            return None

        where = "under the panel's first title" if in_panel else "under the clock's title bar"
        self.rig.click(g["x"] + g["width"] // 2, g["y"] + g["height"] // 2)
        for entry in ("F10", "alt"):
            with self.subTest(key=entry):
                mark = len(clock.app.lines)
                self.rig.key(entry)
                self.wait_on_screen(clock.app.wait_for_line, "Menu bar activated", mark)
                self.waiting(opened_menu, "the first menu " + where, 10, seen=self.popups)
                time.sleep(0.3)
                self.keep(self.rig.screenshot(), "-%s-first-menu" % entry)
                self.rig.key("Escape")
                self.wait_on_screen(clock.app.wait_for_line, "Menu bar deactivated", mark)
                self.waiting(lambda: not self.popups(), "the menu to close on Escape", 10)
                self.assertEqual(clock.app.lines[mark:], ["Menu bar activated", "Menu bar deactivated"])

        # Along the menus by keys, as along a bar, in one use of them: from the
        # application menu Right to Time Colour (in a panel that draws its own
        # application menu the first of the window's is Time Colour already);
        # Down twice and Return pick Red.
        mark = len(clock.app.lines)
        self.rig.key("F10")
        self.wait_on_screen(clock.app.wait_for_line, "Menu bar activated", mark)
        self.waiting(opened_menu, "the first menu " + where, 10, seen=self.popups)
        moves = ("Down", "Down", "Return") if in_panel and self.session.draws_application_menu else ("Right", "Down", "Down", "Return")
        self.rig.key(*moves)
        self.wait_on_screen(clock.app.wait_for_line, "Menu item with ID 2 selected", mark)
        self.wait_on_screen(clock.wait_for_colours, RED, BLACK, "after picking Red by keys")
        self.waiting(lambda: "Menu bar deactivated" in clock.app.lines[mark:], "the use of the menus to end", 10,
                     seen=lambda: clock.app.lines[mark:])
        self.assertEqual(sorted(clock.app.lines[mark:]),
                         sorted(["Menu bar activated", "Menu bar deactivated", "Menu item with ID 2 selected"]))

    def test_the_panel_going_and_coming_back_moves_the_menus(self):
        clock = self.start()
        self.wait_for_size(clock, WITH_GLOBAL_MENU, "with the menus in the panel")
        self.session.stop_panel()
        self.wait_for_size(clock, WITH_OWN_BAR, "with the panel gone")
        x, y, w, h = clock.face()
        self.assertEqual((w, h), (400, 100), "the face's size with the window's own bar back")
        self.waiting(lambda: len(clock.menu_titles(self.rig.screenshot())) == 3, "three titles in the window's own bar",
                     10, seen=lambda: clock.menu_titles(self.rig.last_screenshot))

        self.session.start_panel()
        self.wait_for_size(clock, WITH_GLOBAL_MENU, "with the panel back")
        self.assert_no_own_bar(clock, self.rig.screenshot())
        self.own_titles()


def _cases():
    for panel in PANELS:
        yield type(panel.__name__, (PanelCase,), {"SESSION": panel, "__doc__": panel.title})


for _case in _cases():
    globals()[_case.__name__] = _case
del PanelCase, _case


if __name__ == "__main__":
    suite.main()
