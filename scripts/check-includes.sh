#!/usr/bin/env bash
# Fails on an include that reaches into a folder README's Layout does not let its folder reach:
# each layer includes only the layers before it, a test suite what the layer it tests may, and
# resources/ only what the build generates there or the windows draw with.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders of ours that a file in each folder may include.
allowed() {
  case "$1" in
    core/*) echo "core" ;;
    system/*) echo "core system" ;;
    sound/*) echo "core system sound" ;;
    forms/*) echo "core system sound forms resources" ;;
    app/CommandLine.* | app/main.cpp | app/WindowModule.*) echo "core system sound app resources" ;;
    app/*) echo "core system sound forms app resources" ;;
    tests/core/*) echo "core tests/support" ;;
    tests/system/*) echo "core system tests/support" ;;
    tests/sound/*) echo "core system sound tests/support" ;;
    tests/forms/*) echo "core system sound forms resources tests/support" ;;
    tests/app/*) echo "core system sound forms app resources tests/support" ;;
    tests/*) echo "core system sound forms app resources tests" ;;
    benchmarks/*) echo "core system sound forms app resources tests benchmarks" ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  # A folder may always include its own files.
  layers="$(allowed "$file") $(dirname "$file")"
  while IFS=: read -r line target; do
    [ -n "$target" ] || continue
    ok=no
    for layer in $layers; do
      case "$target" in "$layer"/*) ok=yes ;; esac
    done
    if [ $ok = no ]; then
      echo "$file:$line: includes \"$target\", which its folder may not reach (README, Layout)" >&2
      status=1
    fi
  done < <(grep -n -o -E '^#include "[^"]+"' "$file" | sed -E 's/^([0-9]+):#include "(.*)"$/\1:\2/' | grep '/' || true)
done < <(scripts/cpp-files.sh)
exit $status
