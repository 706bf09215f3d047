#!/usr/bin/env bash
# How busy colony-sweep keeps the cores: 75 runs of 10,000,000 ticks, one job
# a core, against xargs -P and plain GNU parallel running the same commands.
# Each run records its own wall time; a way's efficiency is the runs' time
# shared over the cores (the ideal) over that way's wall time. In turns,
# ROUNDS times (default 3); the median of each.
#   bench/sweep_efficiency.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
source_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
colony=$(realpath "$build/colony")
cores=$(nproc)
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The run, timed from inside: its start and end go to the file TIMES names.
cat >"$work/timed" <<TIMED
#!/bin/bash
start=\$EPOCHREALTIME
"$colony" "\$@"
status=\$?
echo "\$start \$EPOCHREALTIME" >>"\$TIMES"
exit \$status
TIMED
chmod +x "$work/timed"
export TIMES

seeds() { seq 1 75; }
run_one=(--display none --delay 0 --ticks 10000000)
way() {  # NAME: one round of that way
  rm -rf "$work/out" && mkdir "$work/out"
  case $1 in
    xargs) seeds | xargs -P "$cores" -I{} "$work/timed" "${run_one[@]}" --seed {} --stats "$work/out/{}.csv" >/dev/null ;;
    parallel) seeds | parallel --will-cite -j "$cores" "$work/timed" "${run_one[@]}" --seed {} --stats "$work/out/{}.csv" >/dev/null ;;
    sweep) "$source_dir/tools/colony-sweep" -j "$cores" --seeds 1-75 --ticks 10000000 --colony "$work/timed" "$work/out" 2>/dev/null ;;
  esac
}

echo "== colony-sweep's use of $cores cores: 75 runs of 10,000,000 ticks, -j $cores, against xargs -P and GNU parallel"
for _ in $(seq "$rounds"); do
  for name in xargs parallel sweep; do
    TIMES=$work/times.$name
    rm -f "$TIMES"
    start=$EPOCHREALTIME
    way "$name"
    end=$EPOCHREALTIME
    awk -v name="$name" -v start="$start" -v end="$end" -v cores="$cores" \
      '{ busy += $2 - $1 } END { printf "%s %.2f %.2f %.3f\n", name, busy / cores, end - start, busy / cores / (end - start) }' "$TIMES"
  done
done | sort -k1,1 -k4n | awk -v n="$rounds" '
  { ideal[$1, ++c[$1]] = $2; wall[$1, c[$1]] = $3; e[$1, c[$1]] = $4 }
  END {
    m = int((n + 1) / 2)
    split("xargs parallel sweep", ways, " ")
    for (i = 1; i <= 3; i++) {
      k = ways[i]
      printf "%-9s efficiency %.2f median (%.2f to %.2f); a median round: ideal %.1f s, wall %.1f s\n", k, e[k, m], e[k, 1], e[k, n], ideal[k, m], wall[k, m]
    }
  }'
