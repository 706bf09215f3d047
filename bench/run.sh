#!/usr/bin/env bash
# Speed and memory of the built program, measured the way a user runs it.
#   bench/run.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
colony="$build/colony"
reference="$build/bench/reference_loop"

echo "== Ten million ticks, no delay, invisible surface, against the flat-array loop"
hyperfine -N --warmup 2 --runs 10 --export-json /tmp/colony-speed.json \
  "$colony --display none --seed 1 --delay 0 --ticks 10000000" \
  "$reference 10000000 1" | grep -E 'Benchmark|Time|faster'
python3 - <<'PY' 2>/dev/null || true
import json
r = json.load(open("/tmp/colony-speed.json"))["results"]
print(f"ratio colony / flat loop: {r[0]['mean'] / r[1]['mean']:.2f}")
PY

echo "== Memory does not grow with the ticks (maximum resident set, KiB)"
for ticks in 1000 10000000; do
  /usr/bin/time -f "$ticks ticks: %M KiB" "$colony" --display none --delay 0 --ticks "$ticks" 2>&1 >/dev/null
done

echo "== The delay is slept: 100 ticks at the default 30 ms"
/usr/bin/time -f "wall %e s, user %U s, system %S s" "$colony" --display none --ticks 100 2>&1 >/dev/null

echo "== One tick of ten carrier steps, and one census"
"$build/bench/step_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E '^(TenCarrierTick|Census)'
