#!/usr/bin/env bash
# Runs clang-tidy (the repo's .clang-tidy) over every tracked .cpp file in parallel, and fails
# on any finding with the command that shows it again.
#   scripts/check-tidy.sh [build folder, default build/default] [jobs, default: cores]
# The build folder must be built, not only configured: the files include the headers that
# uic and moc generate there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
jobs=${2:-$(nproc)}
database=$build/compile_commands.json
[ -f "$database" ] || { echo "No $database: configure and build $build first." >&2; exit 1; }

mapfile -t files < <(scripts/cpp-files.sh '*.cpp')
missing=0
for file in "${files[@]}"; do
  if ! grep -qF "\"file\": \"$PWD/$file\"" "$database"; then
    echo "$file is not built in $build, so clang-tidy cannot check it: add it to a target." >&2
    missing=1
  fi
done

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# One report per file with findings, so parallel runs do not interleave.
export build reports
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
  'clang-tidy -p "$build" --quiet "$1" >"$reports/$(echo "$1" | tr / _).txt" 2>/dev/null \
     || echo "$1" >>"$reports/failed"' _ {} || true

[ -f "$reports/failed" ] || exit "$missing"
for file in $(sort "$reports/failed"); do
  echo "clang-tidy findings in $file:" >&2
  cat "$reports/$(echo "$file" | tr / _).txt" >&2
  echo "Reproduce with: clang-tidy -p $build $file" >&2
  echo >&2
done
echo "Fix the code, or where a check is wrong say why in a NOLINT(check) comment." >&2
exit 1
