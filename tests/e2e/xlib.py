"""The few X queries the harness polls, through libX11 with ctypes: windows by title, their
map and window-manager state, their place on the screen, properties, a selection's owner and
the screen's pixels. Polling these through command-line tools would start a process for every
look, several times a second in every scenario running at once.

Input is not sent from here: xdotool does that, as a user's hand would (XTEST).
"""

import ctypes
import ctypes.util
from ctypes import (CFUNCTYPE, POINTER, Structure, byref, c_char_p, c_int, c_long, c_uint,
                    c_ulong, c_void_p, string_at)

IS_VIEWABLE = 2
ANY_PROPERTY_TYPE = 0
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class _WindowAttributes(Structure):
    _fields_ = [("x", c_int), ("y", c_int), ("width", c_int), ("height", c_int),
                ("border_width", c_int), ("depth", c_int), ("visual", c_void_p),
                ("root", c_ulong), ("class_", c_int), ("bit_gravity", c_int),
                ("win_gravity", c_int), ("backing_store", c_int), ("backing_planes", c_ulong),
                ("backing_pixel", c_ulong), ("save_under", c_int), ("colormap", c_ulong),
                ("map_installed", c_int), ("map_state", c_int), ("all_event_masks", c_long),
                ("your_event_mask", c_long), ("do_not_propagate_mask", c_long),
                ("override_redirect", c_int), ("screen", c_void_p)]


class _Image(Structure):
    pass


_DestroyImage = CFUNCTYPE(c_int, POINTER(_Image))


class _ImageFuncs(Structure):
    _fields_ = [("create_image", c_void_p), ("destroy_image", _DestroyImage),
                ("get_pixel", c_void_p), ("put_pixel", c_void_p), ("sub_image", c_void_p),
                ("add_pixel", c_void_p)]


_Image._fields_ = [("width", c_int), ("height", c_int), ("xoffset", c_int), ("format", c_int),
                   ("data", c_void_p), ("byte_order", c_int), ("bitmap_unit", c_int),
                   ("bitmap_bit_order", c_int), ("bitmap_pad", c_int), ("depth", c_int),
                   ("bytes_per_line", c_int), ("bits_per_pixel", c_int),
                   ("red_mask", c_ulong), ("green_mask", c_ulong), ("blue_mask", c_ulong),
                   ("obdata", c_void_p), ("f", _ImageFuncs)]

_ErrorHandler = CFUNCTYPE(c_int, c_void_p, c_void_p)


