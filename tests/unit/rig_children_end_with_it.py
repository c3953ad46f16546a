"""What a test run starts ends with it, however the run ends: SIGKILL included.

Usage: rig_children_end_with_it.py PATH_OF_talvorin_tests PATH_OF_talvorin

Two runs are killed with SIGKILL in the middle, as CTest does on a timeout:
the unit test program during its tests on a private session bus (its Xvfb and
dbus-daemon), and the reliability suite while xfwm4 runs there on a session
bus of its own (Xvfb, the clock, dbus-daemon, xfwm4). Every process that
descended from the run when it was killed must end soon after, none left
adopted by init. The bounds are generous ones, which say what they saw.
"""

import os
import signal
import subprocess
import sys
import time

from quit_signals_end_the_run import ended

HERE = os.path.dirname(os.path.abspath(__file__))
BOUND = 60  # seconds for the run to reach the moment; its children end in far less


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as file:
            return file.read().strip()
    except OSError:
        return "?"


def descendants(pid):
    """Every process below `pid` now, as {pid: name}."""
    found, todo = {}, [pid]
    while todo:
        parent = todo.pop()
        try:
            tasks = os.listdir("/proc/%d/task" % parent)
        except OSError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/children" % (parent, task)) as file:
                    children = [int(c) for c in file.read().split()]
            except OSError:
                continue
            for child in children:
                if child not in found:
                    found[child] = comm(child)
                    todo.append(child)
    return found


def kill_mid_run(argv, moment, what):
    """Starts `argv`, waits until its descendants' names include all of `moment`,
    SIGKILLs it alone and checks they all end; returns a problem or None."""
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               start_new_session=True)
    children = {}
    try:
        deadline = time.monotonic() + BOUND
        while not set(moment) <= set(children.values()):
            if process.poll() is not None or time.monotonic() > deadline:
                return "%s never ran %s; it had %r" % (what, " and ".join(moment), sorted(children.values()))
            time.sleep(0.02)
            children = descendants(process.pid)
        process.kill()
        process.wait()
        deadline = time.monotonic() + 10
        while not all(ended(c) for c in children) and time.monotonic() < deadline:
            time.sleep(0.1)
        left = {c: name for c, name in children.items() if not ended(c)}
        if left:
            return "%s killed: %r still run, of %r" % (what, left, children)
        print("  %s killed: all of %s ended" % (what, ", ".join(sorted(children.values()))))
        return None
    finally:
        # Whatever this run itself started and is still there, by pid.
        for child in children:
            if not ended(child):
                try:
                    os.kill(child, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    tests, app = sys.argv[1], sys.argv[2]
    runs = (
        ([tests, "--gtest_filter=GlobalMenuBusTest.*"], ("Xvfb", "dbus-daemon"), "the unit test program"),
        ([sys.executable, "-B", os.path.join(HERE, "..", "reliability", "test_reliability.py"), "--app", app,
          "--timeout-scale", "3", "LateWindowManager"], ("Xvfb", "dbus-daemon", "xfwm4"), "the reliability suite"),
    )
    failures = [problem for argv, moment, what in runs for problem in [kill_mid_run(argv, moment, what)] if problem]
    for problem in failures:
        print("  FAILED: " + problem)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
