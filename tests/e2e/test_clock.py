"""The real talvorin executable, driven from outside as a user and their desktop would.

Usage: test_clock.py --app PATH [--artefacts DIR] [--timeout-scale N] [unittest arguments, e.g. a class name]
(the command line of suite.py). Each test class gets its own private X desktop
(see rig.py); each test starts its own instances of the program. A check that
judges pixels keeps the screenshot it judged under the artefacts folder when
it fails.
"""

import os
import time
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import suite  # noqa: E402
from rig import WaitTimeout  # noqa: E402
from clock import (BLACK, BORDER, CHROME_HEIGHT, FORESTGREEN, RED, ROYALBLUE, TITLE_BAR, WHITESMOKE,  # noqa: E402
                   WINDOW_BACKGROUND, close_to)

NAME = "TALVORIN "


def distance_to_segment(p, a, b):
    """How far colour `p` lies from the colours between `a` and `b` (RGB)."""
    ab = [y - x for x, y in zip(a, b)]
    length = sum(c * c for c in ab)
    t = 0 if length == 0 else max(0.0, min(1.0, sum((q - x) * c for q, x, c in zip(p, a, ab)) / length))
    return sum((q - (x + t * c)) ** 2 for q, x, c in zip(p, a, ab)) ** 0.5


def distance_to_mixes(p, a, b, c):
    """How far colour `p` lies from every mix of `a`, `b` and `c` (the triangle between them)."""
    u, v, w = ([y - x for x, y in zip(a, q)] for q in (b, c, p))
    dot = lambda m, n: sum(i * j for i, j in zip(m, n))
    uu, uv, vv, wu, wv = dot(u, u), dot(u, v), dot(v, v), dot(w, u), dot(w, v)
    det = uu * vv - uv * uv
    if det:
        s, t = (vv * wu - uv * wv) / det, (uu * wv - uv * wu) / det
        if s >= 0 and t >= 0 and s + t <= 1:
            return sum((wi - s * ui - t * vi) ** 2 for wi, ui, vi in zip(w, u, v)) ** 0.5
    return min(distance_to_segment(p, a, b), distance_to_segment(p, b, c), distance_to_segment(p, a, c))


