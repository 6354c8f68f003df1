"""One of the two programs on a Desktop, and the steps a user takes with it.

Controls are found where the window design puts them (client pixels at 96 dpi, the tables
below) and are clicked with xdotool; keys and text go wherever the program's focus is, as a
user's typing does. Every step waits for what a user would wait for (a window, a box, a file,
a change on the screen) by polling with a timeout; only the model's 5-second tick is waited
for by the clock.

Steps (all methods of Program):
  start-up      accept_disclaimer(), disclaimer(), main_window(), disclaimer_picture(control),
                caret_in_disclaimer_text()
  patient       enter_patient(), confirm_patient(data_file)
  rate          set_rate(text, confirm)
  run           start_run(), abort(), wait_for_tick(), concentrations()
  screen        picture(control), concentrations() (Images: compare, count colours)
  tray, window  hide_to_tray(), show_from_tray(), minimise(), restore()
  boxes         wait_for_box(title), answer_box(box, "ok" | "cancel"), visible_dialogs(),
                activate(window)
  input         click(control), type_into(control, text), type_text(text), key(*names)
  end           close(), kill(), alive(), exit_code()
  data file     read_data_file(path) -> DataFile
"""

import os
import shutil
import signal
import time
from dataclasses import dataclass, field

from desktop import ScenarioFailure, log, spawn, stop as stop_process, wait_for

TICK_S = 5.0
# What a tick, a box or a file may lag behind its due time on a busy two-core machine.
MARGIN_S = float(os.environ.get("VELMORA_E2E_MARGIN", "3.0"))
# Generous: a program's start-up on a loaded machine takes seconds; nothing here is timed.
WINDOW_TIMEOUT_S = 40.0
STEP_TIMEOUT_S = 15.0


@dataclass(frozen=True)
class Profile:
    """What the harness needs to know of one program: titles and where its controls are."""
    name: str
    title: str  # the application title: main window, tray tip, most boxes
    disclaimer_title: str
    save_dialog_title: str
    input_error_title: str
    # control name -> (x, y, width, height) in the main window's client area
    controls: dict = field(default_factory=dict)
    disclaimer_controls: dict = field(default_factory=dict)
    # client rectangle of the six concentrations (plasma and effect columns, three rows)
    concentrations: tuple = (244, 333, 190, 78)
    # designed screen positions (x, y) of the windows' frames: "main", "disclaimer"
    positions: dict = field(default_factory=dict)


# Designed client sizes (width, height) of the two windows, the same in both programs.
MAIN_SIZE = (621, 484)
DISCLAIMER_SIZE = (593, 448)
_MAIN_CONTROLS = {
    "AgeEdit": (72, 80, 49, 24),
    "HeightEdit": (216, 80, 57, 24),
    "WeightEdit": (368, 80, 73, 24),
    "Genderbutton": (456, 80, 145, 25),
    "ConfirmPatient": (456, 112, 145, 25),
    "InfRateEdit": (200, 216, 57, 24),
    "Changebutton": (264, 216, 177, 25),
    "StartButton": (448, 216, 153, 25),
    "AbortButton": (448, 280, 153, 25),
    "BitBtn3": (448, 328, 153, 25),  # Close
    "BolusEdit": (120, 450, 57, 24),
    "BolusButton": (184, 450, 113, 25),
    "TrendButton": (448, 428, 74, 25),
}
TREND_TITLES = {"propvelmora": "Propofol trend", "remivelmora": "Remifentanil trend"}

