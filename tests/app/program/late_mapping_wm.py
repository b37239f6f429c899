#!/usr/bin/env python3
"""A window manager that maps late: each window asking to be mapped is mapped
half a second later, whatever its client did meanwhile, and a late unmap of a
window it has not mapped yet is not looked at. Compositing window managers
can behave like this under load (they map once the window's first frame is
ready), which is what a window shown and at once taken away again must
survive: once the program is done with a window, nothing may stay on the
screen. Other requests (moves, sizes) are granted at once.

Runs until killed; prints "ready" once it manages the screen."""
import ctypes
import select
import sys
import time

DELAY = 0.5
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]

# Windows gone before their turn come: their errors are expected.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x.XSetErrorHandler(ERROR_HANDLER)

display = ctypes.c_void_p(x.XOpenDisplay(None))
if not display:
    sys.exit("no display")
root = x.XDefaultRootWindow(display)
SUBSTRUCTURE_REDIRECT = 1 << 20
SUBSTRUCTURE_NOTIFY = 1 << 19
x.XSelectInput(display, root, SUBSTRUCTURE_REDIRECT | SUBSTRUCTURE_NOTIFY)
x.XSync(display, 0)
print("ready", flush=True)

MAP_REQUEST = 20
CONFIGURE_REQUEST = 23
event = (ctypes.c_long * 24)()
raw = ctypes.cast(event, ctypes.POINTER(ctypes.c_ubyte))
pending = []  # (when, window)
fd = x.XConnectionNumber(display)


def field(offset, kind):
    return kind.from_address(ctypes.addressof(event) + offset).value


while True:
    now = time.monotonic()
    due = [w for when, w in pending if when <= now]
    pending = [(when, w) for when, w in pending if when > now]
    for window in due:
        x.XMapWindow(display, window)
    if due:
        x.XFlush(display)
    while x.XPending(display):
        x.XNextEvent(display, event)
        kind = field(0, ctypes.c_int)
        if kind == MAP_REQUEST:
            pending.append((time.monotonic() + DELAY, field(40, ctypes.c_ulong)))
        elif kind == CONFIGURE_REQUEST:
            window = field(40, ctypes.c_ulong)
            cx, cy = field(48, ctypes.c_int), field(52, ctypes.c_int)
            cw, ch = field(56, ctypes.c_int), field(60, ctypes.c_int)
            if cw > 0 and ch > 0:
                x.XMoveResizeWindow(display, window, cx, cy, cw, ch)
                x.XFlush(display)
    timeout = 0.05 if pending else 1.0
    select.select([fd], [], [], timeout)
