"""The clock as a screen reader finds it, through AT-SPI2 on a private desktop.

Usage: test_accessibility.py --app PATH [--artefacts DIR] [--timeout-scale N] [unittest arguments]

Runs on Debian's /usr/bin/python3 (gi's Atspi). Each class has its own Xvfb,
session bus, accessibility bus and registry (a11y.py) and reads them through
libatspi in this process; Orca has a class of its own. The checks: the tree
(application, the FRAME "TALVORIN " with active and focused following the
window's focus, the menu bar and its menus, the face, whose text is the time
of the reading); a stale object path answered with an error; F10 and the
arrows followed by focus events and the popup's items; a pick done through
Action logged and painted; nothing sent at idle, and no signal at all while
no listener has asked; the registry killed and restarted and the clock found
again; the switch off, on and off again; the bus launcher ended under the
clock and another found, switched on after its start or from its settings;
Orca speaking the window's name, the menus and items as F10, Down and Right
move, and nothing while idle.

Artefacts, in the --artefacts folder: the services' logs (Orca's debug file
among them) and the screenshot each failing check judged.
"""

import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "e2e"), os.path.join(HERE, "..", "globalmenu")]

import suite  # noqa: E402
from a11y import (AccessibilityDesktop, Atspi, Reader, action_names, children, describe, find,  # noqa: E402
                  safe_name, safe_role, states_of)
from clock import BLACK, RED, Clock  # noqa: E402
from suite import ClockTestCase, settings  # noqa: E402


def time_text(seconds):
    """The face's text for a moment: 24-hour H:MM:SS, no leading zero, in the rig's zone (UTC)."""
    t = time.gmtime(seconds)
    return "%d:%02d:%02d" % (t.tm_hour, t.tm_min, t.tm_sec)


class ReaderCase(ClockTestCase):
    """A desktop with the accessibility bus, a reader on it, and the clock started once for the class."""

    enabled = True

    @classmethod
    def setUpClass(cls):
        cls.session = AccessibilityDesktop(os.path.join(settings.artefacts, cls.__name__), enabled=cls.enabled)
        cls.desktop = {"session": cls.session, "compositor": False}
        super().setUpClass()
        cls.reader = Reader(cls.rig, cls.session)

    def start_clock(self):
        clock = self.start()
        self.painted(clock)
        return clock

    def wait(self, probe, what, timeout=20, seen=None):
        return self.wait_on_screen(self.reader.wait, probe, what, timeout, seen=seen)

    def on_bus(self, clock):
        """The clock's names on the accessibility bus now (none while it is off it)."""
        return self.session.bus_names_of(clock.app.pid)

    def application(self, clock):
        return self.wait_on_screen(self.reader.wait_for_application, clock.app.pid)

    def frame(self, clock):
        app = self.application(clock)
        return self.wait(lambda: find(app, "frame", "TALVORIN "), "the FRAME 'TALVORIN '",
                         seen=lambda: describe(app))

    def activate(self, clock):
        self.rig.run("xdotool", "windowactivate", "--sync", str(clock.window), check=False)

    def elsewhere(self):
        """Gives the focus to another client's window (xmessage's, made once for the class)."""
        cls = type(self)
        if getattr(cls, "other", None) is None:
            self.rig.service(["xmessage", "-geometry", "+0+600", "elsewhere"], env=self.session.env)
            cls.other = self.rig.wait_until(
                lambda: self.rig.run("xdotool", "search", "--all", "--onlyvisible", "--classname", "xmessage",
                                     check=False).split(), "xmessage's window")[0]
        self.rig.run("xdotool", "windowactivate", "--sync", cls.other, check=False)


