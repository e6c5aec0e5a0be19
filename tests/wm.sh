#!/usr/bin/env bash
# Runs a test program on a virtual X display under a window manager (openbox, or the one
# TUNEWICK_TEST_WM names: openbox or metacity), the way a desktop shows the windows; exits 77
# (skipped) where either cannot be had.
set -euo pipefail
export TUNEWICK_TEST_WM=${TUNEWICK_TEST_WM:-openbox}
case $TUNEWICK_TEST_WM in openbox | metacity) ;; *) echo "no such window manager: $TUNEWICK_TEST_WM" >&2; exit 2 ;; esac
command -v xvfb-run >/dev/null && command -v "$TUNEWICK_TEST_WM" >/dev/null && command -v xprop >/dev/null || exit 77
inner='
ready=$(mktemp -u)
if [ "$TUNEWICK_TEST_WM" = openbox ]; then
  openbox --startup "touch $ready" >/dev/null 2>&1 &
else
  # It has no start-up command: it is taken as ready once it names itself.
  touch "$ready"
  metacity --replace >/dev/null 2>&1 &
fi
wm=$!
# The window manager is up once it names itself on the root window and has run its
# start-up command: it names itself before it has loaded its theme, and a window shown
# in between waits for it, under load for seconds.
up=no
for _ in $(seq 300); do
  if [ -e "$ready" ] && xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then up=yes; break; fi
  sleep 0.1
done
rm -f "$ready"
if [ $up = no ]; then kill $wm 2>/dev/null; exit 77; fi
TUNEWICK_TEST_FRAMES=1 QT_QPA_PLATFORM=xcb "$@"
status=$?
kill $wm
exit $status
'
exec xvfb-run -a -s '-screen 0 1280x1024x24' bash -c "$inner" wm "$@"
