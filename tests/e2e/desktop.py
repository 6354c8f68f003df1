"""A desktop of our own for the end-to-end scenarios: an X server (Xvfb), a window manager
(openbox, for minimise and restore) and a notification area (trayer), or the bare X server
alone, where the programs themselves give windows the focus. The harness looks at it
through Xlib (xlib.py), drives it with xdotool as a user's hand would (XTEST), and saves the
screen with ImageMagick's import when a scenario fails.

Python standard library only; the X programs are Debian packages installed by scripts/deps.sh.
Every child process dies with the harness (PR_SET_PDEATHSIG), so a test killed by ctest's
timeout leaves no X server behind.
"""

import ctypes
import ctypes.util
import os
import signal
import subprocess
import time
from collections import Counter

from xlib import Display

# The screen's size in pixels unless a scenario asks for another.
SCREEN = (1280, 800)
# Start-up of a child (X server, window manager, tray) on a loaded machine.
START_TIMEOUT_S = 40.0
STRUT_TIMEOUT_S = 10.0
POLL_S = 0.1

_STARTED = time.monotonic()


def log(message):
    """One line of the scenario's progress, with the seconds since the harness started."""
    print(f"[{time.monotonic() - _STARTED:6.1f} s] {message}", flush=True)


class ScenarioFailure(Exception):
    """A step did not see what a user would have seen. The message says what was awaited."""


def wait_for(what, predicate, timeout, watch=None, interval=POLL_S):
    """Polls `predicate` until it returns something true and returns that.

    Fails after `timeout` seconds, naming `what`. `watch` is a process (a Program) whose end
    stops the wait at once with its exit code, instead of waiting out the timeout.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if watch is not None and not watch.alive():
            raise ScenarioFailure(
                f"{watch.name} ended (exit code {watch.exit_code()}) while waiting for {what}")
        if time.monotonic() >= deadline:
            raise ScenarioFailure(f"no {what} within {timeout:.1f} s")
        time.sleep(interval)


def _die_with_parent():
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, signal.SIGKILL)


def spawn(args, log_path, env=None, cwd=None, pass_fds=()):
    """Starts a child that is killed when the harness dies; its output goes to `log_path`."""
    with open(log_path, "wb") as output:
        return subprocess.Popen(args, stdout=output, stderr=subprocess.STDOUT, env=env, cwd=cwd,
                                stdin=subprocess.DEVNULL, pass_fds=pass_fds,
                                preexec_fn=_die_with_parent)


def stop(process, grace_s=2.0):
    """Ends a child: SIGTERM, then SIGKILL after `grace_s`."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace_s)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Image:
    """An RGB picture of part of the screen."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def __eq__(self, other):
        return isinstance(other, Image) and self.pixels == other.pixels

    def __hash__(self):
        return hash(self.pixels)

    def count(self, rgb):
        """How many pixels have exactly this colour."""
        target, p = bytes(rgb), self.pixels
        return sum(1 for i in range(0, len(p), 3) if p[i:i + 3] == target)

    def most_common(self):
        """The colour most pixels have, as (r, g, b): a picture's background."""
        p = self.pixels
        colours = Counter(p[i:i + 3] for i in range(0, len(p), 3))
        return tuple(colours.most_common(1)[0][0])


# The notification area's panels: trayer's options. Those that reserve their strip (a strut)
# keep windows off it; trayer sets none unless told, whatever its help says.
_STRUT = ["--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false"]
PANELS = {
    "top": ["--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
            *_STRUT],
    # A full-width bar along the bottom, as desktops put their task bars.
    "bottom": ["--edge", "bottom", "--height", "24", *_STRUT],
    # trayer as many start it: a small panel in the bottom left corner that reserves nothing,
    # so the work area is the whole screen.
    "bottom_no_strut": ["--edge", "bottom", "--align", "left", "--widthtype", "pixel",
                        "--width", "100", "--height", "24"],
}
RESERVING_PANELS = ("top", "bottom")


