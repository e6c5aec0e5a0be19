#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (the repo's .clang-format) makes
# of it, and names the command that fixes it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(scripts/cpp-files.sh)
unformatted=()
for file in "${files[@]}"; do
  clang-format --style=file "$file" | cmp -s - "$file" || unformatted+=("$file")
done
[ ${#unformatted[@]} -eq 0 ] && exit 0
echo "Not formatted as .clang-format says:" >&2
printf '  %s\n' "${unformatted[@]}" >&2
echo "Fix with: ./dev format   (clang-format -i on the tracked C++ files)" >&2
exit 1
