"""Start-up (exec to window mapped and first painted) on each kind of session bus.

Usage: startup_buses.py RUNS STARTUP_PROBE STAND_IN_REGISTRAR PROGRAM

In a private Xvfb (black root) with openbox, talvorin_startup_probe times
PROGRAM with: no session bus; a private dbus-daemon without a registrar;
the same with the stand-in registrar taking windows (tests/support); the
same with it refusing them; a socket that accepts and stays silent; one that
authenticates and stays silent (tests/reliability/buses.py). A run the probe
has not finished within 60 s (a program that neither maps nor quits on
SIGTERM) is ended with SIGKILL and reported as such.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "reliability"))
from buses import SilentBus  # noqa: E402


def main():
    runs, probe, registrar, program = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    services = []
    folder = tempfile.mkdtemp(prefix="talvorin-buses-")

    def service(argv, env=None, **kwargs):
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
        services.append(process)
        return process

    try:
        read_end, write_end = os.pipe()
        service(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-br", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        display = ":" + os.read(read_end, 16).decode().strip()
        os.close(read_end)
        env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY")}
        env["DISPLAY"] = display
        service(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)

        socket = os.path.join(folder, "bus")
        address = "unix:path=" + socket
        service(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not os.path.exists(socket):
            time.sleep(0.05)

        def measure(what, extra):
            probe_env = dict(env, **extra)
            process = subprocess.Popen([probe, runs, program], env=probe_env, stdout=subprocess.PIPE, text=True,
                                       start_new_session=True)
            try:
                out, _ = process.communicate(timeout=60)
                print("%-44s %s" % (what, out.strip().splitlines()[-1]))
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                print("%-44s no window within 20 s, and SIGTERM did not end it (ended by SIGKILL)" % what)
            sys.stdout.flush()

        def with_registrar(mode):
            log = open(os.path.join(folder, mode + ".log"), "w+")
            stand_in = service([registrar, mode], env=dict(env, DBUS_SESSION_BUS_ADDRESS=address), stdout=log)
            while "ready" not in open(log.name).read():
                time.sleep(0.05)
            return stand_in

        measure("no session bus", {})
        measure("a bus without a registrar", {"DBUS_SESSION_BUS_ADDRESS": address})
        stand_in = with_registrar("accept")
        measure("a bus with a registrar (takes the window)", {"DBUS_SESSION_BUS_ADDRESS": address})
        stand_in.terminate()
        stand_in.wait()
        stand_in = with_registrar("refuse")
        measure("a registrar that refuses", {"DBUS_SESSION_BUS_ADDRESS": address})
        stand_in.terminate()
        stand_in.wait()
        for authenticate, what in ((False, "a socket that accepts, silent"), (True, "a bus that authenticates, then silent")):
            bus = SilentBus(os.path.join(folder, "silent%d" % authenticate), authenticate)
            measure(what, {"DBUS_SESSION_BUS_ADDRESS": bus.address})
            bus.close()
    finally:
        for process in reversed(services):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            process.wait()


if __name__ == "__main__":
    main()