def _load():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    signatures = {
        "XOpenDisplay": (c_void_p, [c_char_p]),
        "XCloseDisplay": (c_int, [c_void_p]),
        "XDefaultRootWindow": (c_ulong, [c_void_p]),
        "XInternAtom": (c_ulong, [c_void_p, c_char_p, c_int]),
        "XGetSelectionOwner": (c_ulong, [c_void_p, c_ulong]),
        "XQueryTree": (c_int, [c_void_p, c_ulong, POINTER(c_ulong), POINTER(c_ulong),
                               POINTER(POINTER(c_ulong)), POINTER(c_uint)]),
        "XGetWindowAttributes": (c_int, [c_void_p, c_ulong, POINTER(_WindowAttributes)]),
        "XTranslateCoordinates": (c_int, [c_void_p, c_ulong, c_ulong, c_int, c_int,
                                          POINTER(c_int), POINTER(c_int), POINTER(c_ulong)]),
        "XGetWindowProperty": (c_int, [c_void_p, c_ulong, c_ulong, c_long, c_long, c_int,
                                       c_ulong, POINTER(c_ulong), POINTER(c_int),
                                       POINTER(c_ulong), POINTER(c_ulong),
                                       POINTER(c_void_p)]),
        "XGetAtomName": (c_void_p, [c_void_p, c_ulong]),
        "XGetImage": (POINTER(_Image), [c_void_p, c_ulong, c_int, c_int, c_uint, c_uint,
                                        c_ulong, c_int]),
        "XSync": (c_int, [c_void_p, c_int]),
        "XFree": (c_int, [c_void_p]),
        "XSetErrorHandler": (c_void_p, [_ErrorHandler]),
        "XGetInputFocus": (c_int, [c_void_p, POINTER(c_ulong), POINTER(c_int)]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype, function.argtypes = restype, argtypes
    return lib


_lib = None


# A window may vanish between two requests (a box closing); Xlib's default handler would end
# the harness for that. Errors are counted instead and the request's answer is dropped.
def _count_error(display, event):
    Display.errors += 1
    return 0


_error_handler = _ErrorHandler(_count_error)


class Display:
    """A connection to one X display."""

    errors = 0

    def __init__(self, name):
        global _lib
        if _lib is None:
            _lib = _load()
            _lib.XSetErrorHandler(_error_handler)
        self._d = _lib.XOpenDisplay(name.encode())
        if not self._d:
            raise OSError(f"cannot open X display {name}")
        self.root = _lib.XDefaultRootWindow(self._d)
        self._atoms = {}

    def close(self):
        if self._d:
            _lib.XCloseDisplay(self._d)
            self._d = None

    def _checked(self, call):
        """Runs a request; None when the server answered with an error."""
        before = Display.errors
        result = call()
        _lib.XSync(self._d, 0)
        return None if Display.errors != before else result

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = _lib.XInternAtom(self._d, name.encode(), 0)
        return self._atoms[name]

    def atom_name(self, atom):
        pointer = _lib.XGetAtomName(self._d, atom)
        if not pointer:
            return ""
        try:
            return string_at(pointer).decode()
        finally:
            _lib.XFree(pointer)

    def input_focus(self):
        """The window that has the keyboard focus; 0 for none, 1 for wherever the pointer is."""
        window, revert_to = c_ulong(), c_int()
        _lib.XGetInputFocus(self._d, byref(window), byref(revert_to))
        return window.value

    def selection_owner(self, name):
        return _lib.XGetSelectionOwner(self._d, self.atom(name))

    def children(self, window):
        root, parent = c_ulong(), c_ulong()
        children, count = POINTER(c_ulong)(), c_uint()
        if not self._checked(lambda: _lib.XQueryTree(self._d, window, byref(root),
                                                     byref(parent), byref(children),
                                                     byref(count))):
            return []
        try:
            return [children[i] for i in range(count.value)]
        finally:
            if children:
                _lib.XFree(children)

    def all_windows(self):
        """Every window below the root, depth first."""
        found, pending = [], [self.root]
        while pending:
            for child in self.children(pending.pop()):
                found.append(child)
                pending.append(child)
        return found

    def property(self, window, name, type_name=None):
        """(type name, format, bytes) of a window's property, or None when it is not set."""
        req_type = self.atom(type_name) if type_name else ANY_PROPERTY_TYPE
        actual_type, actual_format = c_ulong(), c_int()
        count, after, data = c_ulong(), c_ulong(), c_void_p()
        status = self._checked(lambda: _lib.XGetWindowProperty(
            self._d, window, self.atom(name), 0, 1 << 16, 0, req_type, byref(actual_type),
            byref(actual_format), byref(count), byref(after), byref(data)))
        if status is None or status != 0 or not actual_type.value:
            if data:
                _lib.XFree(data)
            return None
        try:
            # Xlib hands format-32 items over as C longs.
            size = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(c_long)}
            raw = string_at(data, count.value * size[actual_format.value])
        finally:
            _lib.XFree(data)
        return actual_type.value, actual_format.value, raw

    def longs(self, window, name):
        """A format-32 property as a list of numbers (atoms, window ids, states)."""
        value = self.property(window, name)
        if not value or value[1] != 32:
            return []
        raw = value[2]
        step = ctypes.sizeof(c_long)
        return [int.from_bytes(raw[i:i + step], "little") for i in range(0, len(raw), step)]

    def title(self, window):
        value = self.property(window, "_NET_WM_NAME", "UTF8_STRING")
        if value is None:
            value = self.property(window, "WM_NAME")
        return value[2].decode(errors="replace") if value else None

    def attributes(self, window):
        attributes = _WindowAttributes()
        if not self._checked(lambda: _lib.XGetWindowAttributes(self._d, window,
                                                               byref(attributes))):
            return None
        return attributes

    def is_viewable(self, window):
        attributes = self.attributes(window)
        return attributes is not None and attributes.map_state == IS_VIEWABLE

    def geometry(self, window):
        """(x, y, width, height) on the screen, or None when the window has gone."""
        attributes = self.attributes(window)
        if attributes is None:
            return None
        x, y, child = c_int(), c_int(), c_ulong()
        if not self._checked(lambda: _lib.XTranslateCoordinates(
                self._d, window, self.root, 0, 0, byref(x), byref(y), byref(child))):
            return None
        return x.value, y.value, attributes.width, attributes.height

    def grab(self, x, y, width, height):
        """The screen's pixels in a rectangle, as RGB bytes, row by row."""
        image = self._checked(lambda: _lib.XGetImage(self._d, self.root, x, y, width, height,
                                                     ALL_PLANES, Z_PIXMAP))
        if not image:
            raise OSError(f"cannot read the screen at {width}x{height}+{x}+{y}")
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or (im.red_mask, im.green_mask, im.blue_mask) != (
                    0xFF0000, 0xFF00, 0xFF):
                raise OSError("the screen is not 24-bit RGB")
            stride = im.bytes_per_line
            raw = string_at(im.data, stride * height)
        finally:
            image.contents.f.destroy_image(image)
        rgb = bytearray(width * height * 3)
        for row in range(height):
            line = raw[row * stride: row * stride + width * 4]
            out = row * width * 3
            rgb[out:out + width * 3:3] = line[2::4]
            rgb[out + 1:out + width * 3:3] = line[1::4]
            rgb[out + 2:out + width * 3:3] = line[0::4]
        return bytes(rgb)
