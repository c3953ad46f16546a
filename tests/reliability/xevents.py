"""A small X client of the tests' own: structure events that the server never sent.

Any client may send any event to any window (XSendEvent); the server marks it
``send_event``, and that mark is all that tells it from the server's own. The
command-line tools send only client messages, so this speaks to libX11
directly through ctypes.

    send_structure_event(":5", 0x1c00007, "UnmapNotify")
"""

import ctypes
import ctypes.util

__all__ = ["EVENT_TYPES", "send_structure_event"]

# X.h's event numbers of the events that say what happened to a window's structure.
EVENT_TYPES = {"DestroyNotify": 17, "UnmapNotify": 18, "MapNotify": 19, "ReparentNotify": 21}

# Delivered only to clients that selected it on the window: the window's owner
# (the framework selects it for painting) and anyone else who asked to see it
# drawn, never the window manager.
EXPOSURE_MASK = 1 << 15


class _StructureEvent(ctypes.Structure):
    # The fields these four events share, in Xlib's order: for each of them
    # the window the event is reported to comes first, then the window it is about.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class _XEvent(ctypes.Union):
    # Xlib's XEvent is a union padded to 24 longs.
    _fields_ = [("structure", _StructureEvent), ("pad", ctypes.c_long * 24)]


class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))
_errors = []


@_ErrorHandler
def _note_error(display, error):
    # Xlib's own handler would end this whole process.
    _errors.append("X error %d of request %d on 0x%x" % (error.contents.error_code, error.contents.request_code,
                                                         error.contents.resourceid))
    return 0


_xlib = None


def _library():
    global _xlib
    if _xlib is None:
        _xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        _xlib.XSetErrorHandler.argtypes = [_ErrorHandler]
        _xlib.XSetErrorHandler(_note_error)
        _xlib.XOpenDisplay.restype = ctypes.c_void_p
        _xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                     ctypes.POINTER(_XEvent)]
        _xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        _xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return _xlib


def send_structure_event(display, window, kind):
    """Sends `window` a synthetic `kind` (a key of EVENT_TYPES) about itself, as a hostile client would."""
    xlib = _library()
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open X display %r" % display)
    try:
        del _errors[:]
        event = _XEvent()
        event.structure.type = EVENT_TYPES[kind]
        event.structure.display = connection
        event.structure.event = event.structure.window = int(window, 16) if isinstance(window, str) else window
        if not xlib.XSendEvent(connection, event.structure.window, 0, EXPOSURE_MASK, ctypes.byref(event)):
            raise RuntimeError("XSendEvent of %s to %s failed" % (kind, window))
        xlib.XSync(connection, 0)
        if _errors:
            raise RuntimeError("%s to %s: %s" % (kind, window, "; ".join(_errors)))
    finally:
        xlib.XCloseDisplay(connection)
