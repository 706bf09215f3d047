#!/usr/bin/env bash
# How busy colony-sweep keeps the cores: 75 runs of 10,000,000 ticks, one job
# a core, against xargs -P and plain GNU parallel running the same commands.
# Each run records its own wall time; a way's efficiency is the runs' time
# shared over the cores (the ideal) over that way's wall time. In turns,
# ROUNDS times (default 3); the median of each.
# Then the sweep's own work, below (ONLY=own measures that alone).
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

if [[ ${ONLY:-} != own ]]; then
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
fi

# The sweep's own work: 60 runs of 100,000,000 ticks with a row every 1,000
# ticks (100,001 rows, 10.6 MB a run), -j as many as the cores, against xargs -P
# running the same commands; in pairs (xargs then the sweep, OWN_ROUNDS times,
# default 5), the ratio of each pair's wall times, fastest and median; then the
# done sweep run again, RERUNS times (default 5). The load is said before and
# after: others share this machine.
own_rounds=${OWN_ROUNDS:-5}
reruns=${RERUNS:-5}
long=(--display none --delay 0 --ticks 100000000 --stats-every 1000)
seconds() { local start=$EPOCHREALTIME; "$@"; echo "$EPOCHREALTIME - $start" | bc; }
# Both ways run colony through the timed wrapper, so that the sweep's own time
# before its first run starts and after its last one ends is told apart.
xargs_way() {
  rm -rf "$work/xa" && mkdir "$work/xa"
  seq 1 60 | xargs -P "$cores" -I{} "$work/timed" "${long[@]}" --seed {} --stats "$work/xa/{}.csv" >/dev/null
}
sweep_way() {
  "$source_dir/tools/colony-sweep" -j "$cores" --seeds 1-60 --ticks 100000000 --stats-every 1000 \
    --colony "$work/timed" "$work/sw" 2>/dev/null
}
echo "== the sweep's own work: 60 runs of 100,000,000 ticks, a row every 1,000, -j $cores, against xargs -P; load $(cut -d' ' -f1-3 /proc/loadavg)"
pairs=$work/pairs
: >"$pairs"
for round in $(seq "$own_rounds"); do
  TIMES=$work/times.xargs && rm -f "$TIMES"
  a=$(seconds xargs_way)
  TIMES=$work/times.sweep && rm -f "$TIMES" && rm -rf "$work/sw"
  start=$EPOCHREALTIME
  b=$(seconds sweep_way)
  own=$(awk -v start="$start" -v wall="$b" 'NR == 1 || $1 < first { first = $1 } $2 > last { last = $2 }
    END { printf "%.3f %.3f", first - start, start + wall - last }' "$TIMES")
  echo "$a $b $own" >>"$pairs"
  awk -v i="$round" '{ printf "  pair %d: xargs %.2f s, colony-sweep %.2f s, ratio %.3f; the sweep before its first run %.2f s, after its last %.2f s\n", i, $1, $2, $2 / $1, $3, $4 }' <<<"$a $b $own"
done
median() { sort -n | awk '{ v[NR] = $1 } END { printf "fastest %.3f, median %.3f", v[1], v[int((NR + 1) / 2)] }'; }
echo "colony-sweep / xargs -P: $(awk '{ print $2 / $1 }' "$pairs" | median);" \
  "xargs $(awk '{ print $1 }' "$pairs" | median) s; colony-sweep $(awk '{ print $2 }' "$pairs" | median) s;" \
  "its own time before and after the runs $(awk '{ print $3 + $4 }' "$pairs" | median) s"
# What is around the runs alone: the same 60 runs by a stand-in for colony that
# copies the run's file xargs made above, so that the sweep's own wall and CPU
# time (checking, merging, the milestones, GNU parallel) is what is timed,
# against xargs doing the same copies. Fastest and median of STANDIN_ROUNDS
# (default 5), each way's whole tree counted.
cat >"$work/stand-in" <<STANDIN
#!/bin/bash
while ((\$#)); do case \$1 in --seed) seed=\$2; shift ;; --stats) out=\$2; shift ;; esac; shift; done
exec cp "$work/xa/\$seed.csv" "\$out"
STANDIN
chmod +x "$work/stand-in"
standin_rounds=${STANDIN_ROUNDS:-5}
cpu() { /usr/bin/time -f "%e %U %S" "$@" 2>&1 >/dev/null | tail -1; }
for _ in $(seq "$standin_rounds"); do
  rm -rf "$work/copies" && mkdir "$work/copies"
  x=$(cpu bash -c "seq 1 60 | xargs -P $cores -I{} '$work/stand-in' --seed {} --stats '$work/copies/{}.csv'")
  rm -rf "$work/sw"
  s=$(cpu "$source_dir/tools/colony-sweep" -j "$cores" --seeds 1-60 --ticks 100000000 --stats-every 1000 \
    --colony "$work/stand-in" "$work/sw")
  echo "$x $s"
done >"$work/standin"
echo "around the runs alone (a stand-in that copies each run's file): xargs wall $(awk '{ print $1 }' "$work/standin" | median) s," \
  "CPU $(awk '{ print $2 + $3 }' "$work/standin" | median) s; colony-sweep wall $(awk '{ print $4 }' "$work/standin" | median) s," \
  "CPU $(awk '{ print $5 + $6 }' "$work/standin" | median) s"
echo "the done sweep run again: $(for _ in $(seq "$reruns"); do seconds sweep_way; done | median) s"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
