"""The real talvorin.exe under Wine, driven from outside as a user would, on the same private desktops.

Usage: test_wine.py --app PATH/talvorin.exe --wineprefix DIR [suite.py's options] [unittest arguments]

Wine's windows are X11 windows, so the rig (tests/e2e/rig.py) and what it
knows of the clock's window (clock.py) work as they do for the Linux build:
screenshots, xdotool, xprop and the log lines on standard output. The
end-to-end classes of tests/e2e/test_clock.py that hold on Windows run here
unchanged, on the .exe; what differs on Windows (the quit requests, the
time-zone, the installer) is checked by the classes below.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))

import suite  # noqa: E402
import test_clock as linux  # noqa: E402  (its classes are subclassed, not run, here)
from clock import Clock  # noqa: E402
from glyphs import read_time  # noqa: E402

WINE_QUIET = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


def wine_environment(prefix):
    return dict(WINE_QUIET, WINEPREFIX=prefix)


class WineClock(Clock):
    """The clock under Wine, whose menus are windows the window manager manages, not override-redirect ones."""

    def popup(self, timeout=10):
        def find():
            ids = self.rig.run("xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid), check=False).split()
            for window in (hex(int(decimal)) for decimal in ids):
                if window != self.window and self.rig.geometry(window)["map_state"] == "IsViewable":
                    return self.rig.geometry(window)
            return None
        return self.rig.wait_until(find, "a popup menu of pid %d" % self.app.pid, timeout)


class OnWine:
    """Starts the app as `wine talvorin.exe` in the suite's Wine prefix."""

    def start(self, *args, prefix=(), env=None):
        return WineClock(self.rig, self.launch(*args, prefix=prefix, env=env))

    def launch(self, *args, prefix=(), env=None):
        environment = wine_environment(suite.settings.wineprefix)
        environment.update(env or {})
        return self.rig.launch("env", "--default-signal=HUP,INT,QUIT,TERM", *prefix, "wine", suite.settings.app, *args,
                               env=environment)


#==============================================================================
# The checks that hold as they are on Windows.
class StartTest(OnWine, linux.StartTest):
    pass


class OpacityTest(OnWine, linux.OpacityTest):
    pass


class TickingTest(OnWine, linux.TickingTest):
    pass


class ResizeTest(OnWine, linux.ResizeTest):
    pass


class ColourMenuTest(OnWine, linux.ColourMenuTest):
    pass


class KeyboardMenuTest(OnWine, linux.KeyboardMenuTest):
    @unittest.skip("a window manager's Alt+drag is an X11 desktop's gesture, with no Windows counterpart")
    def test_a_window_managers_alt_drag_opens_no_menu(self):
        pass


class CloseButtonTest(OnWine, linux.CloseButtonTest):
    pass


class InstancesTest(OnWine, linux.WindowTestCase):
    def test_two_instances_are_independent(self):
        first, second = self.start(), self.start()
        self.assertNotEqual(first.window, second.window)
        self.rig.run("xdotool", "windowmove", second.window, "20", "20")
        self.rig.wait_until(lambda: second.geometry()["x"] == 20, "the second window moved aside", 10)
        # Windows has no SIGTERM: the first one is quit as a user does.
        linux.QuitTest.quit_with(self, first, "ctrl+q")
        self.assertEqual(first.app.wait_exit(20), 0)
        self.assertTrue(second.app.running(), "the second instance survives the first")
        shot = self.wait_on_screen(second.wait_for_tick, self.painted(second))
        self.wait_on_screen(second.wait_for_tick, shot)


