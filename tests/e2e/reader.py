"""What a screen reader hears from a program on a Desktop, through AT-SPI.

A session bus of its own beside the desktop and the reader's bus (at-spi2-core's launcher), which
Qt's bridge joins when the program is started with `ReaderBus.env`. The AT-SPI client is pyatspi,
a Debian package for the system's interpreter, not necessarily the one running the harness: it
runs as a child (`atspi_client.py` under /usr/bin/python3) that writes what it hears as JSON lines.
Without the bus, the launcher or pyatspi, `ReaderBus.start` raises `Missing` and the scenario is
skipped.
"""

import json
import os
import shutil
import subprocess
import tempfile

from desktop import START_TIMEOUT_S, log, spawn, stop, wait_for

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# Debian's python3-pyatspi is for the system's interpreter.
SYSTEM_PYTHON = "/usr/bin/python3"
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")


class Missing(Exception):
    """What the reader's bus or its client needs is not installed."""


class ReaderBus:
    def __init__(self, desktop, workdir):
        self.desktop = desktop
        self.workdir = workdir
        self.env = None  # for the program: the session bus, and Qt's bridge always on
        self._bus = self._launcher = self._listener = None
        self._socket_dir = None
        self._heard_path = os.path.join(workdir, "heard.jsonl")

    def start(self):
        for path in (LAUNCHER, SYSTEM_PYTHON):
            if not os.path.exists(path):
                raise Missing(f"no {path}")
        if subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi"],
                          capture_output=True).returncode != 0:
            raise Missing(f"no pyatspi for {SYSTEM_PYTHON} (python3-pyatspi)")
        os.makedirs(self.workdir, exist_ok=True)
        if shutil.which("dbus-daemon") is None:
            raise Missing("no dbus-daemon")
        # A socket path must be short: not in the work folder.
        self._socket_dir = tempfile.mkdtemp(prefix="velmora-bus-")
        socket = os.path.join(self._socket_dir, "bus")
        address = f"unix:path={socket}"
        self._bus = spawn(["dbus-daemon", "--session", "--nofork", f"--address={address}"],
                          os.path.join(self.workdir, "session-bus.log"), env=self.desktop.env())
        wait_for("the session bus", lambda: os.path.exists(socket), START_TIMEOUT_S)
        self.env = {"DBUS_SESSION_BUS_ADDRESS": address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        self._launcher = spawn([LAUNCHER, "--launch-immediately"],
                               os.path.join(self.workdir, "at-spi-bus.log"),
                               env=self.desktop.env(self.env))
        self._listener = spawn([SYSTEM_PYTHON, CLIENT, "listen", self._heard_path],
                               os.path.join(self.workdir, "listener.log"),
                               env=self.desktop.env(self.env))
        wait_for("the reader's client listening", lambda: self.heard(types=("ready",)),
                 START_TIMEOUT_S)
        log(f"reader's bus up, session bus {address}")
        return self

    def close(self):
        for process in (self._listener, self._launcher, self._bus):
            stop(process)
        if self._socket_dir:
            shutil.rmtree(self._socket_dir, ignore_errors=True)

    def heard(self, since=0, types=None):
        """The events heard so far, from the `since`-th on: dicts with type, role, name,
        detail1, and value and text where the source offers them."""
        try:
            with open(self._heard_path) as lines:
                events = [json.loads(line) for line in lines if line.endswith("\n")]
        except FileNotFoundError:
            return []
        return [e for e in events[since:] if types is None or e["type"].startswith(types)]

    def windows(self, application):
        """The application's top-level objects: dicts with role, name and states."""
        result = subprocess.run([SYSTEM_PYTHON, CLIENT, "windows", application],
                                capture_output=True, text=True, env=self.desktop.env(self.env),
                                timeout=30)
        return json.loads(result.stdout) if result.returncode == 0 else []

    def texts(self, application, title):
        """The names (with roles) of what the application's window of that title holds."""
        result = subprocess.run([SYSTEM_PYTHON, CLIENT, "texts", application, title],
                                capture_output=True, text=True, env=self.desktop.env(self.env),
                                timeout=30)
        return json.loads(result.stdout) if result.returncode == 0 else []
