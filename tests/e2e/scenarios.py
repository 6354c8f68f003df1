#!/usr/bin/env python3
"""End-to-end scenarios: the built programs on a desktop of their own (Xvfb, openbox, trayer),
driven as a user does, asserting on what a user can see or keep: windows, boxes, the numbers
on the screen, the data file on the disk, the process alive or ended.

  scenarios.py --list
  scenarios.py --scenario NAME [--variant SUFFIX] --program PATH/TO/propvelmora --workdir DIR

One scenario runs one program on its own display; ctest runs each scenario for both programs,
in parallel (tests/e2e/CMakeLists.txt). On failure the screen is saved as DIR/failure.png and
the path printed. Exit codes: 0 passed, 1 failed, 77 skipped (a scenario marked pending below;
VELMORA_E2E_PENDING=run runs it all the same).

To add a scenario: a function taking a Session, decorated with @scenario(timeout=...); it is
registered with ctest when the build is configured again. `screen=` gives it a screen of
another size, `window_manager=False` a bare X server without window manager and notification
area. `variants=` runs it once a value, all at once in one test, each on a desktop of its own
in DIR/SUFFIX (--variant SUFFIX runs one alone), the value passed as its second argument.
"""

import argparse
import ctypes
import decimal
import errno
import functools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
from dataclasses import dataclass

from desktop import SCREEN, Desktop, ScenarioFailure, log, spawn, wait_for
from program import (DISCLAIMER_SIZE, MAIN_SIZE, MARGIN_S, STEP_TIMEOUT_S as STEP_S, TICK_S,
                     Program, read_data_file)
from reader import Missing, ReaderBus

SCENARIOS = {}  # name -> Entry
SKIP_CODE = 77


@dataclass(frozen=True)
class Entry:
    function: object  # takes the Session (and the variant's value)
    timeout: float
    pending: object
    screen: tuple
    variants: dict
    window_manager: bool
    panel: str


def scenario(timeout, pending=None, screen=SCREEN, variants=None, window_manager=True,
             panel="top", name=None):
    """Registers a scenario. `timeout` (s) bounds the whole test in ctest. `pending` names a
    mend that has not landed yet: a text for both programs, or {program: text}. `screen` is
    the desktop's (width, height). `variants` ({suffix: value}) runs it once a value, side by
    side on desktops of their own, so that their waits for the model's ticks overlap.
    `window_manager=False` runs it on a bare X server. `panel` is the screen edge ("top",
    "bottom") the notification area's panel lies along. `name` registers the function under
    another name, so that one function makes several scenarios."""
    def register(function):
        SCENARIOS[name or function.__name__] = Entry(function, timeout, pending, screen,
                                                     variants, window_manager, panel)
        return function
    return register


class Session:
    """What a scenario works with: the desktop, the program under test and its folders."""

    def __init__(self, desktop, binary, workdir):
        self.desktop = desktop
        self.binary = binary
        self.workdir = workdir
        self.programs = []
        self.other_desktops = {}  # tag -> Desktop
        self.reader_bus = None
        self.cleanups = []  # run after the programs have stopped: a session bus, its folder
        self.data = os.path.join(workdir, "data")
        os.makedirs(self.data, exist_ok=True)

    def other_desktop(self, tag):
        """A second desktop like the first (workdir/tag-desktop), for a program that must not
        share the screen, the focus or the keyboard with the one under test."""
        desktop = Desktop(os.path.join(self.workdir, f"{tag}-desktop"), self.desktop.screen,
                          panel=self.desktop.panel)
        self.other_desktops[tag] = desktop
        return desktop.start()

    def program(self, tag="program", prepare=None, env=None, scale=1.0, desktop=None):
        """Starts the program under test in folders of its own (workdir/tag); `prepare` gets
        the Program before it starts, to lay out its home. `scale` is the desktop's scale
        factor the program is started with (QT_SCALE_FACTOR). `desktop` is another than the
        session's own."""
        if scale != 1.0:
            env = {**(env or {}), "QT_SCALE_FACTOR": str(scale)}
        p = Program(desktop or self.desktop, self.binary, os.path.join(self.workdir, tag),
                    env=env, scale=scale)
        if prepare:
            os.makedirs(p.home, exist_ok=True)
            prepare(p)
        self.programs.append(p.start())
        return p

    def reader(self):
        """The reader's bus beside the desktop (reader.py), for programs started with its
        `env`; skips the scenario where it or its client is not installed."""
        try:
            self.reader_bus = ReaderBus(self.desktop, os.path.join(self.workdir, "reader"))
            return self.reader_bus.start()
        except Missing as why:
            raise Skip(f"no screen reader's bus here: {why}") from why

    def path(self, name):
        """A path for a data file, in a folder no program starts in."""
        return os.path.join(self.data, name)


def expect(condition, message):
    if not condition:
        raise ScenarioFailure(message)


class Skip(Exception):
    """The scenario cannot run here (what it needs is missing); the test is skipped."""


# --- what the programs must show and write ---------------------------------------------------

PATIENT = {"age": "40", "height": "1.75", "weight": "70", "male": True}
HEADER = [
    "", "Gender,Male", "Age(y),40", "Height(m),1.75", "Weight(kg),70", "BMI (kg/m2),22.86",
    "LBM (James),56.52", "LBM (Hume),55.96", "LBM (Janmahasation/Han),55.86", "",
    "Time,Infusion rate, James plasma, James effect, Hume plasma, Hume effect, Han plasma, "
    "Han effect, Bolus, Eleveld plasma, Eleveld effect",
]
# The rate typed before Start, and the six concentrations of the rows at 30 s and 60 s
# (James, Hume, Janmahasatian; plasma, effect), as the README shows them.
WORKED = {
    "propvelmora": ("10", [["1.08", "0.12", "1.08", "0.12", "1.08", "0.12"],
                           ["1.76", "0.40", "1.75", "0.40", "1.75", "0.39"]]),
    "remivelmora": ("0.25", [["1.35", "0.20", "1.36", "0.20", "1.36", "0.20"],
                             ["2.23", "0.62", "2.24", "0.62", "2.25", "0.62"]]),
}
MAROON, GREEN, BLACK = (128, 0, 0), (0, 128, 0), (0, 0, 0)


def seconds_of_day(text):
    h, m, s = (int(part) for part in text.split(":"))
    return h * 3600 + m * 60 + s


def expect_rows(data, rate, worked, wall_start):
    """Checks the rows against the worked values, and their times against the wall clock."""
    expect(data.header == HEADER, f"header block differs:\n{data.header!r}\nexpected\n{HEADER!r}")
    expect(len(data.rows) == len(worked),
           f"{len(data.rows)} rows, expected {len(worked)}: {data.rows!r}")
    start = time.gmtime(wall_start)
    start_s = start.tm_hour * 3600 + start.tm_min * 60 + start.tm_sec
    for n, (row, values) in enumerate(zip(data.rows, worked), start=1):
        expect(len(row) == 11, f"row {n} has {len(row)} fields: {row!r}")
        expect(row[1] == rate and row[2:8] == values and row[8] == "",
               f"row {n} is {row!r}; expected rate {rate} and {values!r}")
        offset = (seconds_of_day(row[0]) - start_s) % 86400
        due = 30 * n
        expect(due - 1 <= offset <= due + MARGIN_S,
               f"row {n} stamped {row[0]}, {offset} s after Start; due at {due} s")


def enter_and_confirm(p, data_file=None):
    p.enter_patient(**PATIENT)
    return p.confirm_patient(data_file)


def start_worked_run(p, data_file=None, accept=True):
    """Accepts the disclaimer (unless done), confirms the patient (saving to `data_file`, or
    cancelling the dialog when None), types the worked rate and presses Start. Returns the
    picture of the concentrations before Start, all 0.00."""
    if accept:
        p.accept_disclaimer()
    enter_and_confirm(p, data_file)
    p.set_rate(WORKED[p.name][0])
    zero = settled_concentrations(p)
    p.start_run()
    return zero


def settled_concentrations(p):
    """The concentrations once the window has repainted them: on a loaded machine the place a
    box covered may still show the box for a while after it closed, and a picture of that would
    never come again. Drawn means both colours there and the same picture twice running."""
    last = [None]

    def settled():
        shown = p.concentrations()
        same = shown == last[0]
        last[0] = shown
        return shown if same and shown.count(MAROON) > 0 and shown.count(GREEN) > 0 else None

    return wait_for("the concentrations drawn", settled, STEP_S, watch=p, interval=0.2)


def wait_for_rows(p, path, count):
    """Waits until `count` rows are on the disk, each due 30 s after the one before: until the
    last one's due time after Start, plus the margin."""
    wait_for(f"{count} rows in {os.path.basename(path)}",
             lambda: len(read_data_file(path).rows) >= count,
             p.run_started + 30 * count + MARGIN_S - time.monotonic(), watch=p)


# --- scenarios ---------------------------------------------------------------------------------

@scenario(timeout=180)
def trend_during_run(s):
    """The trend opened during a run comes up as a window of its own beside a main window that
    stays on the screen; its picture is taken, and Save image writes a PNG."""
    p = s.program()
    p.wait_for_tick(start_worked_run(p))
    trend = p.open_trend()
    expect(p.main_window_visible(), "the main window went away with the trend open")
    expect(s.desktop.screenshot(os.path.join(s.workdir, "screen.png")) is not None,
           "no screenshot of the screen with the trend")
    s.desktop.x("import", "-silent", "-window", str(trend), os.path.join(s.workdir, "trend.png"))
    p.activate(trend)
    p.key("alt+s")
    dialog = p.wait_for_box("Save image")
    image = s.path("trend-image.png")
    p.key("ctrl+a")
    p.type_text(image)
    p.answer_box(dialog, "ok")
    wait_for("saved image", lambda: os.path.exists(image) and os.path.getsize(image) > 8,
             STEP_S, watch=p)
    with open(image, "rb") as saved:
        expect(saved.read(8) == b"\x89PNG\r\n\x1a\n", "the saved image is not a PNG")
    p.activate(p.main_window())
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