#==============================================================================
class TitleTest(OnWine, linux.WindowTestCase):
    def test_the_title_bar_shows_the_name_untouched(self):
        # Nothing but the start: the first paint of a window being shown is
        # the only one its title bar gets while the clock idles.
        clock = self.start()
        self.painted(clock)
        g = clock.geometry()
        middle = (g["x"] + g["width"] // 4, g["y"] + linux.BORDER + 3, g["width"] // 2, linux.TITLE_BAR - 6)

        def text_pixels():
            return self.rig.screenshot().count(*middle, lambda pixel: max(pixel) > 150)
        self.wait_on_screen(self.rig.wait_until, lambda: text_pixels() > 50, "the title's text in its bar", 10,
                            seen=lambda: "%d light pixels" % text_pixels())


class TimeShownTest(OnWine, linux.WindowTestCase):
    def test_the_face_shows_the_time_of_the_zone_it_is_given(self):
        # TZ is read by both sides: Wine's for Windows' own setting, and the C
        # runtime, which takes it over that setting in its own form (name,
        # hours west of UTC), a form POSIX reads alike.
        for zone, offset in (("UTC0", 0), ("IST-5:30", 5 * 3600 + 1800)):
            with self.subTest(zone=zone):
                self.rig.stop_apps()
                clock = self.start(env={"TZ": zone})
                self.painted(clock)
                last = {}

                def matches():
                    before = time.time()
                    shot = self.rig.screenshot()
                    after = time.time()
                    last["read"] = read_time(clock, shot)
                    expected = {time.strftime("%-H:%M:%S", time.gmtime(t + offset)) for t in (before, after)}
                    last["expected"] = sorted(expected)
                    return last["read"] in expected

                self.wait_on_screen(self.rig.wait_until, matches, "the face to show the time in %s" % zone, 10,
                                    seen=lambda: "read %r, expected one of %r" % (last.get("read"),
                                                                                 last.get("expected")))


class QuitTest(OnWine, linux.QuitTest):
    # Windows has no quit signals, and Wine gives the test no console for
    # Ctrl+C (docs/windows.md).
    QUITS = ("menu", "ctrl+q")


class LogLinesTest(OnWine, linux.WindowTestCase):
    def test_lines_reach_a_file_one_per_event_while_it_runs(self):
        # Standard output redirected to a file, as `talvorin.exe > log.txt`
        # does (the other classes read it through a pipe): each line is there
        # as its event happens, not at the end, ended as on Linux.
        os.makedirs(suite.settings.artefacts, exist_ok=True)
        log = os.path.join(suite.settings.artefacts, "log-lines.txt")
        clock = self.start(prefix=("sh", "-c", 'exec "$@" > "%s"' % log, "sh"))
        self.painted(clock)
        read = lambda: open(log, newline="").read()
        clock.open_menu(1)
        self.rig.wait_until(lambda: read() == "Menu bar activated\n", "the first line in the file", 10,
                            seen=lambda: repr(read()))
        self.rig.key("Escape")
        self.rig.wait_until(lambda: read() == "Menu bar activated\nMenu bar deactivated\n",
                            "the second line in the file", 10, seen=lambda: repr(read()))


class InstallerTest(suite.ClockTestCase):
    """The installer and its uninstaller in a Wine prefix of their own, made for the test and removed after."""

    desktop = None

    def setUp(self):
        super().setUp()
        self.scratch = tempfile.mkdtemp(prefix="talvorin-installer-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        # Wine writes the Start menu's shortcuts out as desktop entries under
        # HOME as well: a home of the test's own keeps them from the user's.
        self.home = os.path.join(self.scratch, "home")
        os.makedirs(self.home)
        self.prefix = os.path.join(self.scratch, "prefix")
        self.env = dict(os.environ, HOME=self.home, **wine_environment(self.prefix))
        for variable in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(variable, None)
        subprocess.run([os.path.join(here, "..", "..", "scripts", "windows", "wine-prefix.sh"), self.prefix],
                       env=self.env, check=True, timeout=300)
        self.addCleanup(subprocess.run, ["wineserver", "--kill"], env=self.env)

    def wine(self, *argv):
        """Runs a Windows program in the test's prefix and waits until everything it started has ended."""
        status = subprocess.run(["wine"] + list(argv), env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120).returncode
        subprocess.run(["wineserver", "--wait"], env=self.env, timeout=120)
        return status

    def tree(self):
        """Every file and folder of the prefix's C: drive, and the user's registry keys, as a set."""
        drive = os.path.join(self.prefix, "drive_c")
        found = set()
        for folder, folders, files in os.walk(drive):
            # What Windows itself keeps changing: temporary files and the
            # registry's own files (read below by their keys).
            if os.path.basename(folder) == "Temp":
                folders[:] = []
                continue
            found.update(os.path.relpath(os.path.join(folder, name), drive) for name in folders + files)
        with open(os.path.join(self.prefix, "user.reg"), errors="replace") as registry:
            found.update(line.split("]")[0] + "]" for line in registry if line.startswith("["))
        return found

    def test_installs_for_the_user_with_a_start_menu_entry_and_uninstalls_without_a_trace(self):
        user = os.listdir(os.path.join(self.prefix, "drive_c", "users"))
        user = [name for name in user if name != "Public"][0]
        profile = os.path.join("users", user)
        program = os.path.join(profile, "AppData", "Local", "Programs", "TALVORIN")
        shortcut = os.path.join(profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                                "TALVORIN.lnk")
        key = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\TALVORIN]"
        before = self.tree()

        self.assertEqual(self.wine(suite.settings.installer, "/S"), 0, "the installer's status")
        installed = self.tree()
        for path in (os.path.join(program, "talvorin.exe"), os.path.join(program, "uninstall.exe"), shortcut):
            self.assertIn(path, installed)
        self.assertIn(key, installed, "the entry in the user's installed programs")
        self.assertFalse(any(path.startswith(("Program Files", "windows")) for path in installed - before),
                         "nothing outside the user's own folders: %r" % sorted(installed - before))
        with open(os.path.join(self.prefix, "drive_c", shortcut), "rb") as link:
            self.assertIn("talvorin.exe".encode("utf-16-le"), link.read().lower(), "the entry starts the .exe")
        # The entry carries the .exe's own icon: Wine's menu builder takes it
        # out of the .exe for the desktop entry it writes beside the shortcut.
        entry = os.path.join(self.home, ".local", "share", "applications", "wine", "Programs", "TALVORIN.desktop")
        with open(entry) as desktop_entry:
            icon = [line.split("=", 1)[1].strip() for line in desktop_entry if line.startswith("Icon=")][0]
        icons = [name for folder, _, names in os.walk(os.path.join(self.home, ".local", "share", "icons"))
                 for name in names if name.startswith(icon)]
        self.assertTrue(icons, "the icon %r taken from the .exe" % icon)

        self.assertEqual(self.wine(os.path.join(self.prefix, "drive_c", program, "uninstall.exe"), "/S"), 0,
                         "the uninstaller's status")
        left = self.tree() - before
        self.assertEqual(left, set(), "what the uninstaller left behind")


def add_arguments(parser):
    parser.add_argument("--wineprefix", help="the Wine prefix to run the .exe in (scripts/windows/wine-prefix.sh makes it)")
    parser.add_argument("--installer", help="the installer to check (TALVORIN-<version>-setup.exe)")


if __name__ == "__main__":
    suite.main(add_arguments)
