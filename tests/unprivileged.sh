#!/usr/bin/env bash
# Runs a test executable as an unprivileged user when we are root, so tests of permission
# failures run in CI too. Exit 77: skipped (not root, or that user cannot reach the build).
set -u
binary=$1; shift
[ "$(id -u)" -eq 0 ] || { echo "not root: the ordinary run covers these"; exit 77; }
command -v setpriv >/dev/null || { echo "no setpriv"; exit 77; }
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp)
"${as_nobody[@]}" test -x "$binary" || { echo "nobody cannot run $binary"; exit 77; }
cd /tmp && exec "${as_nobody[@]}" "$binary" "$@"
