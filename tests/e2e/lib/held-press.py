# Holds the next press of the first mouse button at the X server, as a window manager does that
# looks at each press before the window gets it (to focus or raise the window): the press, and
# what the pointer does after it, wait while the keyboard goes on to the focused window. Says
# "ready" once it holds the button, "pressed" once a press is held, and hands that press on to
# the window when a line comes on its standard input. Uses libX11 only, through ctypes.
import ctypes
import sys

BUTTON1 = 1
ANY_MODIFIER = 1 << 15
BUTTON_PRESS_MASK = 1 << 2
BUTTON_RELEASE_MASK = 1 << 3
GRAB_MODE_SYNC = 0
GRAB_MODE_ASYNC = 1
REPLAY_POINTER = 2
CURRENT_TIME = 0
BUTTON_PRESS = 4

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGrabButton.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                            ctypes.c_int, ctypes.c_uint, ctypes.c_int, ctypes.c_int,
                            ctypes.c_ulong, ctypes.c_ulong]
x11.XUngrabButton.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong]
x11.XAllowEvents.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_ulong]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("held-press: cannot open the display")
root = x11.XDefaultRootWindow(display)
x11.XGrabButton(display, BUTTON1, ANY_MODIFIER, root, False,
                BUTTON_PRESS_MASK | BUTTON_RELEASE_MASK, GRAB_MODE_SYNC, GRAB_MODE_ASYNC, 0, 0)
x11.XSync(display, False)
print("ready", flush=True)

event = ctypes.create_string_buffer(192)
while True:
    x11.XNextEvent(display, event)
    if ctypes.c_int.from_buffer(event).value == BUTTON_PRESS:
        break
print("pressed", flush=True)

sys.stdin.readline()
x11.XAllowEvents(display, REPLAY_POINTER, CURRENT_TIME)
x11.XUngrabButton(display, BUTTON1, ANY_MODIFIER, root)
x11.XSync(display, False)
print("handed on", flush=True)
