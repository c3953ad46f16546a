"""Several monitors for the rig: Xorg with the dummy driver, its outputs
(DUMMY0..15) turned on, moved and off with xrandr, openbox, picom and a
40 px panel on the primary.

Xvfb has one RandR output only; the dummy driver gives Xorg sixteen, which
xrandr treats as monitors plugged in and out. Each server has a config file,
log and display number of its own (-displayfd), in the test's folder.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PANEL = 40

CONFIG = """\
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
    Option "BlankTime" "0"
    Option "StandbyTime" "0"
    Option "SuspendTime" "0"
    Option "OffTime" "0"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 512000
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 8192 4096
    EndSubSection
EndSection
"""


def xorg(folder):
    """The rig's ``server``: Xorg on the dummy driver, its files in `folder`.

    As root Xorg takes -config as any absolute path; -sharevts and -novtswitch
    keep it off the consoles a container does not have.
    """
    os.makedirs(folder, exist_ok=True)
    config = os.path.join(folder, "xorg.conf")
    with open(config, "w") as file:
        file.write(CONFIG)

    def argv(fd):
        return ["Xorg", "-config", config, "-noreset", "-nolisten", "tcp", "-logfile", os.path.join(folder, "xorg.log"),
                "-novtswitch", "-sharevts", "-displayfd", str(fd)]
    return argv


class Monitor:
    """One output as xrandr sets it; `dpi` gives it a physical size (the
    dummy driver's WIDTH_MM and HEIGHT_MM), which the framework scales by."""

    def __init__(self, output, width, height, x, y, primary=False, dpi=None):
        self.output, self.width, self.height, self.x, self.y, self.primary = output, width, height, x, y, primary
        self.dpi = dpi

    @property
    def rect(self):
        return (self.x, self.y, self.width, self.height)

    def __repr__(self):
        return "%s %dx%d+%d+%d%s" % (self.output, self.width, self.height, self.x, self.y, " primary" if self.primary else "")


def outputs(rig):
    """The outputs that are on: {name: Monitor}."""
    found = {}
    for line in rig.run("xrandr", "--query").splitlines():
        match = re.match(r"(\S+) connected (primary )?(\d+)x(\d+)\+(\d+)\+(\d+)", line)
        if match:
            found[match.group(1)] = Monitor(match.group(1), *(int(match.group(i)) for i in (3, 4, 5, 6)),
                                            primary=bool(match.group(2)))
    return found


def ensure_mode(rig, output, width, height):
    name = "%dx%d" % (width, height)
    listing = rig.run("xrandr", "--query")
    if not re.search(r"^\s+%s\s" % name, listing, re.M):
        timings = rig.run_local("gtf", str(width), str(height), "60")
        line = re.search(r'Modeline\s+"[^"]+"\s+(.*)', timings).group(1).split()
        rig.run("xrandr", "--newmode", name, *line)
    block = re.search(r"^%s .*?(?=^\S)" % re.escape(output), listing + "END\n", re.M | re.S)
    if not block or not re.search(r"^\s+%s\s" % name, block.group(0), re.M):
        rig.run("xrandr", "--addmode", output, name, check=False)
    return name


def apply(rig, monitors):
    """Makes the outputs exactly `monitors` (the rest off), in one xrandr command."""
    argv = ["xrandr"]
    wanted = {m.output for m in monitors}
    for m in monitors:
        mode = ensure_mode(rig, m.output, m.width, m.height)
        argv += ["--output", m.output, "--mode", mode, "--pos", "%dx%d" % (m.x, m.y)] + (["--primary"] if m.primary else [])
    for name in outputs(rig):
        if name not in wanted:
            argv += ["--output", name, "--off"]
    for m in monitors:
        if m.dpi:
            argv += ["--output", m.output, "--set", "WIDTH_MM", str(round(m.width * 25.4 / m.dpi)),
                     "--set", "HEIGHT_MM", str(round(m.height * 25.4 / m.dpi))]
    rig.run(*argv)
    rig.wait_until(lambda: {n: m.rect for n, m in outputs(rig).items()} == {m.output: m.rect for m in monitors},
                   "the outputs %r" % (monitors,), 20, seen=lambda: outputs(rig))


def usable(monitor, edge):
    """A monitor's rectangle less the panel on `edge` (None: no panel on it)."""
    x, y, w, h = monitor.rect
    if edge == "top":
        return (x, y + PANEL, w, h - PANEL)
    if edge == "bottom":
        return (x, y, w, h - PANEL)
    return (x, y, w, h)


class Session:
    """openbox, picom and a panel on one monitor, on the rig's Xorg, for tests/e2e/rig.py.

    `layout` is the list of Monitor the server starts with; `panel` the
    (output, edge) the panel goes on (default: the primary, at the bottom).
    """

    def __init__(self, folder, layout, panel=None):
        self.folder = folder
        self.layout = layout
        self.panel_on = panel
        self.panel = None
        self.rig = None

    def start(self, rig):
        self.rig = rig
        rig.run_local = lambda *argv: subprocess.run(list(argv), capture_output=True, text=True, check=True).stdout
        apply(rig, self.layout)
        rig.run("xsetroot", "-solid", "#%02x%02x%02x" % rig.root_rgb)
        rig.service(["openbox", "--sm-disable"], log=os.path.join(self.folder, "openbox.log"))
        rig.wait_for_window_manager("openbox")
        rig.service(["picom", "--backend", "xrender", "--no-fading-openclose"], log=os.path.join(self.folder, "picom.log"))
        self.put_panel(*(self.panel_on or (next(m.output for m in self.layout if m.primary), "bottom")))

    def put_panel(self, output, edge):
        """(Re)places the panel along `edge` of `output`; waits for the work area to leave room for it."""
        rig = self.rig
        if self.panel is not None:
            self.panel.terminate()
            self.panel.wait(10)
            rig._services.remove(self.panel)
        monitor = outputs(rig)[output]
        screen = rig.run("xdpyinfo")
        width, height = (int(v) for v in re.search(r"dimensions:\s+(\d+)x(\d+)", screen).groups())
        y = monitor.y if edge == "top" else monitor.y + monitor.height - PANEL
        self.panel = rig.service([sys.executable, os.path.join(HERE, "panel.py"), str(monitor.x), str(y),
                                  str(monitor.width), str(PANEL), edge, str(width), str(height)],
                                 log=os.path.join(self.folder, "panel.log"))
        self.panel_at = (output, edge)
        # openbox answers the strut with a new work area.
        rig.wait_until(lambda: rig.work_area() not in (None, (0, 0, width, height)),
                       "the work area to leave room for the panel", 20, seen=rig.work_area)

    def stop(self):
        pass
