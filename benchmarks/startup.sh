#!/usr/bin/env bash
# Start-up time (exec to the window mapped) and idle resident memory of Tunewick beside a bare
# Qt window, alternating, under a private Xvfb display.
#   benchmarks/startup.sh [runs, default 10]
# Needs: xvfb; build first: cmake --build --preset default --target benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
bin=$(pwd)/build/default
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1
# A normal start: the preference file is there already.
(cd "$work" && printf '\r\n1\r\nhttps://pellmoor.example/sounds/midi/\r\n1\r\n\\sounds\\midi\\\r\n1\r\n' > twpref.dat)

run() { (cd "$work" && "$bin/benchmarks/map_wait" 1500 "$@"); }
: > "$work/tunewick.txt"; : > "$work/bare.txt"; : > "$work/label.txt"
run "$bin/app/tunewick" >/dev/null; run "$bin/benchmarks/bare_window" >/dev/null # warm the caches
for _ in $(seq "$runs"); do
  run "$bin/app/tunewick" >> "$work/tunewick.txt"
  run "$bin/benchmarks/bare_window" >> "$work/bare.txt"
  run "$bin/benchmarks/bare_window" --label >> "$work/label.txt"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
t_tw=$(cut -d' ' -f1 "$work/tunewick.txt" | median); t_bare=$(cut -d' ' -f1 "$work/bare.txt" | median)
m_tw=$(cut -d' ' -f2 "$work/tunewick.txt" | median); m_bare=$(cut -d' ' -f2 "$work/bare.txt" | median)
t_label=$(cut -d' ' -f1 "$work/label.txt" | median); m_label=$(cut -d' ' -f2 "$work/label.txt" | median)
echo "runs: $runs each, alternating"
echo "start-up to window mapped, median: tunewick $t_tw ms, bare window $t_bare ms, ratio $(awk "BEGIN { printf \"%.2f\", $t_tw / $t_bare }")"
echo "resident memory when idle, median: tunewick $m_tw KiB, bare window $m_bare KiB, ratio $(awk "BEGIN { printf \"%.2f\", $m_tw / $m_bare }")"
echo "beside a bare window with one label (fonts loaded): start-up $t_label ms, ratio $(awk "BEGIN { printf \"%.2f\", $t_tw / $t_label }"); memory $m_label KiB, ratio $(awk "BEGIN { printf \"%.2f\", $m_tw / $m_label }")"
