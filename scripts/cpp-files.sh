#!/usr/bin/env bash
# Lists the tracked C++ sources and headers, one a line, relative to the repository.
#   scripts/cpp-files.sh [git pathspec patterns, default: *.cpp *.h]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- '*.cpp' '*.h'
git ls-files -- "$@"