class Desktop:
    """Xvfb + openbox + trayer on a free display (Xvfb alone without `window_manager`), and the
    means to look at it and act on it. `panel` is the screen edge the tray's panel lies along."""

    def __init__(self, workdir, screen=SCREEN, window_manager=True, panel="top"):
        self.workdir = workdir
        self.screen = screen  # (width, height) in pixels
        self.window_manager = window_manager
        self.panel = panel
        self.display = None
        self.xlib = None
        self._xvfb = self._wm = self._tray = None

    # --- life -------------------------------------------------------------------------------

    def start(self):
        os.makedirs(self.workdir, exist_ok=True)
        self._start_xvfb()
        self.xlib = Display(self.display)
        if not self.window_manager:
            log(f"bare X server up on {self.display}")
            return self
        self._wm = spawn(["openbox", "--sm-disable"], self._log("openbox"), env=self.env(),
                         cwd=self.workdir)
        wait_for("window manager", self._wm_running, START_TIMEOUT_S)
        self._tray = spawn(["trayer", *PANELS[self.panel]], self._log("trayer"), env=self.env(),
                           cwd=self.workdir)
        wait_for("notification area", self.tray_available, START_TIMEOUT_S)
        if self.panel not in RESERVING_PANELS:
            log(f"desktop up on {self.display}, the work area {self.work_area()}")
            return self
        # Windows are placed on the work area: it should leave out the tray before one opens.
        # Only the scaled scenarios depend on it, and they check against the work area as it
        # is, so a tray whose strut never arrives is noted rather than failed.
        try:
            wait_for(f"work area clear of the notification area along the {self.panel}",
                     self._work_area_leaves_out_panel, STRUT_TIMEOUT_S)
        except ScenarioFailure:
            log(f"the work area {self.work_area()} still covers the notification area "
                f"(trayer {'running' if self._tray.poll() is None else 'ended'})")
        log(f"desktop up on {self.display}")
        return self

    def close(self):
        if self.xlib:
            self.xlib.close()
        for process in (self._tray, self._wm, self._xvfb):
            stop(process)

    def _start_xvfb(self):
        # -displayfd: the server picks a free display and tells us, so parallel tests never
        # race for a number.
        read_fd, write_fd = os.pipe()
        self._xvfb = spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                            "{}x{}x24".format(*self.screen),
                            "-nolisten", "tcp", "-noreset"],
                           self._log("xvfb"), cwd=self.workdir, pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd, "rb") as pipe:
            number = pipe.readline().strip()  # EOF when the server dies first
        if not number:
            raise ScenarioFailure(f"Xvfb did not start; see {self._log('xvfb')}")
        self.display = ":" + number.decode()

    def _log(self, name):
        return os.path.join(self.workdir, name + ".log")

    def env(self, extra=None):
        """A clean environment for a child of this desktop: no session bus, no other display."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display,
               "HOME": self.workdir, "LC_ALL": "C.UTF-8", "TZ": "UTC"}
        env.update(extra or {})
        return env

    def x(self, *args, check=True, timeout=20):
        """Runs an X program (xdotool...) on this display; returns its standard output."""
        result = subprocess.run(args, env=self.env(), capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise ScenarioFailure(
                f"{' '.join(args)} failed: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode(errors="replace")

    # --- what is on the screen --------------------------------------------------------------

    def _wm_running(self):
        return bool(self.xlib.longs(self.xlib.root, "_NET_SUPPORTING_WM_CHECK"))

    def _work_area_leaves_out_panel(self):
        x, y, width, height = self.work_area()
        return y > 0 if self.panel == "top" else y + height < self.screen[1]

    def tray_available(self):
        """True when a notification area owns the screen's system-tray selection."""
        return self.xlib.selection_owner("_NET_SYSTEM_TRAY_S0") != 0

    def windows_named(self, title):
        """Ids of every window, mapped or not, whose title is exactly `title`."""
        return [w for w in self.xlib.all_windows() if self.xlib.title(w) == title]

    def visible_windows(self, title=None):
        """Ids of the mapped windows titled `title` (any title when None) that the window
        manager handles: top-level windows, boxes and dialogs, not the tray's icons."""
        return [w for w in self.xlib.all_windows()
                if (title is None or self.xlib.title(w) == title)
                and self.xlib.is_viewable(w) and self.is_managed(w)]

    def title(self, window):
        return self.xlib.title(window)

    def is_viewable(self, window):
        return self.xlib.is_viewable(window)

    def is_managed(self, window):
        """The window manager has taken the window on (it has set WM_STATE); on a bare X server,
        the window is a top-level one."""
        if not self.window_manager:
            return window in self.xlib.children(self.xlib.root)
        return bool(self.xlib.longs(window, "WM_STATE"))

    def is_iconic(self, window):
        iconic_state = 3
        state = self.xlib.longs(window, "WM_STATE")
        return bool(state) and state[0] == iconic_state

    def is_dialog(self, window):
        dialog = self.xlib.atom("_NET_WM_WINDOW_TYPE_DIALOG")
        return dialog in self.xlib.longs(window, "_NET_WM_WINDOW_TYPE")

    def is_tray_icon(self, window):
        # Qt marks every window it maps for embedding; only an embedded one has no state of
        # the window manager.
        return (self.xlib.property(window, "_XEMBED_INFO") is not None
                and not self.is_managed(window))

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen, inside its frame. (xdotool's
        getwindowgeometry adds a framed window's offset in its frame once more: under openbox it
        reads 345,311 for a client at 344,291, whose frame is at 343,271.)"""
        found = self.xlib.geometry(window)
        if found is None:
            raise ScenarioFailure(f"window {window:#x} has gone")
        return found

    def frame(self, window):
        """(x, y, width, height) of a window with the frame the window manager put round it;
        None until the window manager has framed it."""
        x, y, width, height = self.geometry(window)
        extents = self.xlib.longs(window, "_NET_FRAME_EXTENTS")
        if len(extents) != 4:
            return None
        left, right, top, bottom = extents
        return x - left, y - top, width + left + right, height + top + bottom

    def work_area(self):
        """(x, y, width, height) of the screen that windows may use: the window manager's work
        area, which leaves out the notification area's strut along its edge."""
        area = self.xlib.longs(self.xlib.root, "_NET_WORKAREA")
        return tuple(area[:4]) if len(area) >= 4 else (0, 0, *self.screen)

    def active_window(self):
        """The window the keyboard reaches: the window manager's active window, or on a bare X
        server the window with the input focus."""
        if not self.window_manager:
            return self.xlib.input_focus()
        active = self.xlib.longs(self.xlib.root, "_NET_ACTIVE_WINDOW")
        return active[0] if active else None

    def grab(self, x, y, width, height):
        """The screen's pixels in a rectangle, as an Image."""
        return Image(width, height, self.xlib.grab(x, y, width, height))

    def screenshot(self, path):
        """Saves the whole screen as a PNG; returns the path, or None when it could not."""
        try:
            subprocess.run(["import", "-silent", "-window", "root", path], env=self.env(),
                           capture_output=True, timeout=30, check=True)
            return path
        except (subprocess.SubprocessError, OSError):
            return None

    # --- a hand on the mouse ----------------------------------------------------------------

    def click(self, x, y, button=1):
        """Moves the pointer to a point of the screen and clicks there (XTEST; xdotool would
        send a synthetic event instead if it were given a window). One connection carries
        both, so the server handles the move first."""
        self.x("xdotool", "mousemove", str(x), str(y), "click", str(button))
