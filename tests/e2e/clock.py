"""What a user's scripts know about the clock's window, on top of the rig.

The window is drawn by the framework itself (no native decorations): a
1-pixel border, a 26-pixel title bar with the close button at its right end,
the 24-pixel menu bar, then the clock face; the corner resizer sits in the
bottom-right 18 by 18 pixels. Positions below are screen coordinates.

``Clock`` wraps one running instance (``rig.App``) with its window id and
offers the few gestures the checks need: locating the face, reading its
outline and fill colours, opening a menu of the bar and picking an item by
mouse, pressing the close button, dragging the corner.
"""

import time

from rig import WaitTimeout, blend, close_to

BORDER = 1
TITLE_BAR = 26
MENU_BAR = 24
CHROME_HEIGHT = 2 * BORDER + TITLE_BAR + MENU_BAR

# The colours as the program defines them (ARGB without the alpha).
FORESTGREEN = (0x22, 0x8B, 0x22)
RED = (0xFF, 0x00, 0x00)
ROYALBLUE = (0x41, 0x69, 0xE1)
BLACK = (0x00, 0x00, 0x00)
WHITESMOKE = (0xF5, 0xF5, 0xF5)
WINDOW_BACKGROUND = (0x32, 0x3E, 0x44)

OPACITY = 0.8


def title_centres(columns, y):
    """Centres, at height `y`, of the runs in `columns` (the sorted x of a bar's text pixels).

    A blank inside a title is a few pixels; titles are further apart.
    """
    runs = []
    for x in columns:
        if runs and x - runs[-1][1] <= 10:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [((a + b) // 2, y) for a, b in runs]


class Clock:
    def __init__(self, rig, app):
        self.rig = rig
        self.app = app
        self.window = app.wait_for_window()

    def geometry(self):
        return self.rig.geometry(self.window)

    def face(self):
        """The face's (x, y, width, height) on screen, from the window's geometry."""
        g = self.geometry()
        return (g["x"] + BORDER, g["y"] + BORDER + TITLE_BAR + MENU_BAR,
                g["width"] - 2 * BORDER, g["height"] - CHROME_HEIGHT)

    def seen(self, colour):
        """The colour on screen of a pixel the window paints in `colour`."""
        return blend(colour, self.rig.screen_root, OPACITY) if self.rig.compositor else colour

    #==========================================================================
    def outline_point(self):
        """A point in the middle of the frame's left edge (the outline is h/15 thick)."""
        x, y, w, h = self.face()
        return x + max(1, h // 30), y + h // 2

    def fill_point(self):
        """A point inside the frame, left of where the time text is drawn."""
        x, y, w, h = self.face()
        return x + h // 15 + max(4, h // 10), y + h // 2

    def text_area(self):
        """The middle of the face where the digits are drawn: (x, y, width, height)."""
        x, y, w, h = self.face()
        return x + w // 8, y + h // 4, w - w // 4, h // 2 + h // 15

    def colours(self, shot):
        """(outline, fill) as read on `shot`."""
        return shot.pixel(*self.outline_point()), shot.pixel(*self.fill_point())

    def wait_for_colours(self, outline, fill, what, timeout=10):
        """Waits until outline and fill show `outline` and `fill` (program colours); returns the shot."""
        expected = (self.seen(outline), self.seen(fill))
        last = {}

        def matches():
            last["shot"] = self.rig.screenshot()
            seen = self.colours(last["shot"])
            last["seen"] = seen
            return all(close_to(s, e, 3) for s, e in zip(seen, expected)) and last["shot"]

        return self.rig.wait_until(matches, "%s: outline and fill %r" % (what, expected), timeout,
                                   seen=lambda: last.get("seen"))

    def text_pixels(self, shot):
        x, y, w, h = self.text_area()
        return shot.region(x, y, w, h)

    def wait_for_tick(self, after=None, timeout=10):
        """Waits until the digits differ from those on `after` (a shot; default: now); returns the new shot."""
        before = self.text_pixels(after or self.rig.screenshot())
        shot = {}

        def changed():
            shot["last"] = self.rig.screenshot()
            return self.text_pixels(shot["last"]) != before and shot["last"]

        return self.rig.wait_until(changed, "the time text to change", timeout, seen=lambda: "unchanged digits")

    #==========================================================================
    def menu_titles(self, shot):
        """Centres of the menu bar's titles, found as runs of light text pixels in the bar."""
        g = self.geometry()
        top = g["y"] + BORDER + TITLE_BAR
        columns = [x for x in range(g["x"] + BORDER, g["x"] + g["width"] - BORDER)
                   if any(max(shot.pixel(x, y)) > 150 for y in range(top + 4, top + MENU_BAR - 4))]
        return title_centres(columns, top + MENU_BAR // 2)

    def popup(self, timeout=10):
        """Waits for a visible popup menu of this instance; returns its geometry."""
        def find():
            ids = self.rig.run("xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid), check=False).split()
            for decimal in ids:
                window = hex(int(decimal))
                if window != self.window:
                    g = self.rig.geometry(window)
                    if g["override_redirect"] and g["map_state"] == "IsViewable":
                        return g
            return None
        return self.rig.wait_until(find, "a popup menu of pid %d" % self.app.pid, timeout)

    def open_menu(self, index):
        """Clicks the bar's title number `index` (0 is the application menu); returns the popup's geometry."""
        # A window just started may not have painted its bar yet.
        def enough_titles():
            titles = self.menu_titles(self.rig.screenshot())
            return titles if len(titles) > index else None

        try:
            titles = self.rig.wait_until(enough_titles, "menu bar titles to be drawn", 10)
        except WaitTimeout:
            titles = self.menu_titles(self.rig.last_screenshot)
            raise AssertionError("expected at least %d menu titles in the bar, found %d" % (index + 1, len(titles)))
        # A click that lands while the instance is still busy (a slow, instrumented
        # build on a loaded machine) can go unanswered; only then is it repeated.
        for attempt in range(3):
            self.rig.click(*titles[index])
            try:
                popup = self.popup(timeout=5)
                break
            except WaitTimeout:
                if attempt == 2:
                    raise
        # The framework takes a button release on an item as a pick only once
        # its menu has been up for a quarter of a second.
        shown = time.monotonic()
        return popup, shown

    def pick(self, index, item, items=3):
        """Opens menu `index` and clicks item number `item` (0-based) of its `items` by mouse."""
        popup, shown = self.open_menu(index)
        x = popup["x"] + popup["width"] // 2
        y = popup["y"] + round(popup["height"] * (2 * item + 1) / (2 * items))
        self.rig.move(x - 5, y)
        self.rig.move(x, y)
        while time.monotonic() < shown + self.rig.scaled(0.4):
            time.sleep(0.05)
        self.rig.move(x + 1, y)
        self.rig.input("mousedown", "1")
        self.rig.input("mouseup", "1")

    def close_button(self):
        g = self.geometry()
        button = int(TITLE_BAR * 1.2)
        return g["x"] + g["width"] - BORDER - button // 2, g["y"] + BORDER + TITLE_BAR // 2

    def corner(self):
        g = self.geometry()
        return g["x"] + g["width"] - 5, g["y"] + g["height"] - 5
