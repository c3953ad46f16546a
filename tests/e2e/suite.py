"""What every suite that drives the real talvorin shares: its command line and its base case.

A suite is one script of ``unittest`` classes built on ``ClockTestCase``
whose ``__main__`` calls ``suite.main()``. Its command line is::

    SCRIPT --app PATH [--artefacts DIR] [--timeout-scale N] [--sanitized]
           [the suite's own options] [unittest arguments, e.g. a class name]
    SCRIPT --list-groups

``--list-groups`` prints, one per line, each class that has tests followed by
its ``extra_labels``; CMake's ``talvorin_add_python_suite`` (tests/CMakeLists.txt)
makes one CTest test of each, so a new class is picked up at the next
configure. The settings end up in ``suite.settings`` (app, artefacts,
timeout_scale, sanitized and the suite's own), read by the base case.

``ClockTestCase`` gives each class one desktop (a ``rig.Rig`` built from the
class attribute ``desktop``; None for none), or a test a desktop of its own
(``own_desktop``); ``launch``/``start`` run the app on it; ``wait_on_screen``,
``judge`` and ``fail_on_screen`` keep the screenshot a failing check judged
under the artefacts folder, named after the test.
"""

import argparse
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from clock import BLACK, FORESTGREEN, Clock  # noqa: E402
from rig import Rig, WaitTimeout  # noqa: E402

__all__ = ["ClockTestCase", "main", "settings"]

# Filled in by main() from the command line.
settings = argparse.Namespace(app=None, artefacts=None, timeout_scale=1.0, sanitized=False)


class ClockTestCase(unittest.TestCase):
    """One desktop per class, apps stopped after each test, screenshots kept of failed checks.

    desktop:      keyword arguments for the class's ``Rig`` (None: the class starts none).
    extra_labels: CTest labels for this class's test besides the suite's own.
    """

    desktop = {}
    extra_labels = ()
    rig = None

    @classmethod
    def setUpClass(cls):
        if cls.desktop is not None:
            cls.rig = cls.make_rig(**cls.desktop)

    @classmethod
    def tearDownClass(cls):
        if cls.rig is not None:
            cls.rig.stop()

    @staticmethod
    def make_rig(**kwargs):
        """A started ``Rig`` with the suite's timeout scale; the caller stops it."""
        rig = Rig(timeout_scale=settings.timeout_scale, **kwargs)
        rig.__enter__()
        return rig

    def setUp(self):
        self.kept = set()

    def tearDown(self):
        if self.rig is not None:
            self.rig.stop_apps()

    def own_desktop(self, **kwargs):
        """A desktop for this test alone, which becomes ``self.rig``; stopped after the test."""
        self.rig = self.make_rig(**kwargs)
        self.addCleanup(self.rig.stop)
        return self.rig

    #==========================================================================
    def launch(self, *args, prefix=(), env=None):
        """Starts the app with `args`, behind the command `prefix` if any; returns its ``rig.App``.

        The quit signals reach it with their default actions, even where this
        suite was started with some of them ignored (a script's background job,
        nohup), which the app would keep: a test that wants that says so in `prefix`.
        """
        return self.rig.launch("env", "--default-signal=HUP,INT,QUIT,TERM", *prefix, settings.app, *args, env=env)

    def start(self, *args, prefix=(), env=None):
        """Starts the app and waits for its window; returns the ``clock.Clock``."""
        return Clock(self.rig, self.launch(*args, prefix=prefix, env=env))

    def painted(self, clock):
        """Waits until the face shows its starting colours: the window has painted."""
        return self.wait_on_screen(clock.wait_for_colours, FORESTGREEN, BLACK, "the first paint")

    #==========================================================================
    def keep(self, shot, label=""):
        """Saves `shot` as an artefact named after the test; returns its path."""
        os.makedirs(settings.artefacts, exist_ok=True)
        stem = os.path.join(settings.artefacts, re.sub(r"[^\w.-]+", "_", self.id() + label))
        path, count = stem + ".png", 1
        # Several failing cases of one table each keep their own shot.
        while path in self.kept:
            count += 1
            path = "%s-%d.png" % (stem, count)
        self.kept.add(path)
        shot.save_png(path)
        return path

    def fail_on_screen(self, message, shot=None):
        """Fails with `message`, keeping `shot` (default: the screen now) and naming its file."""
        try:
            where = self.keep(shot or self.rig.screenshot())
        except Exception as error:  # a desktop that is gone has no screen to keep
            where = "none: %s" % error
        self.fail("%s (screenshot: %s)" % (message, where))

    def judge(self, condition, message, shot):
        """Fails with `message`, keeping `shot`, unless `condition`."""
        if not condition:
            self.fail_on_screen(message, shot)

    def wait_on_screen(self, waiting, *args, **kwargs):
        """Runs a bounded wait (a ``Clock`` wait, ``rig.wait_until``...) and returns its result.

        When it runs out, the test fails keeping the last screenshot the wait
        judged, or the screen as it is then if it took none.
        """
        before = self.rig.last_screenshot
        try:
            return waiting(*args, **kwargs)
        except WaitTimeout as timeout:
            judged = self.rig.last_screenshot
            self.fail_on_screen(str(timeout), judged if judged is not before else None)


#==============================================================================
def groups(module):
    """(class name, extra labels) of each class of `module` that unittest would run, in its order."""
    found = []

    def walk(tests):
        for test in tests:
            if isinstance(test, unittest.TestSuite):
                walk(test)
            elif type(test).__name__ not in [name for name, _ in found]:
                found.append((type(test).__name__, tuple(getattr(test, "extra_labels", ()))))
    walk(unittest.defaultTestLoader.loadTestsFromModule(module))
    return found


def main(add_arguments=None):
    """Parses the common command line (and the suite's own options), then runs unittest.

    `add_arguments(parser)` adds the suite's own options; they land in ``settings`` too.
    """
    script = sys.modules["__main__"]
    parser = argparse.ArgumentParser(description=(script.__doc__ or "").strip().split("\n")[0])
    parser.add_argument("--list-groups", action="store_true",
                        help="print each test class with its extra CTest labels, and run nothing")
    parser.add_argument("--app", help="path of the built talvorin executable")
    parser.add_argument("--artefacts", default=os.path.join(os.getcwd(), "artefacts"),
                        help="folder for screenshots of failed checks (its old ones are removed)")
    parser.add_argument("--timeout-scale", type=float, default=1.0,
                        help="factor on every bound of every wait, for instrumented builds or slow machines")
    parser.add_argument("--sanitized", action="store_true",
                        help="the app is built with AddressSanitizer (checks of its memory use do not hold)")
    if add_arguments:
        add_arguments(parser)
    options, rest = parser.parse_known_args()

    if options.list_groups:
        for name, labels in groups(script):
            print(" ".join((name,) + labels))
        return
    if not options.app:
        parser.error("--app is required")

    vars(settings).update(vars(options))
    settings.app = os.path.abspath(options.app)
    # Shots left from an earlier run would pass for failures of this one.
    if os.path.isdir(settings.artefacts):
        for name in os.listdir(settings.artefacts):
            if name.endswith(".png"):
                os.remove(os.path.join(settings.artefacts, name))
    unittest.main(module=script, argv=[sys.argv[0]] + rest, verbosity=2)
