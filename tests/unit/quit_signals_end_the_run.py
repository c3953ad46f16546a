"""The unit test program ends at once on a quit signal, whichever test is running.

Usage: quit_signals_end_the_run.py PATH_OF_talvorin_tests

Starts the whole run, sends the signal a moment later, as a developer's Ctrl+C
(to the process group) or a kill (to the process alone) would, and checks that
the program ends with that signal's default status and takes the X server it
started with it. The only bound is a generous one, which says what it saw.
"""

import os
import re
import signal
import subprocess
import sys
import time

BOUND = 60  # seconds; the whole run takes longer, the signal's end far less


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as file:
            return [int(c) for c in file.read().split()]
    except OSError:
        return []


def ended(pid):
    """Gone, or a zombie waiting for whichever process adopted it."""
    try:
        with open("/proc/%d/stat" % pid) as file:
            return file.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def last_test(output):
    started = re.findall(r"^\[ RUN      \] (\S+)", output, re.M)
    return started[-1] if started else "none yet"


def run(binary, signum, delay, to_group, tests):
    # With the signals' default actions, whatever this script was started with.
    process = subprocess.Popen(["env", "--default-signal=INT,TERM,HUP", binary, "--gtest_filter=" + tests], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        time.sleep(delay)
        servers = [c for c in children(process.pid) if "Xvfb" in open("/proc/%d/comm" % c).read()]
        if to_group:
            os.killpg(process.pid, signum)
        else:
            os.kill(process.pid, signum)
        sent = time.monotonic()
        try:
            output, _ = process.communicate(timeout=BOUND)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
            return "still running %d s after the signal, in %s" % (BOUND, last_test(output.decode(errors="replace")))
        took = time.monotonic() - sent
        output = output.decode(errors="replace")
        if process.returncode != -signum:
            return "status %d instead of %d, %.1f s after the signal, in %s; its last lines: %s" % (
                process.returncode, -signum, took, last_test(output), output.strip().splitlines()[-3:])
        deadline = time.monotonic() + 10
        while not all(ended(s) for s in servers) and time.monotonic() < deadline:
            time.sleep(0.1)
        left = [s for s in servers if not ended(s)]
        if left:
            return "its X server (pid %s) still runs after it ended" % left
        print("  ended by the signal %.2f s after it, in %s" % (took, last_test(output)))
        return None
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def main():
    binary = sys.argv[1]
    failures = []
    # The whole run, and the run without its longest tests, so that the
    # signals land in different tests.
    cases = ((signal.SIGINT, 0.5, True, "*"), (signal.SIGINT, 1.0, False, "-MainWindowTest.*"),
             (signal.SIGTERM, 0.5, False, "*"), (signal.SIGTERM, 1.5, True, "-MainWindowTest.*"))
    for signum, delay, to_group, tests in cases:
        case = "%s %.1f s into the tests %s, to the %s" % (signal.Signals(signum).name, delay, tests,
                                                           "process group" if to_group else "process")
        print(case)
        problem = run(binary, signum, delay, to_group, tests)
        if problem:
            print("  FAILED: " + problem)
            failures.append(case)
    if failures:
        print("%d of %d failed: %s" % (len(failures), len(cases), "; ".join(failures)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
