#!/usr/bin/env python3
"""Times a program's start as a player sees it.

startup.py GFX gdi|ddraw LAUNCHED_MS

LAUNCHED_MS is the wall-clock time of the launch in milliseconds since the
epoch. Waits for the program's window (named "Quarzo...") and then for the
left part of the title logo (gfx/title_top.bmp) in its client area (gdi) or
at the top-left of the screen (ddraw), and prints
"window W ms after launch, title T ms after the window". Windows and screen
are read from the X server itself every few milliseconds (xdotool and a
screenshot tool take a tenth of a second a look). Exits 1 when either does
not come within 60 s.
"""
import ctypes
import os
import sys
import time

from screen import read_bmp

TOLERANCE = 12          # 16-bit colour loses up to 8 per channel
MIN_SHARE = 0.98
DEADLINE_S = 60


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2


class Screen:
    def __init__(self):
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                        ctypes.POINTER(ctypes.c_uint)]
        self.x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
        self.x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                   ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("no X display")
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.depth = self.x11.XDefaultDepth(self.display, 0)

    def shows(self, ox, oy, width, height, samples):
        """Whether all but 2 % of the samples (x, y, colour) are on screen at (ox, oy)."""
        image = self.x11.XGetImage(self.display, self.root, ox, oy, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return False
        matching = sum(1 for x, y, colour in samples
                       if all(abs(a - b) <= TOLERANCE for a, b in zip(self.rgb(self.x11.XGetPixel(image, x, y)), colour)))
        self.x11.XDestroyImage(image)
        return matching >= MIN_SHARE * len(samples)

    def game_window(self):
        """The on-screen position of a shown window whose name starts with "Quarzo", or None."""
        root, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
        children = ctypes.POINTER(ctypes.c_ulong)()
        if not self.x11.XQueryTree(self.display, self.root, root, parent, children, count):
            return None
        try:
            for i in range(count.value):
                name = ctypes.c_char_p()
                if not self.x11.XFetchName(self.display, children[i], ctypes.byref(name)) or not name.value:
                    continue
                quarzo = name.value.startswith(b"Quarzo")
                self.x11.XFree(name)
                attributes = WindowAttributes()
                if not quarzo or not self.x11.XGetWindowAttributes(self.display, children[i], attributes):
                    continue
                if attributes.map_state != IS_VIEWABLE:
                    continue
                x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
                self.x11.XTranslateCoordinates(self.display, children[i], self.root, 0, 0, x, y, child)
                return x.value, y.value
            return None
        finally:
            if children:
                self.x11.XFree(children)

    def rgb(self, pixel):
        if self.depth == 16:
            r, g, b = pixel >> 11 & 31, pixel >> 5 & 63, pixel & 31
            return r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2
        return pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    gfx, program, launched = sys.argv[1], sys.argv[2], int(sys.argv[3]) / 1000
    _, _, logo = read_bmp(os.path.join(gfx, "title_top.bmp"))
    samples = [(x, y, logo[y][x]) for y in range(2, 110, 6) for x in range(3, 480, 9)]
    screen = Screen()
    while (origin := screen.game_window()) is None:
        if time.time() - launched > DEADLINE_S:
            sys.exit(f"no window of quarzo-{program} within {DEADLINE_S}s")
        time.sleep(0.002)
    window_at = time.time()
    if program == "ddraw":   # full screen: the picture starts at the screen's corner
        origin = 0, 0
    while not screen.shows(*origin, 480, 110, samples):
        if time.time() - launched > DEADLINE_S:
            sys.exit(f"no title of quarzo-{program} within {DEADLINE_S}s")
        time.sleep(0.002)
    title_at = time.time()
    print(f"window {1000 * (window_at - launched):.0f} ms after launch, "
          f"title {1000 * (title_at - window_at):.0f} ms after the window")
    return 0


if __name__ == "__main__":
    sys.exit(main())
