#!/usr/bin/env bash
# Builds the fuzzers with clang, ASan and UBSan, and runs one of them.
#   scripts/fuzz.sh [runs, default 10000000] [parallel jobs, default: cores] [preference | midi | samples]
# preference (the default) fuzzes the preference-file loader, midi the MIDI file reader, samples
# the export's sample path (cleaning, limiter, both encoders). New interesting inputs go to
# build/fuzz/NAME-corpus; copy the ones worth keeping into tests/fuzz/corpus (preference),
# tests/fuzz/midi-corpus (midi) or tests/fuzz/sample-corpus (samples), which every test run replays.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}
jobs=${2:-$(nproc)}
name=${3:-preference}
case "$name" in
  preference) kept=tests/fuzz/corpus; max_len=8192 ;;
  midi) kept=tests/fuzz/midi-corpus; max_len=16384 ;;
  samples) kept=tests/fuzz/sample-corpus; max_len=65536 ;;
  *) echo "usage: scripts/fuzz.sh [runs] [jobs] [preference | midi | samples]" >&2; exit 2 ;;
esac
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p "build/fuzz/$name-corpus"
cp -n "$kept"/* "build/fuzz/$name-corpus/"
cd build/fuzz
rm -f fuzz-*.log
# Each job runs an equal share of the runs on the shared corpus; their logs are fuzz-N.log.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fuzzer=${name%s}  # samples -> sample_fuzzer
"tests/fuzz/${fuzzer}_fuzzer" -jobs="$jobs" -workers="$jobs" -runs=$((runs / jobs)) -max_len="$max_len" \
  -print_final_stats=1 "$name-corpus" >/dev/null 2>&1 || true
grep -h -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)" fuzz-*.log
grep -l -E "ERROR|Test unit written" fuzz-*.log && exit 1
echo "no findings"
