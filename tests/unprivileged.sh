#!/usr/bin/env bash
# unprivileged.sh BINARY TEST: runs one test of a test executable as an unprivileged user when we
# are root, so tests of permission failures run in CI too. A name the executable does not have
# fails, so a renamed test cannot drop out of the run unnoticed. Exit 77: skipped (not root, or
# that user cannot reach the build).
set -u
binary=$1 test=$2
listed=$("$binary" --gtest_list_tests --gtest_filter="$test" 2>/dev/null | grep -c '^  ')
[ "$listed" -eq 1 ] || { echo "$binary has no test named $test (renamed? update its unprivileged list)"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "not root: the ordinary run covers this"; exit 77; }
command -v setpriv >/dev/null || { echo "no setpriv"; exit 77; }
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp)
"${as_nobody[@]}" test -x "$binary" || { echo "nobody cannot run $binary"; exit 77; }
cd /tmp && exec "${as_nobody[@]}" "$binary" --gtest_filter="$test"