class WindowTestCase(suite.ClockTestCase):
    """What several groups check of a window: its facts at start and where its outline reaches."""

    def assert_window_facts(self, clock):
        """The facts every instance's window shows at start, whatever it was started with."""
        rig, window = self.rig, clock.window
        shot = self.painted(clock)
        self.assertEqual(clock.app.windows(), [window], "exactly one managed top-level window per instance")
        for prop, expected in [("WM_NAME", NAME), ("_NET_WM_NAME", NAME),
                               ("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"),
                               ("_NET_WM_WINDOW_OPACITY", str(0xCCCCCCCC))]:
            self.assertEqual(rig.property(window, prop), expected, prop)
        self.assertIn("_NET_WM_STATE_ABOVE", (rig.property(window, "_NET_WM_STATE") or "").split(", "))

        g = clock.geometry()
        self.assertEqual((g["width"] - 2, g["height"] - CHROME_HEIGHT), (400, 100), "face size from the window's")
        for axis, size, screen in (("x", "width", rig.size[0]), ("y", "height", rig.size[1])):
            self.assertLessEqual(abs(g[axis] - (screen - g[size]) / 2), 2, "centred on the screen along " + axis)

        x, y, w, h = clock.face()
        self.judge(self.frame_fits(clock, shot), "outline reaches the face's edges %r; found %r"
                   % ((x, y, x + w - 1, y + h - 1), self.outline_extent(clock, shot)), shot)
        titles = clock.menu_titles(shot)
        self.judge(len(titles) == 3, "three menu titles in the bar under the title bar; found %r" % titles, shot)
        return shot

    def frame_fits(self, clock, shot):
        """Whether the outline reaches the face's edges, give or take the antialiased last pixel."""
        x, y, w, h = clock.face()
        extent = self.outline_extent(clock, shot)
        return extent is not None and all(abs(a - b) <= 1 for a, b in zip(extent, (x, y, x + w - 1, y + h - 1)))

    def outline_extent(self, clock, shot):
        """(left, top, right, bottom) of the time-coloured pixels through the face's middle lines."""
        x, y, w, h = clock.face()
        green = clock.seen(FORESTGREEN)
        row = [c for c in range(x - 3, x + w + 3) if close_to(shot.pixel(c, y + h // 2), green, 12)]
        column = [r for r in range(y - 3, y + h + 3) if close_to(shot.pixel(x + w // 2, r), green, 12)]
        if not row or not column:
            return None
        return row[0], column[0], row[-1], column[-1]


#==============================================================================
class StartTest(WindowTestCase):
    def test_window_at_start(self):
        clock = self.start()
        self.assert_window_facts(clock)


class OpacityTest(WindowTestCase):
    def test_black_fill_is_blended_over_the_root(self):
        clock = self.start()
        shot = self.painted(clock)
        expected = tuple(round(0.2 * c) for c in self.rig.screen_root)
        seen = shot.pixel(*clock.fill_point())
        self.judge(close_to(seen, expected, 3), "fill pixel 0.8 black over 0.2 root %r: expected %r, saw %r"
                   % (self.rig.screen_root, expected, seen), shot)


class OpacityWithoutCompositorTest(WindowTestCase):
    desktop = {"compositor": False}

    def test_black_fill_is_pure_black(self):
        clock = self.start()
        shot = self.painted(clock)
        seen = shot.pixel(*clock.fill_point())
        self.judge(seen == BLACK, "fill pixel without compositor: expected pure black, saw %r" % (seen,), shot)


class TickingTest(WindowTestCase):
    def test_digits_change_every_second_in_the_starting_colours(self):
        clock = self.start()
        shot = self.painted(clock)
        outline, fill = clock.colours(shot)
        self.judge(close_to(outline, clock.seen(FORESTGREEN), 3) and close_to(fill, clock.seen(BLACK), 3),
                   "forestgreen outline on black at start; saw %r on %r" % (outline, fill), shot)
        green = clock.seen(FORESTGREEN)
        text = shot.count(*clock.text_area(), lambda pixel: close_to(pixel, green, 12))
        self.judge(text > 500, "time text drawn in forestgreen; %d such pixels" % text, shot)
        # Two changes in a row: the face keeps ticking, not just repainting once.
        shot = self.wait_on_screen(clock.wait_for_tick, shot)
        shot = self.wait_on_screen(clock.wait_for_tick, shot)
        # And on, once nobody has touched the window for a while and it idles.
        time.sleep(2.5)
        shot = self.wait_on_screen(clock.wait_for_tick, self.rig.screenshot())
        self.wait_on_screen(clock.wait_for_tick, shot)


class ResizeTest(WindowTestCase):
    def test_corner_drag_keeps_four_to_one(self):
        clock = self.start()
        self.painted(clock)
        for height in (150, 170, 80):
            with self.subTest(face_height=height):
                g = clock.geometry()
                # Aim at a width that is not four times the height: the face must correct it.
                target = (g["x"] + 3 * height, g["y"] + height + CHROME_HEIGHT - 5)
                # On a loaded machine a drag's last step can be lost on its way
                # to the window (the face then settles one step short, at four
                # to one still): the drag is finished from where it stopped.
                for _ in range(3):
                    self.rig.drag(clock.corner(), target)
                    try:
                        self.rig.wait_until(lambda: clock.face()[3] == height, "a face %d high" % height, 3)
                        break
                    except WaitTimeout:
                        continue
                self.wait_on_screen(self.rig.wait_until,
                                    lambda: clock.face()[3] == height and clock.face()[2] == 4 * height,
                                    "a %dx%d face" % (4 * height, height), 10, seen=clock.face)
                x, y, w, h = clock.face()
                edges = (x, y, x + w - 1, y + h - 1)
                self.wait_on_screen(self.rig.wait_until,
                                    lambda: self.frame_fits(clock, self.rig.screenshot()),
                                    "the frame drawn at %r" % (edges,), 10,
                                    seen=lambda: self.outline_extent(clock, self.rig.last_screenshot))


class GrowTest(WindowTestCase):
    # What the window paints below its menu bar: its background, the face's
    # fill and outline, and the corner grip's two greys.
    PALETTE = [WINDOW_BACKGROUND, BLACK, FORESTGREEN, (0xD3, 0xD3, 0xD3), (0xA9, 0xA9, 0xA9)]

    def foreign(self, clock, pixel):
        """Whether `pixel` is no mix of the window's own colours as they reach the screen
        (antialiased edges mix two of them, the grip's lines over the face three)."""
        known = self.__dict__.setdefault("judged", {})
        if pixel not in known:
            seen = [clock.seen(c) for c in self.PALETTE]
            known[pixel] = (all(distance_to_segment(pixel, a, b) > 12 for i, a in enumerate(seen) for b in seen[i:])
                            and all(distance_to_mixes(pixel, a, b, c) > 12 for i, a in enumerate(seen)
                                    for j, b in enumerate(seen[i + 1:], i + 1) for c in seen[j + 1:]))
        return known[pixel]

    def burst(self, clock, gestures):
        """Screenshots taken back to back while `gestures` run; each with the window's rectangle
        at both ends of it (a rectangle that only grows or only shrinks covers the smaller then)."""
        shots, done = [], threading.Event()

        def take():
            while not done.is_set():
                before = clock.geometry()
                shot = self.rig.screenshot()
                shots.append((before, shot, clock.geometry()))
        taker = threading.Thread(target=take)
        taker.start()
        try:
            gestures()
        finally:
            done.set()
            taker.join()
        return shots

    def foreign_pixels(self, clock, shot, before, after):
        """The pixels below the menu bar, inside the window all the while, that are not the window's."""
        left = max(before["x"], after["x"]) + BORDER
        top = max(before["y"], after["y"]) + CHROME_HEIGHT - BORDER
        right = min(before["x"] + before["width"], after["x"] + after["width"]) - BORDER
        bottom = min(before["y"] + before["height"], after["y"] + after["height"]) - BORDER
        return [(x, y) for y in range(top, bottom) for x in range(left, right)
                if self.foreign(clock, shot.pixel(x, y))]

    def test_corner_drag_out_and_in_shows_only_the_windows_colours(self):
        clock = self.start()
        self.painted(clock)
        g = clock.geometry()

        def out_and_in():
            # Out as far as the screen allows, the window opening in its middle, then in.
            for height in (160, 80):
                self.rig.drag(clock.corner(), (g["x"] + 4 * height, g["y"] + height + CHROME_HEIGHT - 5), steps=25)
        shots = self.burst(clock, out_and_in)
        worst = max(((len(self.foreign_pixels(clock, shot, before, after)), shot) for before, shot, after in shots),
                    key=lambda counted: counted[0])
        sys.stderr.write("\n  %d screenshots during the drags; at most %d foreign pixels in one\n"
                         % (len(shots), worst[0]))
        self.assertGreater(len(shots), 5, "screenshots taken during the drags")
        # The burst saw both ways: the window came back in.
        self.wait_on_screen(self.rig.wait_until, lambda: abs(clock.face()[3] - 80) <= 12, "a face about 80 high", 10,
                            seen=clock.face)
        self.judge(worst[0] == 0, "%d pixels in one frame of a corner drag are none of the window's colours"
                   % worst[0], worst[1])


class ColourMenuTest(WindowTestCase):
    # (menu, item, name, logged ID, outline afterwards, fill afterwards); each pick
    # builds on the one before, so the table also shows that the other colour stays.
    PICKS = [
        (1, 1, "Red", 2, RED, BLACK),
        (1, 2, "Blue", 3, ROYALBLUE, BLACK),
        (2, 1, "White", 2, ROYALBLUE, WHITESMOKE),
        (2, 2, "Grey", 3, ROYALBLUE, WINDOW_BACKGROUND),
        (2, 0, "Black", 1, ROYALBLUE, BLACK),
        (1, 0, "Green", 1, FORESTGREEN, BLACK),
    ]

    def test_picks_by_mouse(self):
        clock = self.start()
        self.painted(clock)
        for menu, item, name, item_id, outline, fill in self.PICKS:
            with self.subTest(item=name):
                mark = len(clock.app.lines)
                clock.pick(menu, item)
                for line in ("Menu bar activated", "Menu bar deactivated", "Menu item with ID %d selected" % item_id):
                    clock.app.wait_for_line(line, start=mark)
                lines = clock.app.lines[mark:]
                self.assertEqual(lines[0], "Menu bar activated", lines)
                self.assertEqual(sorted(lines[1:]),
                                 sorted(["Menu bar deactivated", "Menu item with ID %d selected" % item_id]), lines)
                self.wait_on_screen(clock.wait_for_colours, outline, fill, "after picking " + name)

    def test_opening_and_leaving_a_menu_changes_nothing(self):
        clock = self.start()
        shot = self.painted(clock)
        mark = len(clock.app.lines)
        clock.open_menu(1)
        clock.app.wait_for_line("Menu bar activated", start=mark)
        # Clicking the face, outside the menu, dismisses it.
        x, y, w, h = clock.face()
        self.rig.click(x + w // 2, y + h - 10)
        clock.app.wait_for_line("Menu bar deactivated", start=mark)
        # Two ticks later the face is still in its starting colours and nothing was picked.
        shot = self.wait_on_screen(clock.wait_for_tick, shot)
        shot = self.wait_on_screen(clock.wait_for_tick, shot)
        outline, fill = clock.colours(shot)
        self.judge(close_to(outline, clock.seen(FORESTGREEN), 3) and close_to(fill, clock.seen(BLACK), 3),
                   "colours unchanged after leaving the menu; saw %r on %r" % (outline, fill), shot)
        self.assertEqual(clock.app.lines[mark:], ["Menu bar activated", "Menu bar deactivated"])


class KeyboardMenuTest(WindowTestCase):
    # Where the user last clicked before reaching for the keyboard: nowhere in
    # the window (nothing has focus), the face, the title bar.
    def last_click(self, clock, where):
        g = clock.geometry()
        x, y, w, h = clock.face()
        if where == "face":
            self.rig.click(x + w // 2, y + h - 10)
        elif where == "title bar":
            self.rig.click(g["x"] + 40, g["y"] + BORDER + TITLE_BAR // 2)
        # Off where the menus open, which would otherwise take the pointer's
        # item. Not --sync: xdotool then waits for a motion that a pointer
        # already there never makes.
        self.rig.input("mousemove", str(x + w // 2 + 20), str(y + h - 10))

    def test_f10_and_a_tap_of_alt_open_the_first_menu_and_escape_leaves_it(self):
        clock = self.start()
        self.painted(clock)
        for where in ("nothing", "face", "title bar"):
            for entry in ("F10", "alt"):
                with self.subTest(focus=where, key=entry):
                    self.last_click(clock, where)
                    mark = len(clock.app.lines)
                    self.rig.key(entry)
                    clock.app.wait_for_line("Menu bar activated", start=mark)
                    popup = clock.popup()
                    self.assertLessEqual(abs(popup["x"] - clock.geometry()["x"]), 4,
                                         "the first menu opens under the bar's first title")
                    self.rig.key("Escape")
                    clock.app.wait_for_line("Menu bar deactivated", start=mark)
                    self.assertEqual(clock.app.lines[mark:], ["Menu bar activated", "Menu bar deactivated"])

    def test_arrows_and_return_pick_as_the_mouse_does(self):
        clock = self.start()
        self.painted(clock)
        # (how, keys after the entry, logged ID, outline, fill): Right steps
        # along the bar, Down along the items from none.
        picks = [("F10", ["Right", "Down", "Down", "Return"], 2, RED, BLACK),
                 ("alt", ["Right", "Right", "Down", "Down", "Return"], 2, RED, WHITESMOKE),
                 ("F10", ["Left", "Down", "Return"], 1, RED, BLACK)]
        for entry, keys, item_id, outline, fill in picks:
            with self.subTest(keys=[entry] + keys):
                self.last_click(clock, "face")
                mark = len(clock.app.lines)
                self.rig.key(entry)
                clock.app.wait_for_line("Menu bar activated", start=mark)
                clock.popup()
                self.rig.key(*keys)
                for line in ("Menu bar deactivated", "Menu item with ID %d selected" % item_id):
                    clock.app.wait_for_line(line, start=mark)
                lines = clock.app.lines[mark:]
                self.assertEqual(lines[0], "Menu bar activated", lines)
                self.assertEqual(sorted(lines[1:]),
                                 sorted(["Menu bar deactivated", "Menu item with ID %d selected" % item_id]), lines)
                self.wait_on_screen(clock.wait_for_colours, outline, fill, "after picking by keys %r" % keys)

    def no_popup(self, clock, what):
        def gone():
            try:
                clock.popup(timeout=0)
                return False
            except WaitTimeout:
                return True
        self.wait_on_screen(self.rig.wait_until, gone, what, 10)

    def test_f10_or_a_second_tap_of_alt_closes_an_open_menu(self):
        clock = self.start()
        self.painted(clock)
        for opener in ("F10", "alt", "a click"):
            for closer in ("F10", "alt"):
                with self.subTest(opened_by=opener, closed_by=closer):
                    # Whatever a failed case before left open.
                    self.rig.key("Escape")
                    self.no_popup(clock, "no menu left open")
                    if opener == "a click":
                        mark = len(clock.app.lines)
                        clock.open_menu(1)
                    else:
                        self.last_click(clock, "face")
                        mark = len(clock.app.lines)
                        self.rig.key(opener)
                        clock.popup()
                    clock.app.wait_for_line("Menu bar activated", start=mark)
                    self.rig.key(closer)
                    clock.app.wait_for_line("Menu bar deactivated", start=mark)
                    self.no_popup(clock, "the menu opened by %s to close on %s" % (opener, closer))
                    self.assertEqual(clock.app.lines[mark:], ["Menu bar activated", "Menu bar deactivated"])

    def test_a_window_managers_alt_drag_opens_no_menu(self):
        # openbox moves a window by Alt and a drag, keeping the button and the
        # motion to itself: the clock sees Alt go down and, later, up.
        clock = self.start()
        self.painted(clock)
        self.last_click(clock, "face")
        before = clock.geometry()
        x, y, w, h = clock.face()
        mark = len(clock.app.lines)
        self.rig.input("keydown", "alt")
        self.rig.move(x + w // 2, y + h // 2)
        self.rig.input("mousedown", "1")
        for step in range(1, 6):
            self.rig.move(x + w // 2 + 12 * step, y + h // 2 + 8 * step)
        self.rig.input("mouseup", "1")
        self.rig.input("keyup", "alt")
        moved = lambda: (clock.geometry()["x"] - before["x"], clock.geometry()["y"] - before["y"])
        self.wait_on_screen(self.rig.wait_until, lambda: moved() == (60, 40), "openbox to move the window by (60, 40)",
                            10, seen=moved)
        # Had the release opened a menu, F10 would close it and show none.
        self.rig.key("F10")
        clock.app.wait_for_line("Menu bar activated", start=mark)
        clock.popup()
        self.rig.key("Escape")
        clock.app.wait_for_line("Menu bar deactivated", start=mark)
        self.assertEqual(clock.app.lines[mark:], ["Menu bar activated", "Menu bar deactivated"])

    def test_alt_held_for_another_key_opens_nothing(self):
        clock = self.start()
        self.painted(clock)
        self.last_click(clock, "face")
        mark = len(clock.app.lines)
        # Had Alt+X opened a menu, Escape would leave it and F10 open another.
        self.rig.key("alt+x", "Escape", "F10", "Escape")
        clock.app.wait_for_line("Menu bar deactivated", start=mark)
        self.assertEqual(clock.app.lines[mark:], ["Menu bar activated", "Menu bar deactivated"])


class CloseButtonTest(WindowTestCase):
    def test_close_button_minimises_and_the_window_comes_back_current(self):
        clock = self.start()
        self.painted(clock)
        self.rig.click(*clock.close_button())
        self.rig.wait_until(lambda: clock.rig.property(clock.window, "WM_STATE") == "Iconic"
                            or "_NET_WM_STATE_HIDDEN" in (clock.rig.property(clock.window, "_NET_WM_STATE") or ""),
                            "the window minimised", 10, seen=lambda: clock.rig.property(clock.window, "WM_STATE"))
        self.assertTrue(clock.app.running(), "the process keeps running after the close button")

        # A second instance, started while the first is hidden, shows the current
        # time; the restored window must show the very same digits.
        reference = self.start()
        self.painted(reference)
        self.rig.run("xdotool", "windowmove", reference.window, "20", "20")
        self.rig.wait_until(lambda: reference.geometry()["x"] == 20, "the reference moved aside", 10)

        self.rig.run("xdotool", "windowactivate", clock.window)
        self.rig.wait_until(lambda: clock.rig.property(clock.window, "WM_STATE") == "Normal",
                            "the window restored", 10, seen=lambda: clock.rig.property(clock.window, "WM_STATE"))
        self.assertIn("_NET_WM_STATE_ABOVE", self.rig.property(clock.window, "_NET_WM_STATE").split(", "))
        self.assertEqual(self.rig.property(clock.window, "_NET_WM_WINDOW_OPACITY"), str(0xCCCCCCCC))
        shot = self.painted(clock)
        shot = self.wait_on_screen(clock.wait_for_tick, shot)

        def same_time():
            shot = self.rig.screenshot()
            return clock.text_pixels(shot) == reference.text_pixels(shot)
        self.wait_on_screen(self.rig.wait_until, same_time, "the restored clock to show the reference's time", 10,
                            seen=lambda: "different digits")


class QuitTest(WindowTestCase):
    def quit_with(self, clock, how):
        if how.startswith("SIG"):
            clock.app.send_signal(signal.Signals[how])
        elif how == "menu":
            clock.pick(0, 1, items=2)
        else:
            x, y, w, h = clock.face()
            self.rig.click(x + w // 2, y + h - 10)
            self.rig.key("ctrl+q")

    # Every way a user or the session asks the clock to end.
    QUITS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, "menu", "ctrl+q")

    def test_each_quit_request_ends_with_status_zero(self):
        for how in self.QUITS:
            how = getattr(how, "name", how)
            with self.subTest(quit=how):
                self.rig.stop_apps()
                clock = self.start()
                self.painted(clock)
                self.quit_with(clock, how)
                self.assertEqual(clock.app.wait_exit(20), 0, "exit status after %s" % how)


class InstancesTest(WindowTestCase):
    def test_two_instances_are_independent(self):
        first, second = self.start(), self.start()
        self.assertNotEqual(first.window, second.window)
        # Both open centred, one over the other: move one aside to see each.
        self.rig.run("xdotool", "windowmove", second.window, "20", "20")
        self.rig.wait_until(lambda: second.geometry()["x"] == 20, "the second window moved aside", 10)
        for clock in (first, second):
            self.wait_on_screen(clock.wait_for_tick, self.painted(clock))
            self.assertEqual(clock.app.windows(), [clock.window])

        first.app.send_signal(signal.SIGTERM)
        self.assertEqual(first.app.wait_exit(20), 0)
        self.assertTrue(second.app.running(), "the second instance survives the first")
        self.assertEqual(second.app.windows(), [second.window])
        shot = self.wait_on_screen(second.wait_for_tick, self.painted(second))
        self.wait_on_screen(second.wait_for_tick, shot)


class ArgumentsTest(WindowTestCase):
    # Every kind of argument a launcher or a user might pass, all at once: the
    # program takes none, so together they must change nothing either.
    ARGUMENTS = ["--help", "-v", "--version", "-NSDocumentRevisionsDebugMode", "YES",  # flags
                 "/etc/hostname", "no such file.txt", "../relative/path",  # file names
                 "https://example.invalid/clock?colour=red#top",  # a URL
                 b"\xff\xfe\x80", b"caf\xe9"]  # bytes that are not UTF-8

    def test_arguments_change_nothing(self):
        clock = self.start(*self.ARGUMENTS)
        self.assert_window_facts(clock)
        self.wait_on_screen(clock.wait_for_tick)
        mark = len(clock.app.lines)
        clock.pick(1, 1)
        clock.app.wait_for_line("Menu item with ID 2 selected", start=mark)
        self.wait_on_screen(clock.wait_for_colours, RED, BLACK, "after picking Red")
        clock.app.send_signal(signal.SIGTERM)
        self.assertEqual(clock.app.wait_exit(20), 0)


if __name__ == "__main__":
    suite.main()