@scenario(timeout=240)
def run_logs_worked_values(s):
    """A run of 60 s at the worked rate logs two rows with the worked values; Close keeps
    them."""
    p = s.program()
    path = s.path("run.csv")
    start_worked_run(p, path)
    wait_for_rows(p, path, 2)
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")
    expect_rows(read_data_file(path), *WORKED[p.name], p.run_started_wall)


# The pump's rate in ml/h for the worked patient (70 kg), at the syringe each program offers
# first (10 mg/ml, 50 mcg/ml), and the rate in the drug's unit the model is to run at.
ML_PER_HOUR = {"propvelmora": ("42 ml/h", "6"), "remivelmora": ("21 ml/h", "0.25")}


@scenario(timeout=240)
def rate_in_ml_per_hour(s):
    """The rate typed in ml/h as the pump shows it runs at the drug's rate: the rows are
    velmora-sim's at 6 mg/kg/hr or 0.25 mcg/kg/min, the row's rate in the drug's unit. The
    main window's picture is kept (syringe.png)."""
    p = s.program()
    path = s.path("ml-per-hour.csv")
    p.accept_disclaimer()
    enter_and_confirm(p, path)
    typed, rate = ML_PER_HOUR[p.name]
    p.set_rate(typed)
    p.start_run()
    wait_for_rows(p, path, 2)
    s.desktop.x("import", "-silent", "-window", str(p.main_window()),
                os.path.join(s.workdir, "syringe.png"))
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")
    expect_simulated_rows(read_data_file(path), simulated_rows(p, {0: rate}, 60),
                          p.run_started_wall, typed)


@scenario(timeout=180)
def kill_keeps_rows(s):
    """Every row written is on the disk at once: SIGKILL after the first row loses nothing."""
    p = s.program()
    path = s.path("killed.csv")
    start_worked_run(p, path)
    try:
        wait_for_rows(p, path, 1)
    finally:
        p.kill()
    data = read_data_file(path)
    expect(data.raw.endswith(b"\r\n"), f"the file ends in half a line: {data.raw[-60:]!r}")
    rate, worked = WORKED[p.name]
    expect_rows(data, rate, worked[:1], p.run_started_wall)


@scenario(timeout=180)
def box_answered_while_hidden(s):
    """The rate reminder, answered Cancel and then OK while the main window is hidden in the
    tray, ends nothing: the run goes on and the window comes back from the tray."""
    p = s.program()
    p.accept_disclaimer()
    enter_and_confirm(p)
    p.set_rate("1")
    p.start_run()
    # Within either drug's soft limit, so that OK asks nothing more.
    p.set_rate("0.5", confirm=False)  # pending: the reminder comes at the second tick
    p.hide_to_tray()
    title = p.profile.title
    box = p.wait_for_box(title, p.run_started + 2 * TICK_S + MARGIN_S - time.monotonic())
    p.answer_box(box, "cancel")
    # A cancelled reminder comes back at the next tick; the program must still be there.
    box = p.wait_for_box(title, TICK_S + MARGIN_S)
    p.answer_box(box, "ok")
    p.show_from_tray()
    p.wait_for_tick(p.concentrations())
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


@scenario(timeout=150)
def stray_keys_after_start(s):
    """Enter and space after Start and after each tick act on no button: the run goes on."""
    p = s.program()
    zero = start_worked_run(p)
    previous = zero
    for moment in ("Start", "tick 1", "tick 2"):
        p.key("Return")
        p.key("space")
        try:
            shown = p.wait_for_tick(previous)
        except ScenarioFailure as failure:
            if p.alive() and p.concentrations() == zero:
                failure = "the concentrations are back at 0.00: Abort ran"
            raise ScenarioFailure(f"after Enter and space at {moment}: {failure}") from None
        expect(shown != zero, f"after Enter and space at {moment}: Abort ran")
        previous = shown
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


def expect_disclaimer_has_the_keyboard(p):
    """The disclaimer opens as the active window with the caret in its text; Tab moves the
    focus on to Help and Alt+A accepts, at once."""
    p.disclaimer()
    wait_for("caret in the disclaimer's text", p.caret_in_disclaimer_text, STEP_S, watch=p)
    unfocused = p.disclaimer_picture("Help")
    p.key("Tab")
    wait_for("focus on Help after Tab: the caret gone from the text and Help drawn focused",
             lambda: not p.caret_in_disclaimer_text() and p.disclaimer_picture("Help") != unfocused,
             STEP_S, watch=p)
    p.key("alt+a")
    p.main_window()
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


@scenario(timeout=90)
def disclaimer_has_the_keyboard(s):
    """At start the keyboard works in the disclaimer at once (the propofol disclaimer, on show
    from its creation, is hidden and shown again before it waits for the answer)."""
    expect_disclaimer_has_the_keyboard(s.program())


@scenario(timeout=90, window_manager=False)
def disclaimer_has_the_keyboard_without_window_manager(s):
    """The same where no window manager hands out the focus: the program gives it itself."""
    expect_disclaimer_has_the_keyboard(s.program())


def expect_keyboard_back(p, moment):
    """Awaits the keyboard in the main window again once a box or dialog has closed."""
    main = p.main_window()
    try:
        wait_for(f"keyboard back in the main window {moment}",
                 lambda: p.desktop.active_window() == main, STEP_S, watch=p)
    except ScenarioFailure as failure:
        focus = p.desktop.active_window()
        raise ScenarioFailure(f"{failure}: the focus is on {focus:#x} "
                              f"({p.desktop.title(focus) or 'no title'})") from None


@scenario(timeout=120, window_manager=False)
def keyboard_back_after_boxes_without_window_manager(s):
    """Where no window manager hands the focus back, the program takes it back itself when a
    box or dialog closes: after the input-error box (an age of "4o") and after the save dialog the
    keyboard reaches the main window, and the rate typed there runs the model."""
    p = s.program()
    p.accept_disclaimer()
    p.enter_patient(**{**PATIENT, "age": "4o"})  # a typo: a letter o for the 0
    p.click("ConfirmPatient")
    answer_input_error(p)
    expect_keyboard_back(p, "after the input-error box")
    enter_and_confirm(p, s.path("kiosk.csv"))
    expect_keyboard_back(p, "after the save dialog")
    p.set_rate(WORKED[p.name][0])
    zero = settled_concentrations(p)
    p.start_run()
    p.wait_for_tick(zero)
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


@scenario(timeout=120)
def disclaimer_enter(s):
    """Enter in the disclaimer's text does not accept it; Alt+A does. Keys are handled in turn:
    once the Tab typed after Enter has moved the focus on to Help, the Enter has been handled."""
    p = s.program()
    disclaimer = p.disclaimer()
    wait_for("caret in the disclaimer's text", p.caret_in_disclaimer_text, STEP_S, watch=p)
    unfocused = p.disclaimer_picture("Help")
    for key in ("Return", "KP_Enter"):
        p.key(key, "Tab")
        try:
            wait_for(f"focus on Help after {key} and Tab",
                     lambda: p.desktop.is_viewable(disclaimer) and not p.caret_in_disclaimer_text()
                     and p.disclaimer_picture("Help") != unfocused, STEP_S, watch=p)
        except ScenarioFailure as failure:
            if p.main_window_visible() or not p.desktop.is_viewable(disclaimer):
                failure = f"{key} in the disclaimer accepted it"
            raise ScenarioFailure(str(failure)) from None
        expect(not p.main_window_visible(), f"{key} in the disclaimer accepted it")
        p.key("shift+Tab")
        wait_for("caret back in the text after Shift+Tab", p.caret_in_disclaimer_text, STEP_S,
                 watch=p)
    p.key("alt+a")
    p.main_window()
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


@scenario(timeout=120)
def minimise_and_restore(s):
    """After a minimise and a restore the typing goes on where the cursor was: the restore
    does not move the focus (propofol's show moves it to the age field)."""
    p = s.program()
    p.accept_disclaimer()
    p.type_into("AgeEdit", PATIENT["age"])
    p.click("HeightEdit")
    p.minimise()
    p.restore()
    p.key("ctrl+a")
    p.type_text(PATIENT["height"])
    # On to the weight as the keyboard goes (Enter): under openbox a click into another field
    # right after a restore now and then leaves no window active at all.
    p.key("Return")
    p.type_text(PATIENT["weight"])
    # And on to Confirm patient too (Enter to the gender, Tab, space): a click there a moment
    # after the restore was now and then taken by openbox, leaving no window active, in about
    # a third of runs with four scenarios on two cores, the same before and after the window's
    # own focus mends.
    p.key("Return")
    p.key("Tab")
    p.key("space")
    try:
        dialog = p.wait_for_box(p.profile.save_dialog_title)
    except ScenarioFailure as failure:
        raise ScenarioFailure(f"the height typed after the restore went elsewhere: {failure}; "
                              f"dialogs on the screen: {p.visible_dialogs()}") from None
    p.answer_box(dialog, "cancel")
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


