# Prints the colour of points of the X screen as "R G B" (0 to 255 each), one line per point, the
# points given as "X Y" pairs on the command line: what a person sees there, whatever program drew
# it. Uses libX11 only, through ctypes.
import ctypes
import sys

ALL_PLANES = ctypes.c_ulong(-1).value
Z_PIXMAP = 2

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
coordinates = [int(value) for value in sys.argv[1:]]
for x, y in zip(coordinates[0::2], coordinates[1::2]):
    image = x11.XGetImage(display, x11.XDefaultRootWindow(display), x, y, 1, 1, ALL_PLANES,
                          Z_PIXMAP)
    if not image:
        sys.exit("no image of the point %d %d" % (x, y))
    pixel = x11.XGetPixel(image, 0, 0)
    x11.XDestroyImage(image)
    print((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF)
