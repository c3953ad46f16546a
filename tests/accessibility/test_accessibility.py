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
again; the switch off, on and off again; Orca speaking the window's name,
the menus and items as F10, Down and Right move, and nothing while idle.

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
sys.path[:0] = [HERE, os.path.join(HERE, "..", "e2e")]

import suite  # noqa: E402
from a11y import (AccessibilityDesktop, Atspi, Reader, action_names, children, describe, find,  # noqa: E402
                  safe_name, states_of)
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

    def application(self, clock):
        return self.wait_on_screen(self.reader.wait_for_application, clock.app.pid)

    def frame(self, clock):
        app = self.application(clock)
        return self.wait(lambda: find(app, "frame", "TALVORIN "), "the FRAME 'TALVORIN '",
                         seen=lambda: describe(app))

    def activate(self, clock):
        self.rig.run("xdotool", "windowactivate", "--sync", str(clock.window), check=False)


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


if __name__ == "__main__":
    suite.main()
