"""A 40 px panel for the monitors suite: a dock window along one edge of a
monitor that reserves its room with _NET_WM_STRUT_PARTIAL, as task bars do.

    panel.py X Y WIDTH HEIGHT EDGE SCREEN_WIDTH SCREEN_HEIGHT

EDGE is top or bottom; the strut is measured from that edge of the screen.
Speaks to the X server through libX11 with ctypes; runs until it is ended.
"""
import ctypes
import ctypes.util
import signal
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XMoveWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XSetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]


class SizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long)] + [(n, ctypes.c_int) for n in (
        "x", "y", "width", "height", "min_width", "min_height", "max_width", "max_height", "width_inc",
        "height_inc", "min_aspect_x", "min_aspect_y", "max_aspect_x", "max_aspect_y", "base_width",
        "base_height", "win_gravity")]


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    edge = sys.argv[5]
    screen_width, screen_height = int(sys.argv[6]), int(sys.argv[7])
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("panel: no display")
    root = x11.XDefaultRootWindow(display)
    window = x11.XCreateSimpleWindow(display, root, x, y, width, height, 0, 0, 0x3c3c50)
    atom = lambda name: x11.XInternAtom(display, name.encode(), 0)

    def cardinals(name, kind, values):
        data = (ctypes.c_long * len(values))(*values)
        x11.XChangeProperty(display, window, atom(name), atom(kind), 32, 0, data, len(values))

    cardinals("_NET_WM_WINDOW_TYPE", "ATOM", [atom("_NET_WM_WINDOW_TYPE_DOCK")])
    # left, right, top, bottom, then each band's start and end along its edge
    strut = [0] * 12
    if edge == "top":
        strut[2], strut[8], strut[9] = y + height, x, x + width - 1
    else:
        strut[3], strut[10], strut[11] = screen_height - y, x, x + width - 1
    cardinals("_NET_WM_STRUT_PARTIAL", "CARDINAL", strut)
    cardinals("_NET_WM_STRUT", "CARDINAL", strut[:4])
    cardinals("_NET_WM_DESKTOP", "CARDINAL", [0xffffffff])
    hints = SizeHints(flags=1 | 2 | 4 | 8, x=x, y=y, width=width, height=height)  # US/P position and size
    x11.XSetWMNormalHints(display, window, ctypes.byref(hints))
    x11.XMapWindow(display, window)
    x11.XMoveWindow(display, window, x, y)
    x11.XSync(display, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