PROFILES = {profile.name: profile for profile in (
    # name, application title, disclaimer title, save dialog title, input error title
    Profile("propvelmora", "PropVelmora", "Propvelmora -  IMPORTANT- READ CAREFULLY AND ACCEPT",
            "Save propofol data as", "PropVelmora Input Error",
            {**_MAIN_CONTROLS, "WeightEdit": (368, 80, 65, 24),
             "Genderbutton": (448, 80, 153, 25), "ConfirmPatient": (448, 112, 153, 25),
             "Planline": (372, 258, 229, 21)},
            {"Accept": (24, 408, 105, 25), "Cancel": (496, 408, 75, 25),
             "Help": (272, 408, 75, 25), "RichEdit1": (0, 8, 593, 393)},
            positions={"main": (657, 25), "disclaimer": (207, 132)}),
    Profile("remivelmora", "Remifentanil Velmora v1",
            "Remivelmora -  IMPORTANT- READ CAREFULLY AND ACCEPT", "Save Remifentanil data As",
            "RemiVelmora Input Error", {**_MAIN_CONTROLS, "Planline": (372, 250, 229, 21)},
            {"Accept": (16, 408, 113, 25), "Cancel": (480, 408, 91, 25),
             "Help": (280, 408, 75, 25), "RichEdit1": (8, 8, 577, 393)},
            positions={"main": (388, 230), "disclaimer": (568, 177)}),
)}


@dataclass
class DataFile:
    """A data file as it lies on the disk: its raw bytes, the header block and the rows."""
    raw: bytes
    header: list  # lines 1 to 11
    rows: list  # each row split into its eleven fields, the blank after each comma dropped

    @staticmethod
    def parse(raw):
        text = raw.decode("latin-1")
        lines = text.split("\r\n")
        complete = lines[:-1]  # the part after the last CR LF is not a whole line
        return DataFile(raw, complete[:11],
                        [[f.removeprefix(" ") for f in line.split(",")] for line in complete[11:]])


