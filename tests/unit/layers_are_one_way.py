#!/usr/bin/env python3
"""scripts/check-layers.py on the real tree and on copies of it with a fault
put in: it passes the tree, and fails a folder cycle, an include that the
architecture's "May include" column does not allow, a folder missing from that
table and a native header reaching the clock face, naming the files.

Usage: layers_are_one_way.py   (from anywhere; finds the repository itself)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-layers.py")


def check(source):
    return subprocess.run([sys.executable, "-B", CHECK, source], capture_output=True, text=True, timeout=60)


class LayersTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="talvorin-layers-")
        self.source = os.path.join(self.scratch, "source")
        shutil.copytree(os.path.join(ROOT, "source"), self.source)
        shutil.copytree(os.path.join(ROOT, "docs"), os.path.join(self.scratch, "docs"))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def add_include(self, path, line):
        full = os.path.join(self.source, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        text = ""
        if os.path.exists(full):
            with open(full, encoding="utf-8") as f:
                text = f.read()
        with open(full, "w", encoding="utf-8") as f:
            f.write(line + "\n" + text)

    def test_the_tree_is_one_way(self):
        result = check(self.source)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_tree_without_its_table_is_not_judged(self):
        shutil.rmtree(os.path.join(self.scratch, "docs"))
        result = check(self.source)
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("architecture.md", result.stderr)

    def test_faults_put_in_are_named(self):
        cases = [
            # (what, file, include put in, what the failure must name)
            ("two folders include each other", "platform/x11/XProperty.h",
             '#include "platform/displays/WorkArea.h"', "platform/x11 -> platform/displays"),
            ("the bus using the menus", "platform/bus/GLibLoop.h",
             '#include "platform/menus/MainMenu.h"', "platform/bus -> platform/menus"),
            ("a ring of three", "platform/displays/WorkArea.h",
             '#include "platform/pacing/FrameRate.h"', "platform/window -> platform/displays"),
            ("the platform using the face", "platform/fonts/ClockFont.h",
             '#include "clock/MainComponent.h"', "platform/fonts -> clock"),
            ("a native header reaching the face", "platform/fonts/ClockFont.h",
             "#include <X11/Xlib.h>", "clock/MainComponent.cpp -> platform/fonts/ClockFont.h -> <X11/Xlib.h>"),
            # No cycle in these: only the table forbids them.
            ("a folder the table does not let it include", "platform/menus/MenuUse.h",
             '#include "platform/displays/WorkArea.h"', "platform/menus may not include platform/displays"),
            ("a header of a folder of which the table allows another", "clock/MainComponent.h",
             '#include "platform/displays/WorkArea.h"', "clock may not include platform/displays"),
            ("a folder the table does not list", "platform/newjob/Thing.h",
             '#include "platform/bus/GLibLoop.h"', "platform/newjob is not in docs/architecture.md's table"),
        ]
        for what, path, line, named in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                self.add_include(path, line)
                result = check(self.source)
                self.assertEqual(result.returncode, 1, f"{what}: passed\n{result.stdout}{result.stderr}")
                self.assertIn(named, result.stderr)


if __name__ == "__main__":
    unittest.main()