#==============================================================================
class Tree(ReaderCase):
    def test_application_window_menus_and_face(self):
        clock = self.start_clock()
        app = self.application(clock)
        self.assertEqual(app.get_name(), "TALVORIN ")
        self.assertEqual(app.get_role_name(), "application")
        self.assertEqual(app.get_toolkit_name(), "JUCE")
        # Embedded with the desktop itself as the parent: readers lose an
        # application whose parent is anything else.
        self.assertEqual(app.get_parent().get_role_name(), "desktop frame")

        frame = self.frame(clock)
        self.activate(clock)
        self.wait(lambda: {"active", "focused"} <= states_of(frame), "the FRAME active and focused",
                  seen=lambda: sorted(states_of(frame)))
        self.assertIn("showing", states_of(frame))

        bar = find(frame, "menu bar")
        self.assertIsNotNone(bar, describe(frame))
        self.assertEqual([safe_name(m) for m in children(bar)], ["TALVORIN ", "Time Colour", "Back Colour"])
        self.assertEqual({c.get_role_name() for c in children(bar)}, {"menu"})
        self.assertTrue(all("click" in action_names(c) for c in children(bar)), [action_names(c) for c in children(bar)])

        face = find(frame, "label")
        self.assertIsNotNone(face, describe(frame))
        self.assertIn("read-only", states_of(face))

    def test_face_reads_the_time_of_the_reading(self):
        clock = self.start_clock()
        face = self.wait(lambda: find(self.frame(clock), "label"), "the face")
        self.assertIn("Text", face.get_interfaces())
        # Several readings, each between two looks at the system clock: the
        # face must show one of the two seconds, whatever the tick did.
        for _ in range(3):
            before = time.time()
            name = face.get_name()
            whole = Atspi.Text.get_text(face, 0, -1)
            after = time.time()
            allowed = {time_text(before), time_text(after)}
            self.assertIn(name, allowed)
            self.assertIn(whole, allowed)
            self.assertIn(Atspi.Text.get_character_count(face), (len(time_text(before)), len(time_text(after))))
            time.sleep(1.1)

    def test_points_find_what_a_click_there_would(self):
        clock = self.start_clock()
        frame = self.frame(clock)
        self.activate(clock)
        bar, face, close = find(frame, "menu bar"), find(frame, "label"), find(frame, "push button")
        self.assertTrue(bar and face and close, describe(frame))

        def extents(node):
            return Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)

        def at(node, x, y):
            found = Atspi.Component.get_accessible_at_point(node, x, y, Atspi.CoordType.SCREEN)
            return None if found is None else (safe_role(found), safe_name(found))

        def centre(node):
            e = extents(node)
            return e.x + e.width // 2, e.y + e.height // 2

        # The deepest node there, as the framework's own hit test answers.
        for menu in children(bar):
            self.assertEqual(at(bar, *centre(menu)), ("menu", safe_name(menu)))
            self.assertEqual(at(frame, *centre(menu)), ("menu", safe_name(menu)))
        last = extents(children(bar)[-1])
        beyond = (last.x + last.width + (extents(bar).x + extents(bar).width - last.x - last.width) // 2, centre(bar)[1])
        self.assertEqual(at(frame, *beyond), ("menu bar", ""))
        self.assertEqual(at(frame, *centre(face))[0], "label")
        self.assertEqual(at(frame, *centre(close)), ("push button", safe_name(close)))
        # The corner grip is no node readers are given: nothing is answered
        # there, or a child the frame lists.
        e = extents(frame)
        corner = Atspi.Component.get_accessible_at_point(frame, e.x + e.width - 3, e.y + e.height - 3,
                                                         Atspi.CoordType.SCREEN)
        if corner is not None:
            self.assertGreaterEqual(corner.get_index_in_parent(), 0, describe(frame))

        # Each character of the face where it is painted, left to right, and
        # the offset at a character's middle is that character's.
        boxes = [Atspi.Text.get_character_extents(face, i, Atspi.CoordType.SCREEN)
                 for i in range(Atspi.Text.get_character_count(face))]
        self.assertTrue(all(b.width > 0 and b.height > 0 for b in boxes), [(b.x, b.width) for b in boxes])
        self.assertEqual([b.x for b in boxes], sorted(b.x for b in boxes))
        self.assertLess(boxes[0].x + boxes[0].width, extents(face).x + extents(face).width // 2)
        for i, b in enumerate(boxes):
            self.assertEqual(Atspi.Text.get_offset_at_point(face, b.x + b.width // 2, b.y + b.height // 2,
                                                            Atspi.CoordType.SCREEN), i)
        self.assertEqual(Atspi.Text.get_offset_at_point(face, extents(face).x + 1, extents(face).y + 1,
                                                        Atspi.CoordType.SCREEN), -1)

    def test_focus_is_one_node_and_the_menus_stay_usable_while_inactive(self):
        clock = self.start_clock()
        frame = self.frame(clock)
        bar, face, close = find(frame, "menu bar"), find(frame, "label"), find(frame, "push button")
        self.elsewhere()
        self.wait(lambda: "active" not in states_of(frame), "the FRAME inactive", seen=lambda: states_of(frame))
        for node in [bar, close] + children(bar):
            self.assertTrue({"enabled", "sensitive"} <= states_of(node), (safe_name(node), states_of(node)))
        # Inactive, nothing is focused and nothing takes the focus.
        self.assertFalse(Atspi.Component.grab_focus(face))
        self.assertNotIn("focused", states_of(frame))

        self.activate(clock)
        self.wait(lambda: "focused" in states_of(frame), "the FRAME focused", seen=lambda: states_of(frame))
        self.assertTrue(Atspi.Component.grab_focus(face))
        self.wait(lambda: "focused" in states_of(face), "the face focused", seen=lambda: states_of(face))
        self.assertNotIn("focused", states_of(frame))

    def test_stale_and_unknown_paths_are_errors(self):
        clock = self.start_clock()
        self.application(clock)
        names = self.session.bus_names_of(clock.app.pid)
        self.assertEqual(len(names), 1, names)
        bus_name = names[0]
        for path in ("/org/a11y/atspi/accessible/987654", "/org/a11y/atspi/accessible/x"):
            ok, text = self.session.a11y_call(bus_name, path, "org.a11y.atspi.Accessible.GetRole")
            self.assertFalse(ok, text)
            self.assertIn("org.freedesktop.DBus.Error", text)
        ok, text = self.session.a11y_call(bus_name, "/org/a11y/atspi/accessible/root",
                                          "org.a11y.atspi.Application.GetApplicationBusAddress")
        self.assertTrue(ok, text)
        ok, text = self.session.a11y_call(bus_name, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache.GetItems")
        self.assertTrue(ok, text)
        self.assertIn("@a((so)(so)(so)iiassusau) []", text)
        self.assertTrue(clock.app.running(), "the clock ended after a stale path")


#==============================================================================
class Menus(ReaderCase):
    """F10 and the arrows as a keyboard user moves, and picks made through Action."""

    FOCUS = "object:state-changed:focused"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.reader.listen(cls.FOCUS, "window:activate", "window:deactivate", "object:children-changed")

    def focused_since(self, clock, mark):
        return [(e["role"], e["name"]) for e in self.reader.events_of(clock.app.pid, mark, self.FOCUS)
                if e["detail1"] == 1]

    def wait_for_focus(self, clock, mark, role, name):
        return self.wait(lambda: (role, name) in self.focused_since(clock, mark),
                         "a focus event on the %s %r" % (role, name),
                         seen=lambda: self.focused_since(clock, mark))

    def key(self, clock, name):
        mark = len(self.reader.events)
        self.rig.run("xdotool", "key", "--window", str(clock.window), name)
        return mark

    def test_window_activation_then_keys_followed_by_focus_events(self):
        clock = self.start_clock()
        frame = self.frame(clock)
        # Heard only once the registry has passed the listeners on: the
        # window is activated until its event comes.
        mark = len(self.reader.events)

        def activated():
            self.elsewhere()
            self.activate(clock)
            self.reader.pump(0.3)
            return [e for e in self.reader.events_of(clock.app.pid, mark, "window:activate")
                    if e["name"] == "TALVORIN "]
        self.wait(activated, "window:activate from the FRAME 'TALVORIN '",
                  seen=lambda: self.reader.events_of(clock.app.pid, mark))
        self.assertIn("active", states_of(frame))
        mark = len(self.reader.events)
        self.elsewhere()
        self.wait(lambda: self.reader.events_of(clock.app.pid, mark, "window:deactivate"),
                  "window:deactivate as another window takes the focus",
                  seen=lambda: self.reader.events_of(clock.app.pid, mark))
        self.assertNotIn("active", states_of(frame))
        self.assertNotIn("focused", states_of(frame))
        self.activate(clock)

        # The pointer out of the way: an item under it would be highlighted.
        self.rig.move(self.rig.size[0] - 1, self.rig.size[1] - 1)
        # F10 opens the first menu with nothing in it highlighted yet: the
        # bar's entry and then the popup have the focus.
        mark = opened = self.key(clock, "F10")
        self.wait_for_focus(clock, mark, "menu", "TALVORIN ")
        self.wait_for_focus(clock, mark, "popup menu", "TALVORIN ")
        popup = self.wait(lambda: find(self.application(clock), "popup menu"), "the popup menu in the tree",
                          seen=lambda: describe(self.application(clock)))
        self.assertEqual([safe_name(c) for c in children(popup)], ["Hide TALVORIN ", "Quit TALVORIN "])
        # Quit's Ctrl+Q as libatspi hands it to readers, in the form of GTK's
        # menu items (mnemonic;path;accelerator); Hide has no key.
        hide, quit = children(popup)
        self.assertEqual([(Atspi.Action.get_key_binding(item, action_names(item).index("click")),
                           Atspi.Action.get_action_description(item, action_names(item).index("click")))
                          for item in (hide, quit)],
                         [("", "Clicks the menu item"), (";;<Control>q", "Clicks the menu item")])
        # The popup hangs from the bar's entry that opened it, which is
        # selected and expanded while it is open.
        entry = popup.get_parent()
        self.assertEqual((safe_role(entry), safe_name(entry), popup.get_index_in_parent()), ("menu", "TALVORIN ", 0))
        self.assertEqual(safe_role(entry.get_parent()), "menu bar")
        self.assertTrue({"selected", "expanded"} <= states_of(entry), states_of(entry))
        self.assertNotIn(popup, children(self.application(clock)))
        self.assertTrue(self.reader.events_of(clock.app.pid, mark, "object:children-changed:add"),
                        "no children-changed:add as the popup opened")

        for key, role, name in [("Down", "menu item", "Hide TALVORIN "), ("Down", "menu item", "Quit TALVORIN "),
                                ("Right", "menu", "Time Colour"), ("Down", "menu item", "Green"),
                                ("Down", "menu item", "Red")]:
            mark = self.key(clock, key)
            self.wait_for_focus(clock, mark, role, name)

        mark = self.key(clock, "Escape")
        self.wait(lambda: find(self.application(clock), "popup menu") is None, "the popup to leave the tree",
                  seen=lambda: describe(self.application(clock)))
        self.assertTrue(self.reader.events_of(clock.app.pid, mark, "object:children-changed:remove"),
                        "no children-changed:remove as the popup closed")
        # Each popup told as added once and as removed once, under the same
        # path: a remove of another path is a child readers never knew.
        self.reader.pump(0.5)
        changes = [(e["type"].split(":")[-1], e["path"]) for e in self.reader.events_of(clock.app.pid, opened)
                   if e["type"].startswith("object:children-changed")]
        self.assertNotIn("expanded", states_of(entry))
        added = [path for kind, path in changes if kind == "add"]
        removed = [path for kind, path in changes if kind == "remove"]
        self.assertEqual(len(added), len(set(added)), changes)
        self.assertEqual(sorted(added), sorted(removed), changes)
        self.assertFalse(clock.app.has_line("Menu item with ID"), clock.app.lines)

    def test_pick_through_action_is_logged_and_painted(self):
        clock = self.start_clock()
        frame = self.frame(clock)
        self.activate(clock)
        bar = find(frame, "menu bar")
        time_menu = [m for m in children(bar) if safe_name(m) == "Time Colour"][0]
        # The menu opened through its own Action, the item picked through its.
        names = action_names(time_menu)
        Atspi.Action.do_action(time_menu, names.index("click"))
        red = self.wait(lambda: find(self.application(clock), "menu item", "Red"), "the item 'Red' in the tree",
                        seen=lambda: describe(self.application(clock)))
        Atspi.Action.do_action(red, action_names(red).index("click"))
        self.wait_on_screen(clock.app.wait_for_line, "Menu item with ID 2 selected")
        self.wait_on_screen(clock.wait_for_colours, RED, BLACK, "the outline red after the pick")
        self.assertEqual(clock.app.lines.count("Menu bar activated"), 1, clock.app.lines)
        self.wait(lambda: find(self.application(clock), "popup menu") is None, "the popup gone after the pick",
                  seen=lambda: describe(self.application(clock)))


#==============================================================================
class Quiet(ReaderCase):
    """What goes on the bus while nobody listens, and while a listener waits at idle."""

    def monitor(self, seconds, during=None):
        """The signals the clock's connection sends in `seconds` (dbus-monitor on the accessibility bus)."""
        names = self.session.bus_names_of(self.clock.app.pid)
        self.assertEqual(len(names), 1, names)
        monitor = subprocess.Popen(["dbus-monitor", "--address", self.session.bus_address(),
                                    "type='signal',sender='%s'" % names[0]], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=self.session.env, start_new_session=True)
        try:
            time.sleep(1)  # dbus-monitor is listening by then
            if during:
                during()
            self.reader.pump(seconds)
        finally:
            monitor.send_signal(signal.SIGTERM)
            out = monitor.communicate(timeout=10)[0].decode(errors="replace")
        return [line for line in out.splitlines() if line.startswith("signal ") and "sender=%s " % names[0] in line]

    def test_nothing_is_sent_without_a_listener_nor_at_idle_with_one(self):
        self.clock = self.start_clock()
        self.frame(self.clock)

        def keys():
            self.activate(self.clock)
            for key in ("F10", "Down", "Escape"):
                self.rig.run("xdotool", "key", "--window", str(self.clock.window), key)
                time.sleep(0.3)
        self.assertEqual(self.monitor(3, during=keys), [], "signals with no listener")

        self.reader.listen("object:", "window:", "focus:")
        mark = len(self.reader.events)
        self.reader.pump(1)
        # The window activated again: the listeners have reached the clock.
        def heard():
            self.elsewhere()
            self.activate(self.clock)
            self.reader.pump(0.3)
            return self.reader.events_of(self.clock.app.pid, mark)
        self.wait(heard, "any event once listened for")
        self.reader.pump(1)
        mark = len(self.reader.events)
        idle = self.monitor(10)
        self.assertEqual(idle, [], "signals at idle")
        self.assertEqual(self.reader.events_of(self.clock.app.pid, mark), [])


#==============================================================================
class RegistryRestart(ReaderCase):
    def test_the_clock_is_embedded_again_in_a_new_registry(self):
        clock = self.start_clock()
        self.application(clock)
        names = self.session.bus_names_of(clock.app.pid)
        self.assertEqual(len(names), 1, names)
        self.assertEqual(self.session.registry_children().count(names[0]), 1, "embedded once")

        first = self.session.registry_pid()
        os.kill(first, signal.SIGKILL)
        self.wait(lambda: self.session.registry_pid() != first, "the registry gone",
                  seen=self.session.registry_pid)
        # The next reader's call starts a registry again by activation; the
        # clock hears its new owner and embeds once more.
        self.wait(lambda: names[0] in self.session.registry_children(),
                  "the clock among the new registry's applications", seen=self.session.registry_children)
        self.assertNotIn(self.session.registry_pid(), (None, first))
        self.assertEqual(self.session.registry_children().count(names[0]), 1, "embedded once with the new registry")
        app = self.wait(lambda: self.reader.application_of(clock.app.pid), "libatspi to find the clock again")
        self.assertEqual(app.get_name(), "TALVORIN ")
        self.assertIsNotNone(find(app, "frame", "TALVORIN "), describe(app))
        self.assertTrue(clock.app.running())


#==============================================================================
class Switch(ReaderCase):
    """The desktop's accessibility switch off at the start, then on, off, and on as a screen reader's."""

    enabled = False

    def test_the_bridge_follows_the_switch(self):
        clock = self.start_clock()
        # Off: the clock never connects. Looked at after a moment in which it
        # would have, were it going to.
        time.sleep(2)
        self.assertEqual(self.on_bus(clock), [])

        # The launcher sets IsEnabled too as a screen reader is switched on,
        # and leaves it as the reader is switched off.
        for flags, present in [({"IsEnabled": True}, True), ({"IsEnabled": False}, False),
                               ({"ScreenReaderEnabled": True}, True),
                               ({"ScreenReaderEnabled": False, "IsEnabled": False}, False)]:
            for flag, value in flags.items():
                self.session.set_status(flag, value)
            self.wait(lambda: bool(self.on_bus(clock)) == present,
                      "the clock %s the accessibility bus after %s" % ("on" if present else "off", flags),
                      seen=lambda: self.on_bus(clock))
        self.assertTrue(clock.app.running())

    def test_the_bus_launcher_gone_and_back(self):
        clock = self.start_clock()
        self.session.set_status("IsEnabled", True)
        self.wait(lambda: self.on_bus(clock), "the clock on the accessibility bus")
        # Each time the launcher ends, and its bus with it, while the clock is
        # on it: the clock carries on, then is back on the new bus, embedded
        # with its registry. The new launcher is switched on after its start,
        # or reads the switch on in the settings and is on from its start (the
        # clock must then ask for the new bus itself: no change will tell it).
        for on_in_settings in (False, True):
            with self.subTest(on_in_settings=on_in_settings):
                self.session.panel.send_signal(signal.SIGTERM)
                self.session.panel.wait(timeout=self.rig.scaled(20))
                self.wait(lambda: not self.session.owned("org.a11y.Bus"), "org.a11y.Bus released")
                time.sleep(1)
                self.assertTrue(clock.app.running())

                self.session.start_panel(on_in_settings=on_in_settings)
                if not on_in_settings:
                    self.session.set_status("IsEnabled", True)
                names = self.wait(lambda: self.on_bus(clock), "the clock on the new accessibility bus",
                                  seen=lambda: self.session.bus_address())
                self.wait(lambda: names[0] in self.session.registry_children(),
                          "the clock among the new registry's applications", seen=self.session.registry_children)
                tree = self.session.tree_of(names[0])
                self.assertIn("\n  'frame' 'TALVORIN '\n", tree + "\n", tree)
        self.session.set_status("ScreenReaderEnabled", False)
        self.session.set_status("IsEnabled", False)
        self.wait(lambda: not self.on_bus(clock), "the clock off the bus again")


#==============================================================================
class Reconnection(ReaderCase):
    """The switch turned off and on again while a menu is open.

    A class apart from Switch: libatspi reads the popup here, and does not
    survive the launcher Switch ends.
    """

    enabled = False

    def test_an_open_menu_keeps_its_name_across_a_reconnection(self):
        clock = self.start_clock()
        self.session.set_status("IsEnabled", True)
        self.wait(lambda: self.on_bus(clock), "the clock on the accessibility bus")
        self.rig.run("xdotool", "windowactivate", "--sync", str(clock.window), check=False)
        self.rig.move(self.rig.size[0] - 1, self.rig.size[1] - 1)
        self.rig.run("xdotool", "key", "--window", str(clock.window), "F10")
        self.rig.run("xdotool", "key", "--window", str(clock.window), "Right")

        def popup_names():
            return [safe_name(p) for p in self.reader.applications() if p.get_process_id() == clock.app.pid
                    for p in [find(p, "popup menu")] if p is not None]
        self.wait(lambda: popup_names() == ["Time Colour"], "the open menu named 'Time Colour'", seen=popup_names)
        self.session.set_status("IsEnabled", False)
        self.wait(lambda: not self.on_bus(clock), "the clock off the bus")
        self.session.set_status("IsEnabled", True)
        self.wait(lambda: popup_names() == ["Time Colour"], "the open menu named 'Time Colour' again",
                  seen=popup_names)
        self.rig.run("xdotool", "key", "--window", str(clock.window), "Escape")
        self.session.set_status("IsEnabled", False)
        self.wait(lambda: not self.on_bus(clock), "the clock off the bus at the end")


# Orca is started through this, so that its debug file is written line by
# line: Orca buffers it, and a test reading it while Orca runs would see only
# what a full buffer let through.
ORCA = """
import builtins, runpy, sys
path = sys.argv[1]
real_open = builtins.open
def open_line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if file == path:
        buffering = 1
    return real_open(file, mode, buffering, *args, **kwargs)
builtins.open = open_line_buffered
sys.argv = ["orca", "--debug-file", path]
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""

# Orca 43 refuses to start while any process of the user is named orca
# ("pgrep -u UID -x orca"), whichever desktop it reads: a developer's own Orca,
# or another suite's. Its pgrep is this one, first on its PATH, which answers
# only for Orcas of the same session bus, so that each desktop's Orca finds
# only its own.
SESSION_PGREP = """#!/bin/sh
for pid in $(/usr/bin/pgrep "$@"); do
    if tr '\\0' '\\n' < /proc/$pid/environ 2> /dev/null | grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"; then
        echo "$pid"
    fi
done
"""

SPEECH_DISPATCHER_CONF = """AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
AudioOutputMethod "libao"
"""

# What Orca 43 says where another Orca of the user stops it starting.
OTHER_ORCA = "Another screen reader process is already running"


class Orca(ReaderCase):
    """Orca 43 reading the clock, speaking through speech-dispatcher's dummy module (no sound).

    One Orca for the class, started before any clock, with the keys a user
    presses typed through XTest into the focused window, as a keyboard's are.
    """

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env = cls.session.env
        config = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "speechd.conf"), "w") as conf:
            conf.write(SPEECH_DISPATCHER_CONF)
        tools = os.path.join(env["HOME"], "orca-bin")
        os.makedirs(tools, exist_ok=True)
        pgrep = os.path.join(tools, "pgrep")
        with open(pgrep, "w") as file:
            file.write(SESSION_PGREP)
        os.chmod(pgrep, 0o755)
        cls.orca_env = dict(env, PATH=tools + os.pathsep + env.get("PATH", os.defpath))
        cls.artefacts = os.path.join(settings.artefacts, cls.__name__)
        cls.debug_file = os.path.join(cls.artefacts, "orca-debug.log")
        cls.orca_log = os.path.join(cls.artefacts, "orca.log")
        cls.heard = []
        cls.orca = None

    @classmethod
    def tearDownClass(cls):
        if cls.heard:
            with open(os.path.join(cls.artefacts, "speech.txt"), "w") as file:
                file.write("".join("%-28s %r\n" % row for row in cls.heard))
        # speech-dispatcher leaves Orca's process group as it starts.
        pid_file = os.path.join(cls.session.env["XDG_RUNTIME_DIR"], "speech-dispatcher", "pid",
                                "speech-dispatcher.pid")
        try:
            with open(pid_file) as file:
                os.kill(int(file.read().strip()), signal.SIGTERM)
        except (OSError, ValueError):
            pass
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        if type(self).orca is None:
            self.start_orca()

    def start_orca(self):
        cls = type(self)
        self.elsewhere()
        cls.orca = self.rig.service(["/usr/bin/python3", "-c", ORCA, self.debug_file], env=cls.orca_env,
                                    log=cls.orca_log)

        def started():
            if "Screen reader on." in [text for _, text in self.speech()]:
                return "started"
            return "ended" if cls.orca.poll() is not None else None
        if self.wait(started, "Orca to start", timeout=30, seen=self.speech) == "ended":
            with open(cls.orca_log, errors="replace") as log:
                said = log.read()
            if OTHER_ORCA in said:
                self.skipTest("Orca refused to start beside another Orca of this user: " + said.strip())
            self.fail("Orca ended as it started: " + said.strip())
        # The pointer where it reviews nothing.
        self.rig.move(self.rig.size[0] - 1, self.rig.size[1] - 1)

    def speech(self):
        """(seconds since the epoch, text) of each SPEECH OUTPUT line of Orca's debug file so far."""
        try:
            with open(self.debug_file, errors="replace") as file:
                lines = file.read().splitlines()
        except OSError:
            return []
        spoken = []
        today = time.strftime("%Y-%m-%d", time.gmtime())
        for line in lines:
            # "SPEECH OUTPUT: 'text'" and what Orca adds after it: the voice's
            # settings, alone or (for a flat review's zones) in a list.
            found = re.match(r"(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*?)'(\[?\{.*\}\]?)?( .*)?$", line)
            if found:
                stamp = time.mktime(time.strptime(today + " " + found.group(1).split(".")[0], "%Y-%m-%d %H:%M:%S"))
                spoken.append((stamp + float("0." + found.group(1).split(".")[1]), found.group(2)))
        return spoken

    def said_since(self, mark):
        return [text for stamp, text in self.speech() if stamp >= mark]

    def wait_for_speech(self, mark, expected, what=None):
        """Waits for Orca to say something `expected` accepts (a text it contains, or a test of each line)."""
        accepts = expected if callable(expected) else (lambda text: expected in text)
        return self.wait(lambda: next((text for text in self.said_since(mark) if accepts(text)), None),
                         "Orca to say %s" % (what or repr(expected)), seen=lambda: self.said_since(mark))

    def press(self, keys, expected, what=None):
        """Types `keys` (xdotool's names) into the focused window; waits for `expected`; keeps what was said."""
        mark = time.time() - 0.01
        self.rig.key(keys)
        try:
            return self.wait_for_speech(mark, expected, what)
        finally:
            time.sleep(0.5)
            type(self).heard.append((keys, self.said_since(mark)))

    def active_clock(self):
        """A clock whose window has the focus, so that the keys typed reach it."""
        clock = self.start_clock()
        frame = self.frame(clock)
        self.activate(clock)
        self.wait(lambda: "active" in states_of(frame), "the FRAME active", seen=lambda: sorted(states_of(frame)))
        return clock

    #==========================================================================
    def test_the_clock_started_under_orca_is_spoken(self):
        self.elsewhere()
        mark = time.time() - 0.01
        clock = self.start_clock()
        self.wait_for_speech(mark, "TALVORIN  frame")
        type(self).heard.append(("(the clock started)", self.said_since(mark)))
        self.assertTrue(clock.app.running())

    def test_orca_commands_read_the_clock_and_its_time(self):
        clock = self.active_clock()
        time.sleep(1)

        def time_in(text):
            # The face's text, read between two looks at the clock.
            return any(time_text(t) in text for t in range(int(before) - 1, int(time.time()) + 2))

        self.press("KP_Enter", "TALVORIN  frame")
        self.press("Insert+KP_Enter", "TALVORIN ")
        # Flat review: the line of the menus, the next line (the face's),
        # its word: each the time of the reading.
        self.press("KP_Up", "Time Colour")
        before = time.time()
        self.press("KP_Page_Up", time_in, "the face's line, the time")
        before = time.time()
        self.press("KP_Begin", time_in, "the time (the word under review)")
        self.press("KP_Add", lambda text: bool(text.strip()), "something (say all)")
        self.press("Insert+t", lambda text: bool(re.search(r"\d", text)), "Orca's own time")
        # Key echo: a letter typed is said.
        self.press("a", lambda text: text.strip() == "a", "'a'")

        # A key Orca keeps never reaches the clock: in learn mode Orca keeps
        # every key, F10 included, and only names it.
        self.press("Insert+h", "learn mode")
        self.press("F10", "F10")
        self.press("Escape", "Exiting learn mode")
        time.sleep(1)
        self.assertFalse(clock.app.has_line("Menu bar activated"), clock.app.lines)
        self.press("F10", "TALVORIN  popup menu")
        self.press("Escape", "TALVORIN  frame")

    def test_orca_speaks_the_menus_and_the_window_again_after_escape_and_a_pick(self):
        clock = self.active_clock()
        for keys, expected in [("F10", "TALVORIN  popup menu"), ("Down", "Hide TALVORIN "),
                               ("Down", "Quit TALVORIN "), ("Right", "Time Colour popup menu"), ("Down", "Green")]:
            self.press(keys, expected)
        self.press("Escape", "TALVORIN  frame")
        self.wait(lambda: find(self.application(clock), "popup menu") is None, "the popup closed")

        self.press("F10", "TALVORIN  popup menu")
        self.press("Right", "Time Colour popup menu")
        self.press("Down", "Green")
        self.press("Return", "TALVORIN  frame")
        self.wait_on_screen(clock.app.wait_for_line, "Menu item with ID 1 selected")

    def test_nothing_is_spoken_at_idle(self):
        self.active_clock()
        # Ten seconds of the face ticking, the window focused: Orca says nothing.
        time.sleep(2)
        mark = time.time()
        time.sleep(10)
        self.assertEqual(self.said_since(mark), [], "Orca spoke at idle")


if __name__ == "__main__":
    suite.main()
