#!/bin/sh
# Runs a command with a screen reader's bus beside the session bus: asking for its address starts
# it (D-Bus activation of at-spi2-core's launcher), and Qt's bridge hands on events only once it
# has found that bus. Run inside dbus-run-session.
set -e
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
exec "$@"
