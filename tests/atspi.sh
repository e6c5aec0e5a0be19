#!/usr/bin/env bash
# Runs a test program as a screen reader would see it: in its own D-Bus session with the
# accessibility bus switched on, on a virtual X display, so Qt tells of changes. Exits 77
# (skipped) where that cannot be had.
set -euo pipefail
command -v dbus-run-session >/dev/null && command -v gdbus >/dev/null && command -v xvfb-run >/dev/null || exit 77
inner='
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null 2>&1 || exit 77
TUNEWICK_TEST_ATSPI=1 QT_QPA_PLATFORM=xcb exec xvfb-run -a "$@"
'
exec dbus-run-session -- bash -c "$inner" atspi "$@"
