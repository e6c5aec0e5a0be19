#!/usr/bin/env bash
# Builds the preference-file fuzzer with clang, ASan and UBSan, and runs it.
#   scripts/fuzz.sh [runs, default 10000000] [parallel jobs, default: cores]
# New interesting inputs go to build/fuzz/corpus; copy the ones worth keeping into
# tests/fuzz/corpus, which every test run replays.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}
jobs=${2:-$(nproc)}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus
cp -n tests/fuzz/corpus/* build/fuzz/corpus/
cd build/fuzz
# Each job runs an equal share of the runs on the shared corpus; their logs are fuzz-N.log.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
tests/fuzz/preference_fuzzer -jobs="$jobs" -workers="$jobs" -runs=$((runs / jobs)) -max_len=8192 \
  -print_final_stats=1 corpus >/dev/null 2>&1 || true
grep -h -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)" fuzz-*.log
grep -l -E "ERROR|Test unit written" fuzz-*.log && exit 1
echo "no findings"