class Program:
    """A program started on `desktop` in a home, documents and working folder of its own."""

    def __init__(self, desktop, binary, workdir, env=None, scale=1.0):
        self.desktop = desktop
        self.binary = binary
        self.profile = PROFILES[os.path.basename(binary)]
        self.name = self.profile.name
        self.workdir = workdir
        self.home = os.path.join(workdir, "home")
        self.cwd = os.path.join(workdir, "cwd")
        self.extra_env = env or {}
        self.scale = scale
        self.process = None
        self.run_started = self.run_started_wall = None
        self.running = False  # a run was started and neither aborted nor closed
        self._main = None
        self._disclaimer = None
        self._tray_icon = None

    # --- life -------------------------------------------------------------------------------

    def start(self):
        """Starts the program; its working folder holds velmhelp.pdf when the build has one.
        Started again after it ended, it finds its home as that run left it."""
        self._main = self._disclaimer = self._tray_icon = None
        runtime = os.path.join(self.workdir, "runtime")
        for folder in (self.home, self.cwd, runtime):
            os.makedirs(folder, exist_ok=True)
        os.chmod(runtime, 0o700)
        help_pdf = os.path.join(os.path.dirname(self.binary), "velmhelp.pdf")
        if os.path.exists(help_pdf):
            shutil.copy(help_pdf, self.cwd)
        env = self.desktop.env({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "NO_AT_BRIDGE": "1",
            **self.extra_env,
        })
        self.process = spawn([self.binary], os.path.join(self.workdir, "program.log"), env=env,
                             cwd=self.cwd)
        log(f"started {self.name} on {self.desktop.display}, home {self.home}")
        return self

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def exit_code(self):
        return None if self.process is None else self.process.poll()

    def kill(self):
        """SIGKILL, as a crash or a power cut would end it: no closing step runs."""
        log("kill (SIGKILL)")
        self.running = False
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(STEP_TIMEOUT_S)

    def wait_exit(self, timeout=STEP_TIMEOUT_S):
        wait_for(f"end of {self.name}", lambda: not self.alive(), timeout)
        return self.exit_code()

    def stop(self):
        stop_process(self.process)

    def log(self):
        path = os.path.join(self.workdir, "program.log")
        try:
            with open(path, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    # --- windows ----------------------------------------------------------------------------

    def _windows(self, title, dialogs_only=False):
        return [w for w in self.desktop.visible_windows(title)
                if not dialogs_only or (w != self._main and self.desktop.is_dialog(w))]

    def disclaimer(self, timeout=WINDOW_TIMEOUT_S):
        """Waits until the disclaimer window is on the screen as the active window, the one the
        keyboard reaches, and returns its id. The propofol disclaimer is on the screen a moment
        before that, inactive, and leaves it again to come back as the window that waits for
        the answer: a click or a key sent to it then may fall between the two."""
        def active_disclaimer():
            window = next(iter(self._windows(self.profile.disclaimer_title)), None)
            return window if window is not None and self.desktop.active_window() == window \
                else None

        self._disclaimer = wait_for("disclaimer window, active", active_disclaimer, timeout,
                                    watch=self)
        return self._disclaimer

    def disclaimer_picture(self, control, inset=3):
        """A picture of a control of the disclaimer found by disclaimer(), `inset` pixels inside
        its edges."""
        x0, y0, _, _ = self.desktop.geometry(self._disclaimer)
        x, y, w, h = (round(v * self.scale) for v in self.profile.disclaimer_controls[control])
        return self.desktop.grab(x0 + x + inset, y0 + y + inset, w - 2 * inset, h - 2 * inset)

    def caret_in_disclaimer_text(self):
        """True while the caret stands at the start of the disclaimer's text (found by
        disclaimer()), as it does while the text has the focus: a black upright line in the
        margin before the first letter, which is red."""
        x, y, _, _ = self.profile.disclaimer_controls["RichEdit1"]
        x0, y0, _, _ = self.desktop.geometry(self._disclaimer)
        margin = self.desktop.grab(x0 + round(x * self.scale) + 1, y0 + round(y * self.scale) + 1,
                                   round(10 * self.scale), round(20 * self.scale))
        return margin.count((0, 0, 0)) >= round(8 * self.scale)

    def main_window_visible(self):
        if self._main is not None:
            return self.desktop.is_viewable(self._main)
        for w in self._windows(self.profile.title):
            if not self.desktop.is_dialog(w):
                self._main = w
                return True
        return False

    def main_window(self, timeout=WINDOW_TIMEOUT_S):
        """Waits until the main window is on the screen and returns its id."""
        wait_for("main window", self.main_window_visible, timeout, watch=self)
        return self._main

    def visible_dialogs(self):
        """Titles of every box or dialog now on the screen."""
        return [self.desktop.title(w) for w in self.desktop.visible_windows()
                if w != self._main and self.desktop.is_dialog(w)]

    def wait_for_box(self, title, timeout=STEP_TIMEOUT_S):
        """Waits for a box or dialog with this title (not the main window); returns its id."""
        box = wait_for(f'box "{title}"',
                       lambda: next(iter(self._windows(title, dialogs_only=True)), None),
                       timeout, watch=self)
        log(f'box "{title}" is up')
        return box

    def answer_box(self, box, answer):
        """Answers a box from the keyboard: "ok" is Return (its default button), "cancel" is
        Escape. Waits until the box has gone."""
        keys = {"ok": "Return", "cancel": "Escape"}
        log(f"answer the box: {answer}")
        self.activate(box)
        self.desktop.x("xdotool", "key", "--clearmodifiers", keys[answer])
        wait_for("box to close", lambda: not self.desktop.is_viewable(box), WINDOW_TIMEOUT_S,
                 watch=self)

    def activate(self, window):
        """Makes a window of this program the one the keyboard reaches, as a click on it would,
        and waits until it is (or has gone). xdotool's own --sync wait has a fixed limit that a
        loaded machine outlasts; this wait ends at once if the program ends. On a bare X server
        nothing hands out activation, and the keyboard goes where the program put the focus."""
        self.desktop.x("xdotool", "windowactivate", str(window), check=False)
        if self.desktop.window_manager:
            wait_for("window active", lambda: self.desktop.active_window() == window
                     or not self.desktop.is_viewable(window), WINDOW_TIMEOUT_S, watch=self)

    # --- input ------------------------------------------------------------------------------

    def _click_at(self, window, rect, button=1):
        x0, y0, _, _ = self.desktop.geometry(window)
        x, y, w, h = (round(v * self.scale) for v in rect)
        self.desktop.click(x0 + x + w // 2, y0 + y + h // 2, button)

    def _click_centre(self, window, button=1):
        x, y, w, h = self.desktop.geometry(window)
        self.desktop.click(x + w // 2, y + h // 2, button)

    def click(self, control):
        """Clicks the centre of a control of the main window, once the window is active (a
        click that activates a window is the window manager's)."""
        log(f"click {control}")
        main = self.main_window()
        wait_for("main window active", lambda: self.desktop.active_window() == main,
                 STEP_TIMEOUT_S, watch=self)
        self._click_at(main, self.profile.controls[control])

    def key(self, *names):
        """Presses keys (xdotool names: Return, space, alt+a...) where the focus is."""
        log(f"key {' '.join(names)}")
        self.desktop.x("xdotool", "key", "--clearmodifiers", *names)

    def type_text(self, text):
        """Types text where the focus is."""
        log(f"type {text!r}")
        # "--": a text such as "-1" is typed, not taken for an option.
        self.desktop.x("xdotool", "type", "--delay", "5", "--", text)

    def type_into(self, control, text):
        """Clicks into an edit field, selects what it holds and types `text` over it."""
        self.click(control)
        self.key("ctrl+a")
        self.type_text(text)

    # --- start-up ---------------------------------------------------------------------------

    def accept_disclaimer(self):
        """Presses Accept in the disclaimer and waits for the main window."""
        log("accept the disclaimer")
        self._click_at(self.disclaimer(), self.profile.disclaimer_controls["Accept"])
        return self.main_window()

    # --- patient and rate -------------------------------------------------------------------

    def enter_patient(self, age="40", height="1.75", weight="70", male=True):
        """Types age, height and weight as the README says: Enter moves from field to field
        and, after the weight, to the gender button, which space toggles (it starts at
        Male)."""
        self.type_into("AgeEdit", age)
        for text in (height, weight):
            self.key("Return", "ctrl+a")
            self.type_text(text)
        self.key("Return")
        if not male:
            self.key("space")

    def confirm_patient(self, data_file=None):
        """Presses "Confirm patient" and answers the save dialog: with `data_file` typed as the
        file name (a bare name lands in the dialog's folder), or Cancel when it is None.
        Returns the path when it was absolute and the header has reached the disk."""
        self.click("ConfirmPatient")
        dialog = self.wait_for_box(self.profile.save_dialog_title)
        if data_file is None:
            self.answer_box(dialog, "cancel")
            return None
        # The dialog opens with the focus in its file-name field.
        self.key("ctrl+a")
        self.type_text(data_file)
        self.answer_box(dialog, "ok")
        if os.path.isabs(data_file):
            wait_for(f"data file {data_file}", lambda: os.path.exists(data_file),
                     STEP_TIMEOUT_S, watch=self)
        return data_file

    def set_rate(self, text, confirm=True):
        """Types a rate into the rate field; Enter confirms it when `confirm`."""
        self.type_into("InfRateEdit", text)
        if confirm:
            self.key("Return")

    def give_bolus(self, text, press=True):
        """Types an amount into the bolus field; Enter gives it when `press`."""
        self.type_into("BolusEdit", text)
        if press:
            self.key("Return")

    # --- run --------------------------------------------------------------------------------

    def start_run(self):
        """Presses Start; the first tick is due 5 s later."""
        wall = time.time()  # what the data file's rows are stamped against; never late
        self.click("StartButton")
        self.run_started = time.monotonic()
        self.run_started_wall = wall
        self.running = True
        log("run started")

    def open_trend(self):
        """Presses Trend and waits for the trend window; returns its id."""
        self.click("TrendButton")
        title = TREND_TITLES[self.name]
        return wait_for(f'window "{title}"', lambda: next(iter(self._windows(title)), None),
                        WINDOW_TIMEOUT_S, watch=self)

    def end_run_question(self):
        """Waits for "A run is in progress. Close it?"; returns the box."""
        return self.wait_for_box(self.profile.title)

    def agree_to_end_run(self):
        """Answers the question with Yes (Alt+Y: its default button is No)."""
        box = self.end_run_question()
        log("answer the box: yes")
        self.activate(box)
        self.desktop.x("xdotool", "key", "--clearmodifiers", "alt+y")
        wait_for("box to close", lambda: not self.desktop.is_viewable(box), WINDOW_TIMEOUT_S,
                 watch=self)
        self.running = False

    def abort(self):
        """Presses Abort; during a run, says Yes to ending it."""
        self.click("AbortButton")
        if self.running:
            self.agree_to_end_run()

    def close(self):
        """Presses Close (during a run saying Yes to ending it) and waits for the program to
        end; returns its exit code."""
        self.click("BitBtn3")
        if self.running:
            self.agree_to_end_run()
        return self.wait_exit()

    def concentrations(self):
        """A picture of the six concentrations as the screen shows them."""
        x0, y0, _, _ = self.desktop.geometry(self.main_window())
        x, y, w, h = (round(v * self.scale) for v in self.profile.concentrations)
        return self.desktop.grab(x0 + x, y0 + y, w, h)

    def picture(self, control, inset=3):
        """A picture of a control of the main window, `inset` pixels inside its edges."""
        x0, y0, _, _ = self.desktop.geometry(self.main_window())
        x, y, w, h = (round(v * self.scale) for v in self.profile.controls[control])
        return self.desktop.grab(x0 + x + inset, y0 + y + inset, w - 2 * inset, h - 2 * inset)

    def wait_for_tick(self, since, timeout=TICK_S + MARGIN_S):
        """Waits until the six concentrations look different from `since` (a picture taken
        earlier) and returns the new picture. A tick that changes nothing on the screen cannot
        be seen; the scenarios take care that each awaited tick changes a number."""
        shown = wait_for("model tick (the concentrations did not change)",
                         lambda: (lambda now: now if now != since else None)(
                             self.concentrations()),
                         timeout, watch=self, interval=0.25)
        log("the concentrations changed")
        return shown

    # --- tray and window manager ------------------------------------------------------------

    def tray_icon(self):
        """The id of the program's icon in the notification area."""
        if self._tray_icon is None:
            def find():
                for w in self.desktop.windows_named(self.profile.title):
                    if self.desktop.is_tray_icon(w) and self.desktop.is_viewable(w):
                        return w
                return None

            self._tray_icon = wait_for("tray icon", find, WINDOW_TIMEOUT_S, watch=self)
        return self._tray_icon

    def hide_to_tray(self):
        """Right press on the tray icon; waits until the main window has left the screen."""
        log("hide to the tray")
        main = self.main_window()
        self._click_centre(self.tray_icon(), 3)
        wait_for("main window hidden", lambda: not self.desktop.is_viewable(main),
                 STEP_TIMEOUT_S, watch=self)

    def show_from_tray(self):
        """Left press on the tray icon; waits until the main window is on the screen."""
        log("show from the tray")
        self._click_centre(self.tray_icon(), 1)
        wait_for("main window shown", lambda: self.desktop.is_viewable(self._main),
                 STEP_TIMEOUT_S, watch=self)

    def minimise(self):
        """Minimises the main window through the window manager."""
        log("minimise")
        main = self.main_window()
        self.desktop.x("xdotool", "windowminimize", "--sync", str(main))
        wait_for("main window minimised", lambda: self.desktop.is_iconic(main), STEP_TIMEOUT_S,
                 watch=self)
        # The window manager moves the focus off an iconified window once it has finished with
        # it; a restore before that lost its focus to that late move now and then.
        wait_for("focus off the minimised window", lambda: self.desktop.active_window() != main,
                 STEP_TIMEOUT_S, watch=self)

    def restore(self):
        """Restores the minimised main window, as a click on its taskbar entry does."""
        log("restore")
        main = self._main
        # xdotool's own wait here, not activate(): the few milliseconds it takes longer keep a
        # click straight after the restore from being lost under openbox now and then.
        self.desktop.x("xdotool", "windowactivate", "--sync", str(main), check=False,
                       timeout=WINDOW_TIMEOUT_S)
        wait_for("main window restored",
                 lambda: self.desktop.is_viewable(main) and not self.desktop.is_iconic(main),
                 STEP_TIMEOUT_S, watch=self)
        wait_for("main window active", lambda: self.desktop.active_window() == main,
                 STEP_TIMEOUT_S, watch=self)


def read_data_file(path):
    """The data file as it now lies on the disk."""
    with open(path, "rb") as f:
        return DataFile.parse(f.read())