def _documents_folder(p):
    os.makedirs(os.path.join(p.home, ".config"), exist_ok=True)
    os.makedirs(os.path.join(p.home, "Papers"), exist_ok=True)
    with open(os.path.join(p.home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOCUMENTS_DIR="$HOME/Papers"\n')


@scenario(timeout=150)
def first_save_dialog_folder(s):
    """The first save dialog opens in the user's documents folder, or the home folder where
    there is none: a bare file name lands there, never in the working folder."""
    cases = [  # (tag, prepare the home, folder the file must land in, relative to home)
        ("xdg", _documents_folder, "Papers"),
        ("home", None, ""),
    ]
    for tag, prepare, folder in cases:
        p = s.program(tag, prepare=prepare)
        p.accept_disclaimer()
        enter_and_confirm(p, "first.csv")
        expected = os.path.join(p.home, folder, "first.csv")
        elsewhere = [os.path.join(p.cwd, "first.csv"), os.path.join(p.home, "first.csv"),
                     os.path.join(p.home, "Documents", "first.csv")]
        landed = wait_for("file first.csv",
                          lambda: next((f for f in [expected] + elsewhere if os.path.exists(f)),
                                       None), STEP_S, watch=p)
        expect(landed == expected, f"{tag}: first.csv landed in {os.path.dirname(landed)}, "
                                   f"expected {os.path.dirname(expected)}")
        expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


# --- what a screen reader hears ---------------------------------------------------------------

# The eight figures' names: "<row> <plasma|effect> <number> <unit>".
FIGURE_ROWS = ("James", "Hume", "Janmahasation", "Eleveld")


def figure_number(name):
    """The number a figure's name reads, or None for any other name."""
    parts = (name or "").split(" ")
    if len(parts) == 4 and parts[0] in FIGURE_ROWS and parts[1] in ("plasma", "effect"):
        try:
            return float(parts[2])
        except ValueError:
            return None
    return None


def window_states(bus, p, role, name):
    entry = next((w for w in bus.windows(p.profile.title)
                  if w["role"] == role and w["name"] == name), None)
    return None if entry is None else entry["states"]


def focused(bus, since, role, name_start):
    """The focus event heard since the `since`-th event on an object of `role` whose name
    begins with `name_start`."""
    return next((e for e in bus.heard(since, ("object:state-changed:focused",))
                 if e["detail1"] == 1 and e.get("role") == role
                 and (e.get("name") or "").startswith(name_start)), None)


@scenario(timeout=150)
def screen_reader_hears_figures(s):
    """What a screen reader hears, through AT-SPI: the main window is no showing window while
    the disclaimer waits, and is once accepted; a tick tells the figures it changes (each with
    its value and text), never the clock; Alt+P puts the focus on the concentrations panel, and
    Tab then on each figure in turn, where it stays across the next tick."""
    bus = s.reader()
    p = s.program(env=bus.env)
    p.disclaimer()
    wait_for("the disclaimer through AT-SPI",
             lambda: window_states(bus, p, "dialog", p.profile.disclaimer_title), STEP_S)
    main = window_states(bus, p, "frame", p.profile.title)
    expect(main is not None, f"no main window among {bus.windows(p.profile.title)!r}")
    expect("showing" not in main and "visible" not in main,
           f"the main window reads as showing while the disclaimer waits: {main!r}")
    p.accept_disclaimer()
    wait_for("the main window showing through AT-SPI",
             lambda: "showing" in (window_states(bus, p, "frame", p.profile.title) or []), STEP_S)

    zero = start_worked_run(p, accept=False)
    mark = len(bus.heard())
    p.wait_for_tick(zero)
    plasma = {f"{row} plasma" for row in FIGURE_ROWS}

    def plasma_heard():
        names = {" ".join(e["name"].split(" ")[:2])
                 for e in bus.heard(mark, ("object:property-change:accessible-value",))}
        return plasma <= names

    wait_for("the four plasma figures' value changes", plasma_heard, STEP_S, watch=p)
    for e in bus.heard(mark, ("object:property-change:accessible-value", "object:text-changed")):
        number = figure_number(e.get("name"))
        expect(number is not None, f"an announcement from no figure: {e!r}")
        if e["type"].startswith("object:property-change"):
            expect(e.get("value") == number, f"value {e.get('value')} read as {e['name']!r}")
        expect(e.get("text") == e["name"].split(" ")[2], f"text {e.get('text')!r} of {e!r}")

    p.activate(p.main_window())
    mark = len(bus.heard())
    p.key("alt+p")
    wait_for("the focus on the concentrations panel",
             lambda: focused(bus, mark, "panel", "Predicted concentrations"), STEP_S, watch=p)
    for row_site in ("James plasma", "James effect", "Hume plasma"):
        p.key("Tab")
        wait_for(f"the focus on {row_site}", lambda: focused(bus, mark, "label", row_site), STEP_S,
                 watch=p)
    # The next tick changes the figures and disables and enables Abort: the focus stays.
    mark = len(bus.heard())
    wait_for("the next tick's announcements",
             lambda: bus.heard(mark, ("object:property-change:accessible-value",)),
             TICK_S + MARGIN_S, watch=p)
    moved = [e for e in bus.heard(mark, ("object:state-changed:focused",))]
    expect(not moved, f"the focus moved at the tick: {moved!r}")
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


# --- refused rates and boxes during a run, against a run that nobody touches -----------------
#
# Two figures on the screen are the same numbers exactly when their pictures are the same, so a
# run is compared tick for tick with a reference: the same program on a desktop of its own,
# started with it at the same rate and left alone. The data files of both are compared with
# velmora-sim.

SIM_DRUGS = {"propvelmora": "propofol", "remivelmora": "remifentanil"}
# Title of the box that says the warning tones failed: it comes before the first input-error
# box on a desktop without a sound device.
TONE_BOX_TITLES = {"propvelmora": "PropVelmora", "remivelmora": "Error"}
# How early before its time a tick may show: the program may take its Start before the harness
# has timed the click (xdotool returns once the click is sent).
EARLY_S = 1.0


def two_decimals(text):
    """A number as the labels and the data file show it: two decimals, half away from zero,
    rounded once from the exact value of the double."""
    return str(decimal.Decimal(float(text)).quantize(decimal.Decimal("0.01"),
                                                     rounding=decimal.ROUND_HALF_UP))


def shortest(number):
    """A number as the rows write it: the shortest text that reads back the same double."""
    return repr(float(number)).removesuffix(".0")


def simulated_rows(p, rates, duration, boluses=()):
    """What velmora-sim gives for the worked patient with `rates` ({seconds after Start: rate
    text}) and `boluses` ((seconds after Start, dose per kg text, amount), ...): [(seconds
    after Start, [rate, six concentrations, bolus, Eleveld's two as a row writes them])], a row
    every 30 s up to `duration`."""
    sim = os.path.join(os.path.dirname(p.binary), "velmora-sim")
    args = [sim, "--drug", SIM_DRUGS[p.name], "--sex", "male" if PATIENT["male"] else "female",
            "--age", PATIENT["age"], "--height", PATIENT["height"], "--weight",
            PATIENT["weight"], "--model", "all", "--duration", str(duration), "--every", "30"]
    for at, rate in rates.items():
        args += ["--rate", f"{at}={rate}"]
    for at, per_kg, _ in boluses:
        args += ["--bolus", f"{at}={per_kg}"]
    try:
        result = subprocess.run(args, capture_output=True, text=True, timeout=STEP_S)
    except OSError as error:
        raise ScenarioFailure(f"cannot run {sim}: {error}") from None
    expect(result.returncode == 0, f"{' '.join(args)} ended with {result.returncode}: "
                                   f"{result.stderr.strip()}")
    rows = []
    for line in result.stdout.splitlines()[1:]:
        fields = line.split(",")
        at = int(fields[0])
        # The amount given since the row before.
        given = sum(amount for when, _, amount in boluses if at - 30 <= float(when) < at)
        rows.append((at, [fields[1]] + [two_decimals(f) for f in fields[2:8]] +
                     [shortest(given) if given else ""] +
                     [two_decimals(f) for f in fields[8:10]]))
    return rows


def field_between(field, low, high):
    """A field equal to both bounds, or a number between them."""
    if field == low == high:
        return True
    try:
        lo, hi = sorted((float(low), float(high)))
        return lo <= float(field) <= hi
    except ValueError:
        return False


def expect_simulated_rows(data, expected, wall_start, what, upper=None):
    """The header, then the rows velmora-sim gives, each stamped with the time its tick stands
    for: Start plus its multiple of 30 s, whatever the program was showing then. With `upper`,
    rows velmora-sim gives for a later moment of an event the harness cannot time to the
    millisecond: each field lies between the two."""
    expect(data.header == HEADER, f"{what}: header block differs:\n{data.header!r}")
    expect(len(data.rows) == len(expected),
           f"{what}: {len(data.rows)} rows, expected {len(expected)}: {data.rows!r}")
    start = time.gmtime(wall_start)
    start_s = start.tm_hour * 3600 + start.tm_min * 60 + start.tm_sec
    bounds = upper if upper is not None else expected
    for n, (row, (due, fields), (_, high)) in enumerate(zip(data.rows, expected, bounds), start=1):
        expect(len(row[1:]) == len(fields) and
               all(field_between(f, a, b) for f, a, b in zip(row[1:], fields, high)),
               f"{what}: row {n} is {row[1:]!r}; velmora-sim gives {fields!r}"
               f"{'' if upper is None else f' to {high!r}'} at {due} s")
        offset = (seconds_of_day(row[0]) - start_s) % 86400
        expect(due - 1 <= offset <= due + MARGIN_S,
               f"{what}: row {n} stamped {row[0]}, {offset} s after Start; due at {due} s")
    for n in range(1, len(data.rows)):
        spacing = (seconds_of_day(data.rows[n][0]) - seconds_of_day(data.rows[n - 1][0])) % 86400
        expect(spacing == 30, f"{what}: rows {n} and {n + 1} stamped {spacing} s apart, not 30")


class TickPictures:
    """The pictures of a program's six figures by the tick that showed them (tick n stands for
    Start + 5n s and shows within the margin after it). A change seen after a gap that leaves
    its tick in doubt is left out."""

    def __init__(self, p, zero):
        self.p = p
        self.last = zero
        self.looked = p.run_started
        self.by_tick = {}

    def tick_at(self, moment):
        return int((moment - self.p.run_started + EARLY_S) // TICK_S)

    def look(self):
        now = time.monotonic()
        picture = self.p.concentrations()
        if picture != self.last:
            tick = self.tick_at(now)
            if self.tick_at(self.looked) == tick:
                self.by_tick[tick] = picture
            self.last = picture
        self.looked = now

    def ticks_after(self, moment):
        return sorted(n for n in self.by_tick if n > self.tick_at(moment))


def look(runs):
    """Looks once at each run's figures; the programs must still be there."""
    for run in runs:
        if not run.p.alive():
            raise ScenarioFailure(f"{run.p.name} ended (exit code {run.p.exit_code()})")
        run.look()


def watch_runs(until, runs, step=None):
    """Looks at each run's figures four times a second until the monotonic time `until`;
    `step` (if any) is called between looks, to answer a box."""
    while True:
        look(runs)
        if step:
            step()
        if time.monotonic() >= until:
            return
        time.sleep(0.25)


def reminder_canceller(p, answered):
    """A step for watch_runs: answers Cancel to the rate reminder when it is up and notes when
    (seconds after Start) in `answered`."""
    def step():
        if p.profile.title in p.visible_dialogs():
            p.answer_box(p.wait_for_box(p.profile.title), "cancel")
            answered.append(time.monotonic() - p.run_started)
            log(f"reminder {len(answered)} cancelled")
    return step


def close_after_reminder(p):
    """Closes a program whose reminder comes back at every tick: right after a Cancel, so that
    no box is open when Close is pressed."""
    p.answer_box(p.wait_for_box(p.profile.title, TICK_S + MARGIN_S), "cancel")
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


def expect_same_figures(run, reference, ticks, what):
    """At every tick in `ticks` that both were seen to show, the run shows the figures of the
    reference; there must be at least one."""
    both = [n for n in ticks if n in run.by_tick and n in reference.by_tick]
    expect(both, f"{what}: no tick after it was seen in both programs "
                 f"(run {sorted(run.by_tick)}, reference {sorted(reference.by_tick)})")
    differ = [n for n in both if run.by_tick[n] != reference.by_tick[n]]
    expect(not differ, f"{what}: at ticks {differ} of {both} the figures differ from those of "
                       "the reference at the same rate")
    log(f"{what}: ticks {both} show the reference's figures")


def prepare_run(s, tag, desktop=None, before_rate=None):
    """Starts a program, accepts its disclaimer, confirms the worked patient with a data file
    of its own and types the worked rate; `before_rate(p)` runs before that. Returns the
    program and the path of its data file, ready for Start."""
    p = s.program(tag, desktop=desktop)
    p.accept_disclaimer()
    path = enter_and_confirm(p, s.path(f"{tag}.csv"))
    if before_rate:
        before_rate(p)
    p.set_rate(WORKED[p.name][0])
    return p, path


def start_with_reference(s, before_rate=None):
    """The program under test and a reference on a desktop of its own, both at the worked
    rate, started one after the other. Returns (program, its data file, its TickPictures,
    reference, its data file, its TickPictures)."""
    reference, reference_path = prepare_run(s, "reference", s.other_desktop("reference"))
    p, path = prepare_run(s, "program", before_rate=before_rate)
    runs = []
    for q in (reference, p):
        zero = q.concentrations()
        q.start_run()
        runs.append(TickPictures(q, zero))
    return p, path, runs[1], reference, reference_path, runs[0]


def stable_picture(p, window):
    """The picture of a window (inside its frame) once it is drawn and stays the same."""
    d = p.desktop
    previous = [None]

    def steady():
        picture = d.grab(*d.geometry(window))
        same = picture == previous[0] and ink(picture)
        previous[0] = picture
        return picture if same else None

    return wait_for("box drawn", steady, STEP_S, watch=p, interval=0.2)


def ink(picture):
    """How many pixels are dark: the text and the edges of a box's buttons."""
    p = picture.pixels
    return sum(1 for i in range(0, len(p), 3) if p[i] + p[i + 1] + p[i + 2] < 300)


def answer_input_error(p):
    """Waits for the input-error box, takes its picture and answers OK; returns the picture.
    Where the warning tones cannot sound, the box saying so comes first, once: it is
    answered too."""
    title, tone = p.profile.input_error_title, TONE_BOX_TITLES[p.name]

    def up():
        titles = p.visible_dialogs()
        return "error" if title in titles else "tone" if tone in titles else None

    while wait_for(f'box "{title}"', up, STEP_S, watch=p) == "tone":
        p.answer_box(p.wait_for_box(tone), "ok")
    box = p.wait_for_box(title)
    picture = stable_picture(p, box)
    p.answer_box(box, "ok")
    return picture


def first_line(picture):
    """(x, y, width, height) round the first line of dark pixels from the top: a box's first
    line of text."""
    w, p = picture.width, picture.pixels

    def dark(x, y):
        i = (y * w + x) * 3
        return p[i] + p[i + 1] + p[i + 2] < 300

    rows = [y for y in range(picture.height) if any(dark(x, y) for x in range(w))]
    expect(rows, "a box without text")
    bottom = rows[0]
    while bottom + 1 in rows:
        bottom += 1
    columns = [x for x in range(w) if any(dark(x, y) for y in range(rows[0], bottom + 1))]
    return columns[0], rows[0], columns[-1] + 1 - columns[0], bottom + 1 - rows[0]


def crop(picture, rect):
    x, y, w, h = rect
    if x + w > picture.width or y + h > picture.height:
        return None
    stride = picture.width * 3
    return b"".join(picture.pixels[(y + r) * stride + x * 3:(y + r) * stride + (x + w) * 3]
                    for r in range(h))


def expect_box_says_more(plain, longer, what):
    """The `longer` box's text begins with the one line of the `plain` box, pixel for pixel
    where the box puts it, and goes on: it has more dark pixels."""
    line = first_line(plain)
    expect(crop(longer, line) == crop(plain, line),
           f"{what}: the box does not begin with the plain refusal's text")
    expect(ink(longer) > ink(plain) + 50,
           f"{what}: the box says no more than the plain refusal ({ink(longer)} dark pixels "
           f"against {ink(plain)})")


@scenario(timeout=240)
def comma_rate_keeps_rate(s):
    """A rate typed with a comma during a run and confirmed with Enter is refused in the
    input-error box and changes nothing: the ticks after it show the reference's figures at the
    old rate, the rows are velmora-sim's at that rate, and the reminder comes back at later
    ticks, after each Cancel."""
    p, path, run, reference, reference_path, reference_run = start_with_reference(s)
    runs = (run, reference_run)
    watch_runs(p.run_started + 2 * TICK_S + MARGIN_S, runs)
    expect_same_figures(run, reference_run, sorted(run.by_tick), "before the comma")
    typed = time.monotonic()
    p.set_rate("6,5")
    answer_input_error(p)
    reminders = []
    # Both rows are due by 60 s; the third, at 90 s, is not.
    watch_runs(p.run_started + 60 + MARGIN_S, runs, reminder_canceller(p, reminders))
    expect(len(reminders) >= 2, f"the reminder came {len(reminders)} times after the comma; it "
                                "comes back at the next tick after each Cancel")
    expect_same_figures(run, reference_run, run.ticks_after(typed), "after the comma")
    expected = simulated_rows(p, {0: WORKED[p.name][0]}, 60)
    expect_simulated_rows(read_data_file(reference_path), expected, reference.run_started_wall,
                          "the reference's data file")
    expect_simulated_rows(read_data_file(path), expected, p.run_started_wall,
                          "the data file after the comma")
    expect(reference.close() == 0, f"exit code {reference.exit_code()} after Close")
    close_after_reminder(p)


@scenario(timeout=240)
def reminder_open_keeps_time(s):
    """The reminder left open for 40 s holds nothing back: the rows written meanwhile are
    velmora-sim's, 30 s apart at Start plus 30 s and 60 s, and the tick after Cancel shows the
    figures of the tick the clock has reached, as the reference does."""
    p, path, run, reference, reference_path, reference_run = start_with_reference(s)
    runs = (run, reference_run)
    watch_runs(p.run_started + 3 * TICK_S + MARGIN_S, runs)
    # A change typed and not confirmed: the reminder comes at the second tick after it, around
    # 25 s, so that it is open across the rows at 30 s and 60 s.
    p.set_rate("20", confirm=False)
    box = None

    def reminder_up():
        nonlocal box
        if box is None and p.profile.title in p.visible_dialogs():
            box = p.wait_for_box(p.profile.title)

    watch_runs(p.run_started + 6 * TICK_S + MARGIN_S, runs, reminder_up)
    expect(box is not None, "no reminder by the second tick after the change")
    opened = time.monotonic()
    log("the reminder is up; left open for 40 s")
    # 40 s, and at least until the row at 60 s is due.
    watch_runs(max(opened + 40, p.run_started + 60 + MARGIN_S), runs)
    expect(s.desktop.is_viewable(box), "the reminder closed by itself")
    expect(time.monotonic() < p.run_started + 90, "the reminder stayed open past the third row")
    written = read_data_file(path)
    p.answer_box(box, "cancel")
    closed = time.monotonic()
    after = wait_for("the tick after Cancel", lambda: look(runs) or run.ticks_after(closed),
                     TICK_S + MARGIN_S, watch=p, interval=0.25)[0]
    wait_for(f"tick {after} in the reference", lambda: look(runs) or after in reference_run.by_tick,
             TICK_S + MARGIN_S, watch=reference, interval=0.25)
    expect_same_figures(run, reference_run, [after], "the tick after Cancel")
    expect_same_figures(run, reference_run, run.ticks_after(opened), "ticks with the reminder")
    expected = simulated_rows(p, {0: WORKED[p.name][0]}, 60)
    expect_simulated_rows(written, expected, p.run_started_wall,
                          "the rows written with the reminder open")
    expect_simulated_rows(read_data_file(reference_path), expected, reference.run_started_wall,
                          "the reference's data file")
    expect(reference.close() == 0, f"exit code {reference.exit_code()} after Close")
    close_after_reminder(p)  # a Cancel brings the reminder back at the next tick


@scenario(timeout=120)
def tall_patient_refused(s):
    """A height typed in centimetres (175) is refused in the input-error box, which says more
    than the plain refusal of a height (0) after the same first sentence; the patient stays
    open: Start disabled, Confirm patient working, and the height in metres confirmed."""
    p = s.program()
    p.accept_disclaimer()
    pictures = {}
    for height in ("0", "175"):
        p.enter_patient(**{**PATIENT, "height": height})
        p.click("ConfirmPatient")
        pictures[height] = answer_input_error(p)
    expect_box_says_more(pictures["0"], pictures["175"], "height 175")
    expect(not p.visible_dialogs(), f"boxes after the refusal: {p.visible_dialogs()}")

    def wrong():
        return [b for b, on in (("StartButton", False), ("ConfirmPatient", True))
                if (p.picture(b).count(BLACK) > 0) != on]

    try:
        wait_for("Start disabled and Confirm patient enabled", lambda: not wrong(), STEP_S,
                 watch=p)
    except ScenarioFailure:
        raise ScenarioFailure(f"after the refusal: {', '.join(wrong())} in the wrong state") \
            from None
    enter_and_confirm(p)  # the save dialog comes: the patient was still open
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


@scenario(timeout=240)
def absurd_rate_refused(s):
    """A rate beyond what the model can compute (1e308), typed during a run, is refused in the
    input-error box, which says more than the plain refusal ("e5", before Start); the figures
    go on at the old rate in their colours, as the reference's do, and the rows are
    velmora-sim's at that rate."""
    plain = []

    def refuse_plain(q):
        q.set_rate("e5")
        plain.append(answer_input_error(q))

    p, path, run, reference, reference_path, reference_run = start_with_reference(s, refuse_plain)
    runs = (run, reference_run)
    watch_runs(p.run_started + 2 * TICK_S + MARGIN_S, runs)
    typed = time.monotonic()
    p.set_rate("1e308")
    expect_box_says_more(plain[0], answer_input_error(p), "1e308")
    # The refused text stays pending: the reminder asks for it at every tick from the second.
    watch_runs(p.run_started + 30 + MARGIN_S, runs, reminder_canceller(p, []))
    ticks = run.ticks_after(typed)
    expect_same_figures(run, reference_run, ticks, "after 1e308")
    for n in ticks:
        picture = run.by_tick[n]
        expect(picture.count(MAROON) > 0 and picture.count(GREEN) > 0,
               f"tick {n} shows the figures without their maroon and green")
    expected = simulated_rows(p, {0: WORKED[p.name][0]}, 30)
    expect_simulated_rows(read_data_file(path), expected, p.run_started_wall,
                          "the data file after 1e308")
    expect(reference.close() == 0, f"exit code {reference.exit_code()} after Close")
    close_after_reminder(p)


# A bolus for the worked patient (70 kg): the amount typed, per kg as velmora-sim takes it.
BOLUSES = {"propvelmora": (("140", "2", 140), ("35", "0.5", 35)),
           "remivelmora": (("70", "1", 70), ("35", "0.5", 35))}


@scenario(timeout=180)
def bolus_as_velmora_sim(s):
    """A bolus given before Start enters at Start, one given during the run at the moment it is
    given: the rows are velmora-sim's with the same boluses (the second between the moments
    before and after the key), and the Bolus field of the first row holds both amounts."""
    p, path = prepare_run(s, "program")
    (first, first_per_kg, first_amount), (second, second_per_kg, second_amount) = BOLUSES[p.name]
    p.give_bolus(first)
    p.start_run()
    # Typed during the second tick and given half way through the third: it acts then.
    p.give_bolus(second, press=False)
    time.sleep(max(0.0, p.run_started + 12.5 - time.monotonic()))  # the moment is the subject
    given_from = time.monotonic() - p.run_started - 0.25
    p.key("Return")
    given_by = time.monotonic() - p.run_started + 0.25
    expect(given_by < 29.0, "the harness gave the second bolus too late for the first row")
    wait_for_rows(p, path, 2)
    rows = [simulated_rows(p, {0: WORKED[p.name][0]}, 60,
                           ((0, first_per_kg, first_amount),
                            (f"{at:.3f}", second_per_kg, second_amount)))
            for at in (given_from, given_by)]
    expect_simulated_rows(read_data_file(path), rows[0], p.run_started_wall,
                          "the data file with two boluses", upper=rows[1])
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


# Two rates off the 5-s grid and a bolus between them, all below the soft limits.
RECORDED = {"propvelmora": ("6", "12.5", "35"), "remivelmora": ("0.1", "0.35", "35")}


def sim_output(p, args):
    """velmora-sim's standard output for `args`, which must succeed."""
    sim = os.path.join(os.path.dirname(p.binary), "velmora-sim")
    try:
        result = subprocess.run([sim] + args, capture_output=True, timeout=STEP_S)
    except OSError as error:
        raise ScenarioFailure(f"cannot run {sim}: {error}") from None
    expect(result.returncode == 0, f"velmora-sim {' '.join(args)} ended with "
                                   f"{result.returncode}: {result.stderr.decode().strip()}")
    return result.stdout


def given_at(p, moment, press):
    """Waits until `moment` s after Start, then `press()`: returns the bracket of the moment
    it took effect, in seconds after Start."""
    time.sleep(max(0.0, p.run_started + moment - time.monotonic()))  # the moment is the subject
    given_from = time.monotonic() - p.run_started - 0.25
    press()
    return given_from, time.monotonic() - p.run_started + 0.25


@scenario(timeout=240)
def killed_run_replays_from_record(s):
    """A run with a data file, two rates confirmed and a bolus given off the 5-s grid, killed
    with SIGKILL after two rows: velmora-sim --replay of its record prints the data file byte
    for byte, --events gives each at most 1 s after it was confirmed, and the replay's columns
    are velmora-sim --model all's with those times."""
    p, path = prepare_run(s, "program")
    first, second, bolus = RECORDED[p.name]
    p.start_run()
    moments = []
    for at, text, field in ((7.3, first, "rate"), (17.6, bolus, "bolus"), (23.4, second, "rate")):
        (p.set_rate if field == "rate" else p.give_bolus)(text, False)
        moments.append((field, text) + given_at(p, at, lambda: p.key("Return")))
    try:
        wait_for_rows(p, path, 2)
    finally:
        p.kill()
    record = os.path.splitext(path)[0] + ".velmora"
    expect(os.path.exists(record), f"no case record beside the data file: {record}")
    replayed = sim_output(p, ["--replay", record, "--data-file"])
    written = read_data_file(path).raw
    expect(replayed == written, f"the replayed data file differs:\n{replayed!r}\nwritten\n"
                                f"{written!r}")

    lines = sim_output(p, ["--replay", record, "--events"]).decode().splitlines()
    expect(lines[0] == "time_s,event,value", f"--events header {lines[0]!r}")
    events = [line.split(",") for line in lines[1:]]
    # Those of Start (the rate confirmed with it may stand a millisecond after) left out.
    during = [e for e in events if e[1] in ("rate", "bolus") and float(e[0]) > 1]
    expect(len(during) == 3, f"{len(during)} rates and boluses during the run: {events!r}")
    for (field, text, given_from, given_by), (at, event, value) in zip(moments, during):
        expect(event == field and float(value) == float(text) and
               given_from <= float(at) <= given_by + 1.0,
               f"{event} {value} at {at} s; {field} {text} given {given_from:.3f} to "
               f"{given_by:.3f} s")

    args = ["--drug", SIM_DRUGS[p.name], "--sex", "male" if PATIENT["male"] else "female",
            "--age", PATIENT["age"], "--height", PATIENT["height"], "--weight",
            PATIENT["weight"], "--model", "all", "--duration", "60"]
    for at, event, value in events:
        if event == "rate":
            args += ["--rate", f"{at}={value}"]
        elif event == "bolus":
            args += ["--bolus", f"{at}={shortest(float(value) / float(PATIENT['weight']))}"]
    expect(sim_output(p, ["--replay", record]) == sim_output(p, args),
           "the replay's columns are not velmora-sim --model all's at the record's times")


@scenario(timeout=300)
def killed_run_resumes(s):
    """Killed with SIGKILL 70 s into a run and started again, the program offers the run after
    its disclaimer and Enter takes it up: 135 s after the first Start the data file holds every
    row from 30 s on, each once, velmora-sim's for the worked rate, and velmora-sim --replay of
    the record prints it byte for byte."""
    p, path = prepare_run(s, "program")
    p.start_run()
    started, started_wall = p.run_started, p.run_started_wall
    time.sleep(max(0.0, started + 70 - time.monotonic()))
    p.kill()
    expect(len(read_data_file(path).rows) == 2, "two rows before the kill")
    p.start()
    p.accept_disclaimer()
    box = p.wait_for_box(p.profile.title)
    shot = os.path.join(s.workdir, "resume-offer.png")
    expect(s.desktop.screenshot(shot) is not None, f"no screenshot {shot}")
    p.answer_box(box, "ok")
    p.run_started, p.run_started_wall, p.running = started, started_wall, True
    time.sleep(max(0.0, started + 135 - time.monotonic()))
    data = read_data_file(path)
    rate = WORKED[p.name][0]
    expect_simulated_rows(data, simulated_rows(p, {0: rate}, 120), started_wall,
                          "the resumed run")
    record = os.path.splitext(path)[0] + ".velmora"
    replayed = sim_output(p, ["--replay", record, "--data-file"])
    expect(replayed == data.raw, f"the replayed data file differs:\n{replayed!r}\nwritten\n"
                                 f"{data.raw!r}")
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


@scenario(timeout=150)
def close_during_run_then_escape(s):
    """Close during a run asks whether to close it; Escape keeps the program and its run, whose
    next tick comes as before. Abort asks the same, and No (Return, the default) keeps it too."""
    p = s.program()
    ticked = p.wait_for_tick(start_worked_run(p))
    for button, key in (("BitBtn3", "Escape"), ("AbortButton", "Return")):
        p.click(button)
        box = p.end_run_question()
        p.activate(box)
        s.desktop.x("xdotool", "key", "--clearmodifiers", key)
        wait_for("box to close", lambda: not s.desktop.is_viewable(box), STEP_S, watch=p)
        expect(p.alive(), f"the program ended after {button} and {key}")
        ticked = p.wait_for_tick(ticked)
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


# The plan line's ground while a step is due.
DUE_GROUND = (255, 228, 92)
RATE_STEPS = {"propvelmora": "0.1", "remivelmora": "0.01"}
OFF_PLAN_RATES = {"propvelmora": "5", "remivelmora": "0.05"}


def advised_plan(p, target):
    """velmora-sim's plan for the worked patient from an empty body, as the window makes it:
    [(seconds after Start, dose per kg, rate)]."""
    sim = os.path.join(os.path.dirname(p.binary), "velmora-sim")
    args = [sim, "--drug", SIM_DRUGS[p.name], "--sex", "male", "--age", PATIENT["age"],
            "--height", PATIENT["height"], "--weight", PATIENT["weight"], "--target",
            f"0={target}", "--rate-step", RATE_STEPS[p.name], "--min-bolus", "0.1",
            "--duration", "14400"]
    result = subprocess.run(args, capture_output=True, text=True, timeout=STEP_S)
    expect(result.returncode == 0, f"{' '.join(args)}: {result.stderr.strip()}")
    return [tuple(float(f) for f in line.split(",")) for line in result.stdout.splitlines()[1:]]


def plan_due(p):
    """Whether the main window's plan line shows a due step: its bright ground."""
    return p.picture("Planline", inset=1).most_common() == DUE_GROUND


@scenario(timeout=300)
def plan_followed_then_replanned(s):
    """A target set in the trend: its advised bolus and first rate given as the plan line asks
    keep the plan (nothing due afterwards, the rows velmora-sim's for that record); another
    rate leaves it, and the next tick brings a new plan with a step due at once."""
    p = s.program("program")
    p.accept_disclaimer()
    path = enter_and_confirm(p, s.path("program.csv"))
    trend = p.open_trend()
    p.activate(trend)
    p.key("alt+g")
    p.type_text("4")
    p.key("Return")
    plan = advised_plan(p, 4)
    (start, per_kg, _), (pump_on, _, rate) = plan[0], plan[1]
    expect(start == 0 and per_kg > 0 and pump_on > 0, f"a bolus, then the pump: {plan[:2]}")
    p.activate(p.main_window())  # raised over the trend where the screen has no room for both
    wait_for("the bolus due on the plan line", lambda: plan_due(p), STEP_S, watch=p)
    dose = round(per_kg * float(PATIENT["weight"]))
    p.give_bolus(str(dose))
    wait_for("nothing due once the bolus is given", lambda: not plan_due(p), STEP_S, watch=p)
    p.set_rate("0")
    p.start_run()
    wait_for("the pump's first rate due", lambda: plan_due(p), pump_on + TICK_S + MARGIN_S,
             watch=p)
    p.set_rate(shortest(rate))
    wait_for("nothing due once the rate is confirmed", lambda: not plan_due(p), STEP_S, watch=p)
    seen = p.concentrations()
    for _ in range(2):
        seen = p.wait_for_tick(seen)
    expect(not plan_due(p), "the plan kept: nothing due two ticks later")
    wait_for_rows(p, path, 3)
    expected = simulated_rows(p, {0: "0"}, 90, ((0, shortest(dose / float(PATIENT["weight"])), dose),))
    rows = read_data_file(path)
    rows.rows = rows.rows[:3]
    expect_simulated_rows(rows, expected, p.run_started_wall, "the rows before the pump")
    p.set_rate(OFF_PLAN_RATES[p.name])
    wait_for("a new plan with a step due", lambda: plan_due(p), TICK_S + MARGIN_S, watch=p)
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


@scenario(timeout=120)
def disabled_buttons_greyed(s):
    """A disabled button draws its caption greyed, an enabled one in black, before and after
    the patient is confirmed."""
    p = s.program()
    p.accept_disclaimer()
    states = [  # (moment, {button: enabled})
        ("start-up", {"Genderbutton": True, "ConfirmPatient": True, "StartButton": False,
                      "Changebutton": False}),
        ("Confirm patient", {"Genderbutton": False, "ConfirmPatient": False,
                             "StartButton": True, "Changebutton": False}),
    ]
    for moment, buttons in states:
        if moment == "Confirm patient":
            enter_and_confirm(p)

        def wrong():  # the buttons whose caption's ink does not match their state
            return [f"{b} ({'enabled' if on else 'disabled'}: {p.picture(b).count(BLACK)} "
                    f"black pixels)" for b, on in buttons.items()
                    if (p.picture(b).count(BLACK) > 0) != on]

        # The screen may still be repainting where the save dialog was.
        try:
            wait_for("buttons drawn as their state", lambda: not wrong(), STEP_S, watch=p)
        except ScenarioFailure:
            raise ScenarioFailure(f"after {moment}: {', '.join(wrong())}") from None
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def fit_span(start, length, area_start, area_length):
    return max(area_start, min(start, area_start + area_length - length))


# How far a window may lie from where the design times the scale puts it: rounding to device
# pixels, and the room the placement keeps for it at a fractional scale.
PLACE_SLACK_PX = 4


def expect_placed(p, window, what, designed_size, controls):
    """Awaits the window wholly on the work area, frame included: at its designed position
    times the program's scale where it fits there, else moved just enough; its client the
    designed size times the scale, and every one of `controls` (designed client rectangles)
    inside the work area where the design times the scale puts it."""
    d = p.desktop
    scale = p.scale
    size = tuple(round(v * scale) for v in designed_size)
    designed = tuple(round(v * scale) for v in p.profile.positions[what])

    def problems():
        frame, area = d.frame(window), d.work_area()
        x, y, w, h = d.geometry(window)
        if frame is None:
            return ["not framed yet"]
        found = [] if inside(frame, area) else [
            f"frame {frame} is not inside the work area {area}"]
        expected = tuple(fit_span(designed[i], frame[2 + i], area[i], area[2 + i])
                         for i in (0, 1))
        if max(abs(frame[i] - expected[i]) for i in (0, 1)) > PLACE_SLACK_PX:
            found.append(f"frame at {frame[:2]}, expected {expected} (designed {designed})")
        if abs(w - size[0]) > 2 or abs(h - size[1]) > 2:
            found.append(f"client {w}x{h}, designed {size[0]}x{size[1]}")
        for name, rect in controls.items():
            cx, cy, cw, ch = (round(v * scale) for v in rect)
            if not inside((x + cx, y + cy, cw, ch), area):
                found.append(f"{name} off the work area")
        return found

    try:
        wait_for(f"{what} window placed", lambda: not problems(), STEP_S, watch=p)
    except ScenarioFailure:
        raise ScenarioFailure(f"{what} window at scale {scale:g}: "
                              f"{'; '.join(problems())}") from None
    log(f"{what} window: frame {d.frame(window)} on the work area {d.work_area()}")


# Desktop scale factors a user picks (100 % to 200 %), named as the desktop names them.
SCALES = {"100": 1.0, "125": 1.25, "150": 1.5, "200": 2.0}
SMALL_SCREEN = (1280, 1024)


def expect_trend_on_work_area(p):
    """Opens the trend window for the first time and awaits its frame wholly on the work area
    once the window manager has framed it; returns the window."""
    d = p.desktop
    trend = p.open_trend()

    def problem():
        frame, area = d.frame(trend), d.work_area()
        if frame is None:
            return "not framed yet"
        return None if inside(frame, area) else f"frame {frame} is not inside the work area {area}"

    try:
        wait_for("trend window placed", lambda: not problem(), STEP_S, watch=p)
    except ScenarioFailure:
        raise ScenarioFailure(f"trend window at scale {p.scale:g}: {problem()}") from None
    log(f"trend window: frame {d.frame(trend)} on the work area {d.work_area()}")
    return trend


@scenario(timeout=120, screen=SMALL_SCREEN, variants=SCALES, panel="bottom_no_strut",
          name="scaled_unreserved_panel")
@scenario(timeout=120, screen=SMALL_SCREEN, variants=SCALES, panel="bottom",
          name="scaled_bottom_panel")
@scenario(timeout=120, screen=SMALL_SCREEN, variants=SCALES)
def scaled(s, value):
    """On a small screen scaled by a factor (QT_SCALE_FACTOR) the disclaimer and the main window
    open wholly on the work area at their designed sizes times the factor, and every control
    works where the design times the factor puts it: Accept, the patient, Start, Abort, Close;
    the trend window's first opening lies wholly on the work area too. The screens with the
    run's first tick and with the trend are kept as scaled-FACTOR.png and trend-FACTOR.png.
    `scaled_bottom_panel` is the same with the notification area a task bar along the bottom,
    where a window moved up to fit must go up by the bar's height more;
    `scaled_unreserved_panel` with trayer as many start it, a small panel in the bottom left
    corner that reserves no strip: the work area is the whole screen, and a window's title bar
    must still fit on it."""
    p = s.program(scale=value)
    expect_placed(p, p.disclaimer(), "disclaimer", DISCLAIMER_SIZE,
                  p.profile.disclaimer_controls)
    main = p.accept_disclaimer()
    expect_placed(p, main, "main", MAIN_SIZE, p.profile.controls)
    zero = start_worked_run(p, accept=False)
    p.wait_for_tick(zero)
    shot = os.path.join(s.workdir, f"scaled-{value:g}.png")
    expect(s.desktop.screenshot(shot) is not None, f"no screenshot {shot}")
    p.abort()
    wait_for("concentrations back at 0.00 after Abort", lambda: p.concentrations() == zero,
             STEP_S, watch=p)
    trend = expect_trend_on_work_area(p)
    shot = os.path.join(s.workdir, f"trend-{value:g}.png")
    expect(s.desktop.screenshot(shot) is not None, f"no screenshot {shot}")
    p.activate(trend)
    p.key("Escape")  # at a large scale it covers the main window's Close
    wait_for("the trend window closed", lambda: not s.desktop.is_viewable(trend), STEP_S,
             watch=p)
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


# GNOME's dark theme through Qt's GTK platform theme: windows #323232, edits #242424, texts
# #f0f0f0 for every window that follows the desktop.
DARK_THEME = {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"}
FACE, WHITE = (239, 239, 239), (255, 255, 255)
# A stretch of the main window's face with no control on it, right of the Trend button.
BARE_FACE = (184, 440, 240, 24)


def luminance(rgb):
    """Relative luminance (0 black to 1 white) of an sRGB colour."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def drawn_background(desktop, rect):
    """The colour most pixels in a rectangle of the screen have; None while it is all one
    colour: a window not painted yet, or a picture without the lines drawn on it."""
    picture = desktop.grab(*rect)
    background = picture.most_common()
    return background if picture.count(background) < picture.width * picture.height else None


def trend_backgrounds(desktop, trend):
    """(face, chart): the backgrounds of the trend window's lowest strip, where the variants'
    texts are, and of the middle of its chart, where the curves and the grid are; None while
    either is not drawn yet."""
    x, y, w, h = desktop.geometry(trend)
    face = drawn_background(desktop, (x, y + h - 40, w, 36))
    chart = drawn_background(desktop, (x + w // 10, y + h // 10, w * 6 // 10, h * 6 // 10))
    return (face, chart) if face and chart else None


def move_frame(desktop, window, x, y):
    """Moves a window's frame to (x, y), as a user's drag does. Whether the window manager
    takes a position for the frame or for the inside is the window's to say (its gravity), so a
    second move makes up for what the first one missed by."""
    ask = (x, y)
    for _ in range(2):
        before = desktop.frame(window)[:2]
        if abs(before[0] - x) <= 1 and abs(before[1] - y) <= 1:
            return
        desktop.x("xdotool", "windowmove", str(window), str(ask[0]), str(ask[1]))
        try:
            now = wait_for("window moved", lambda: (lambda f: f != before and f)(
                desktop.frame(window)[:2]), STEP_S)
        except ScenarioFailure:
            now = before
        ask = (ask[0] + x - now[0], ask[1] + y - now[1])
    frame = desktop.frame(window)[:2]
    expect(abs(frame[0] - x) <= 1 and abs(frame[1] - y) <= 1,
           f"{desktop.title(window)} moved to {x}, {y}: its frame is at {frame}")


def side_by_side(desktop, left, right):
    """Moves two windows to the top corners of the work area, as a user does to see both."""
    ax, ay, aw, _ = desktop.work_area()
    move_frame(desktop, left, ax, ay)
    move_frame(desktop, right, ax + aw - desktop.frame(right)[2], ay)


@scenario(timeout=120, screen=(1600, 900))
def dark_theme(s):
    """Under GTK's dark theme the main window keeps the light faces its black and coloured texts
    were drawn for: the window's face, the edits' white, the captions in black, the six
    figures in maroon and green on the white panel. The trend window follows the desktop: its
    face and its chart turn dark. The screen with both is kept as dark-theme.png."""
    p = s.program(env=DARK_THEME)
    ticked = p.wait_for_tick(start_worked_run(p))
    x0, y0, _, _ = s.desktop.geometry(p.main_window())
    x, y, w, h = BARE_FACE
    looks = {  # what -> (picture, background it must show)
        "the window's face": (s.desktop.grab(x0 + x, y0 + y, w, h), FACE),
        "the rate edit": (p.picture("InfRateEdit"), WHITE),
        "the concentration panel": (ticked, WHITE),
    }
    for what, (picture, background) in looks.items():
        expect(picture.most_common() == background,
               f"{what} shows {picture.most_common()} where the design has {background}")
    expect(ticked.count(MAROON) > 0 and ticked.count(GREEN) > 0,
           "the figures are not in their maroon and green")
    for button in ("AbortButton", "BitBtn3"):
        expect(p.picture(button).count(BLACK) > 0, f"{button}'s caption is not black")
    trend = p.open_trend()
    side_by_side(s.desktop, trend, p.main_window())
    # The trend window follows the desktop: its dark face shows the theme was in force.
    face, chart = wait_for("the trend window drawn",
                           lambda: trend_backgrounds(s.desktop, trend), STEP_S, watch=p)
    log(f"the trend window's face {face}, its chart {chart}")
    shot = os.path.join(s.workdir, "dark-theme.png")
    expect(s.desktop.screenshot(shot) is not None, f"no screenshot {shot}")
    expect(luminance(face) < 0.2, f"the trend window's face is {face}: the dark theme was not "
                                  "in force, and the main window's light faces prove nothing")
    expect(luminance(chart) < 0.2, f"the trend's chart is {chart} under the dark theme")
    p.activate(p.main_window())
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


INTERACTION_TITLE = "Propofol and remifentanil"


def session_bus(s):
    """A session bus of the scenario's own, for the two programs to find each other on (never
    the user's); skips the scenario where dbus-daemon is missing."""
    if shutil.which("dbus-daemon") is None:
        raise Skip("no dbus-daemon")
    folder = tempfile.mkdtemp(prefix="velmora-link-")  # a socket path must be short
    socket = os.path.join(folder, "bus")
    address = f"unix:path={socket}"
    bus = spawn(["dbus-daemon", "--session", "--nofork", f"--address={address}"],
                os.path.join(s.workdir, "session-bus.log"), env=s.desktop.env())
    s.cleanups.append(lambda: (bus.terminate(), bus.wait(STEP_S), shutil.rmtree(folder, True)))
    wait_for("the session bus", lambda: os.path.exists(socket), STEP_S)
    return {"DBUS_SESSION_BUS_ADDRESS": address}


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


@scenario(timeout=240, screen=(1920, 1080))
def both_programs_linked(s):
    """Both programs on one desktop and one session bus: the second to start opens beside the
    first; the patient typed in the first is taken in the second with Alt+K; both run, and
    Alt+I in propvelmora opens "Propofol and remifentanil"; closing the other program leaves
    this one's run going."""
    bus = session_bus(s)
    first = s.program(env=bus)
    first_main = first.accept_disclaimer()
    other = "remivelmora" if first.name == "propvelmora" else "propvelmora"
    second = Program(s.desktop, os.path.join(os.path.dirname(s.binary), other),
                     os.path.join(s.workdir, "partner"), env=bus)
    s.programs.append(second.start())
    second_main = second.accept_disclaimer()
    wait_for("the second beside the first", lambda: s.desktop.frame(first_main)
             and s.desktop.frame(second_main)
             and not overlap(s.desktop.frame(first_main), s.desktop.frame(second_main)),
             STEP_S, watch=second)
    time.sleep(2)  # the second's placement has stopped looking (a second at most)
    first._click_centre(first_main)
    first.activate(first_main)
    enter_and_confirm(first)
    # The dialog gone, the window manager hands the keyboard back to its owner; only then may
    # the other program take it, or the owner takes it back from under the next key.
    wait_for("the first active again", lambda: s.desktop.active_window() == first_main, STEP_S,
             watch=first)
    time.sleep(0.5)
    second._click_centre(second_main)
    second.activate(second_main)
    time.sleep(1)  # the partner's message crosses the bus
    second.key("alt+k")
    second.answer_box(second.wait_for_box(second.profile.save_dialog_title), "cancel")
    for p in (first, second):
        # A click on the window's face (the rate line's label there) brings it to the front,
        # as the user would; openbox may keep the program that asked last in front otherwise.
        p._click_centre(p.main_window())
        p.activate(p.main_window())
        p.set_rate(WORKED[p.name][0])
        p.start_run()
    propofol = first if first.name == "propvelmora" else second
    before = first.concentrations()
    first.wait_for_tick(before)
    propofol.activate(propofol.main_window())
    propofol.key("alt+i")
    wait_for(f'window "{INTERACTION_TITLE}"',
             lambda: next(iter(propofol._windows(INTERACTION_TITLE)), None), STEP_S,
             watch=propofol)
    shot = os.path.join(s.workdir, "linked.png")
    s.desktop.screenshot(shot)
    second.activate(second.main_window())
    expect(second.close() == 0, f"exit code {second.exit_code()} after Close")
    first.activate(first.main_window())
    ticked = first.wait_for_tick(first.concentrations())
    expect(first.alive() and ticked is not None, "the first program's run stopped with its partner")
    expect(first.close() == 0, f"exit code {first.exit_code()} after Close")


def case_record_of(p):
    """The one case record a program wrote among its user's data: (header, events)."""
    folder = os.path.join(p.home, ".local", "share", "Velmora")
    names = [n for n in os.listdir(folder) if n.endswith(".velmora")]
    expect(len(names) == 1, f"records in {folder}: {names!r}")
    with open(os.path.join(folder, names[0])) as f:
        lines = [json.loads(line) for line in f if line.endswith("\n")]
    return lines[0], lines[1:]


def pd_rows(p, first, second):
    """velmora-sim --pd for the two programs' records, the earlier Start's drug as --drug and the
    other's times moved by the difference of the Starts: {time_s: [p_tol, p_toss] x 4}."""
    (h1, e1), (h2, e2) = case_record_of(first), case_record_of(second)
    if h2["wall_start_ms"] < h1["wall_start_ms"]:
        (h1, e1), (h2, e2) = (h2, e2), (h1, e1)
    shift = h2["wall_start_ms"] - h1["wall_start_ms"]
    weight = float(PATIENT["weight"])
    sim = os.path.join(os.path.dirname(p.binary), "velmora-sim")
    args = [sim, "--drug", h1["drug"], "--sex", "male", "--age", PATIENT["age"], "--height",
            PATIENT["height"], "--weight", PATIENT["weight"], "--with", h2["drug"],
            "--duration", "300", "--every", "5", "--pd"]
    for events, moved, rate_option, bolus_option in ((e1, 0, "--rate", "--bolus"),
                                                     (e2, shift, "--with-rate", "--with-bolus")):
        for e in events:
            at = f"{(e['ms'] + moved) / 1000:.3f}"
            if e["event"] == "rate":
                args += [rate_option, f"{at}={shortest(e['value'])}"]
            elif e["event"] == "bolus":
                args += [bolus_option, f"{at}={shortest(e['value'] / weight)}"]
    result = subprocess.run(args, capture_output=True, text=True, timeout=STEP_S)
    expect(result.returncode == 0, f"{' '.join(args)}: {result.stderr.strip()}")
    rows = {}
    for line in result.stdout.splitlines()[1:]:
        fields = line.split(",")
        rows[int(fields[0])] = [f"{float(v):.2f}" for v in fields[1:9]], h1["wall_start_ms"]
    return rows


PAIRING_FIGURES = re.compile(r"^(James|Hume|Janmahasatian|Eleveld)( \(approximation\))?: .*"
                             r"P_TOL (\d\.\d\d), P_TOSS (\d\.\d\d);")


@scenario(timeout=300, screen=(1920, 1080))
def linked_figures_equal_sim(s):
    """Both programs linked on one session bus, the same patient, each with a bolus and its worked
    rate: what a screen reader reads in "Propofol and remifentanil" two minutes into the runs,
    P_TOL and P_TOSS of each pairing, is velmora-sim --pd's for the two records at that tick."""
    bus = s.reader()
    first = s.program(env=bus.env)
    first.accept_disclaimer()
    other = "remivelmora" if first.name == "propvelmora" else "propvelmora"
    second = Program(s.desktop, os.path.join(os.path.dirname(s.binary), other),
                     os.path.join(s.workdir, "partner"), env=bus.env)
    s.programs.append(second.start())
    second.accept_disclaimer()
    time.sleep(2)  # the second's placement beside the first has stopped looking
    # Halfway to laryngoscopy two minutes in: probabilities that tell one tick from the next.
    boluses = {"propvelmora": "70", "remivelmora": "35"}
    for p in (first, second):
        p._click_centre(p.main_window())
        p.activate(p.main_window())
        enter_and_confirm(p)
        wait_for(f"{p.name} active again", lambda p=p: s.desktop.active_window() == p.main_window(),
                 STEP_S, watch=p)
        p.give_bolus(boluses[p.name])
        p.set_rate(WORKED[p.name][0])
        p.start_run()
    propofol = first if first.name == "propvelmora" else second
    propofol.activate(propofol.main_window())
    propofol.key("alt+i")
    wait_for(f'window "{INTERACTION_TITLE}"',
             lambda: next(iter(propofol._windows(INTERACTION_TITLE)), None), STEP_S, watch=propofol)
    time.sleep(max(0.0, first.run_started + 120 - time.monotonic()))

    def read():
        shown = {}
        for entry in bus.texts(propofol.profile.title, INTERACTION_TITLE):
            m = PAIRING_FIGURES.match(entry["name"])
            if m:
                shown[m.group(1)] = [m.group(3), m.group(4)]
        return shown if len(shown) == 4 else None

    shown = wait_for("the four pairings' figures through AT-SPI", read, STEP_S)
    read_at = time.time()
    rows = pd_rows(propofol, first, second)
    figures = [v for name in ("James", "Hume", "Janmahasatian", "Eleveld") for v in shown[name]]
    start_ms = next(iter(rows.values()))[1]
    now_s = (read_at * 1000 - start_ms) / 1000
    near = {t: r for t, (r, _) in rows.items() if now_s - 15 <= t <= now_s + 1}
    log(f"shown {figures}; velmora-sim near {now_s:.1f} s: {near}")
    expect(any(r == figures for r in near.values()),
           f"the window reads {figures} at {now_s:.1f} s; velmora-sim --pd gives {near}")
    expect(any(0.05 < float(v) < 0.95 for v in figures), f"figures that tell nothing: {figures}")
    for p in (second, first):
        p.activate(p.main_window())
        expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


class SmallDisk:
    """A tmpfs of 16 pages at `path`, in a mount namespace that this harness enters and the
    programs it starts from now on inherit: nobody else sees it, and it goes when they end.
    Mounting needs root; without it the scenario is skipped."""
    CLONE_NEWNS, MS_REC, MS_PRIVATE = 0x00020000, 0x4000, 0x40000

    def __init__(self, path):
        libc = ctypes.CDLL(None, use_errno=True)
        os.makedirs(path)
        if (libc.unshare(self.CLONE_NEWNS) != 0
                or libc.mount(None, b"/", None, self.MS_REC | self.MS_PRIVATE, None) != 0
                or libc.mount(b"tmpfs", os.fsencode(path), b"tmpfs", 0, b"size=64k") != 0):
            raise Skip(f"cannot mount a tmpfs: {os.strerror(ctypes.get_errno())}")
        self.path = path
        self.filler = os.path.join(path, "filler")

    def fill(self):
        """Takes every page left with a file of its own."""
        fd = os.open(self.filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while True:
                os.write(fd, b"f" * 4096)
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
        finally:
            os.close(fd)
        log("the small disk is full")

    def free(self):
        os.remove(self.filler)
        log("the small disk has room again")


@scenario(timeout=240)
def full_disk_then_space(s):
    """A data file on a disk that is full at confirmation: one box, no more at the first row;
    once there is room again, the next row brings the header and both rows, whole and in order
    with their own times; Close says nothing more."""
    disk = SmallDisk(os.path.join(s.workdir, "small"))
    disk.fill()
    p = s.program()
    path = os.path.join(disk.path, "run.csv")
    p.accept_disclaimer()
    enter_and_confirm(p, path)
    p.answer_box(p.wait_for_box(p.profile.title), "ok")
    p.set_rate(WORKED[p.name][0])
    p.start_run()
    # The first row's attempt is what is awaited, and it leaves nothing to see: its due time.
    time.sleep(max(0.0, p.run_started + 30 + MARGIN_S - time.monotonic()))
    expect(not p.visible_dialogs(), f"boxes after the first row: {p.visible_dialogs()}")
    expect(read_data_file(path).raw == b"", "something reached a full disk")
    disk.free()
    wait_for_rows(p, path, 2)
    expect(not p.visible_dialogs(), f"boxes after the second row: {p.visible_dialogs()}")
    data = read_data_file(path)
    expect(data.raw.endswith(b"\r\n"), f"the file ends in half a line: {data.raw[-60:]!r}")
    expect_rows(data, *WORKED[p.name], p.run_started_wall)
    expect(p.close() == 0, f"exit code {p.exit_code()} after Close")


# --- runner ------------------------------------------------------------------------------------

def pending_reason(pending, program):
    if isinstance(pending, dict):
        return pending.get(program)
    return pending


def report_failure(session, desktop, workdir, message):
    print(f"FAILED: {message}")
    shot = desktop.screenshot(os.path.join(workdir, "failure.png")) if desktop.display else None
    if shot:
        print(f"screenshot: {shot}")
    for tag, other in session.other_desktops.items() if session else []:
        shot = other.screenshot(os.path.join(workdir, f"failure-{tag}.png")) \
            if other.display else None
        if shot:
            print(f"screenshot of the {tag}'s desktop: {shot}")
    for p in session.programs if session else []:
        try:
            dialogs = p.visible_dialogs() if desktop.display else []
        except Exception:  # the desktop itself may be the failure
            dialogs = []
        if dialogs:
            print(f"{p.name}: dialogs on the screen: {dialogs}")
        log = p.log().strip()
        if log:
            print(f"{p.name} output (tail):\n{log[-2000:]}")


def run_variants(name, binary, workdir, variants):
    """Runs every variant at once, each a process of its own; prints their reports in turn."""
    started = time.monotonic()
    runs = {}
    for suffix in variants:
        folder = os.path.join(workdir, suffix)
        os.makedirs(folder)
        runs[suffix] = (folder, spawn([sys.executable, os.path.abspath(__file__), "--scenario",
                                       name, "--variant", suffix, "--program", binary,
                                       "--workdir", folder],
                                      os.path.join(workdir, f"{suffix}.log")))
    failed = []
    for suffix, (folder, process) in runs.items():
        code = process.wait()
        with open(os.path.join(workdir, f"{suffix}.log"), errors="replace") as report:
            print(f"--- {name} {suffix} (exit code {code}) ---\n{report.read().rstrip()}")
        if code != 0:
            failed.append(suffix)
    if failed:
        print(f"FAILED: {name} {', '.join(failed)}")
        return 1
    print(f"passed: {name} {', '.join(variants)} for {os.path.basename(binary)} in "
          f"{time.monotonic() - started:.1f} s")
    return 0


def run(name, binary, workdir, variant=None):
    entry = SCENARIOS[name]
    program = os.path.basename(binary)
    reason = pending_reason(entry.pending, program)
    if reason and os.environ.get("VELMORA_E2E_PENDING") != "run":
        print(f"SKIPPED: {name} for {program} waits for the mend: {reason}")
        return SKIP_CODE
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    if entry.variants and variant is None:
        return run_variants(name, binary, workdir, entry.variants)
    function = entry.function
    if variant is not None:
        function = functools.partial(function, value=entry.variants[variant])
        name = f"{name} {variant}"
    desktop = Desktop(os.path.join(workdir, "desktop"), entry.screen, entry.window_manager,
                      entry.panel)
    session = None
    started = time.monotonic()
    try:
        desktop.start()
        session = Session(desktop, binary, workdir)
        function(session)
        print(f"passed: {name} for {program} in {time.monotonic() - started:.1f} s")
        return 0
    except Skip as why:
        print(f"SKIPPED: {name} for {program}: {why}")
        return SKIP_CODE
    except ScenarioFailure as failure:
        report_failure(session, desktop, workdir, str(failure))
        return 1
    except Exception:  # a fault of the harness or of the X tools: still show the screen
        report_failure(session, desktop, workdir, traceback.format_exc())
        return 1
    finally:
        for p in session.programs if session else []:
            p.stop()
        for other in session.other_desktops.values() if session else []:
            other.close()
        if session and session.reader_bus:
            session.reader_bus.close()
        for cleanup in session.cleanups if session else []:
            cleanup()
        desktop.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print 'name timeout' per scenario")
    parser.add_argument("--scenario")
    parser.add_argument("--variant", help="one variant of a scenario that has several")
    parser.add_argument("--program", help="path of propvelmora or remivelmora")
    parser.add_argument("--workdir", help="folder for the desktop, homes, files, screenshots")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    if args.list:
        for name, entry in SCENARIOS.items():
            print(name, entry.timeout)
        return 0
    if not (args.scenario and args.program and args.workdir):
        parser.error("--scenario, --program and --workdir are needed")
    if args.scenario not in SCENARIOS:
        parser.error(f"unknown scenario {args.scenario}; --list shows them")
    if args.variant is not None and args.variant not in (SCENARIOS[args.scenario].variants or {}):
        parser.error(f"{args.scenario} has no variant {args.variant}")
    return run(args.scenario, os.path.abspath(args.program), os.path.abspath(args.workdir),
               args.variant)


if __name__ == "__main__":
    sys.exit(main())
