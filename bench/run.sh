#!/usr/bin/env bash
# Speed and memory of the built program, measured the way a user runs it.
#   bench/run.sh [BUILD_DIR]
# shellcheck disable=SC2069 # time's report goes to standard output, the program's own away
set -euo pipefail
build=${1:-build}
colony="$build/colony"
reference="$build/bench/reference_loop"

echo "== Ten million ticks, no delay, invisible surface, against the flat-array loop"
# Taken in turns, so that a busy spell on a shared machine slows both alike;
# the fastest run shows the cost best, the median how much it varies.
rounds=${ROUNDS:-15}
for _ in $(seq "$rounds"); do
  /usr/bin/time -f "colony %U" "$colony" --display none --seed 1 --delay 0 --ticks 10000000 2>&1 >/dev/null
  /usr/bin/time -f "loop %U" "$reference" 10000000 1 2>&1 >/dev/null
done | sort -k1,1 -k2n | awk -v n="$rounds" '
  { t[$1, ++c[$1]] = $2 }
  END {
    for (k in c) { min[k] = t[k, 1]; med[k] = t[k, int((n + 1) / 2)] }
    printf "colony:    fastest %.2f s, median %.2f s (user time, %d runs)\n", min["colony"], med["colony"], n
    printf "flat loop: fastest %.2f s, median %.2f s\n", min["loop"], med["loop"]
    printf "ratio colony / flat loop: %.2f fastest, %.2f median\n", min["colony"] / min["loop"], med["colony"] / med["loop"]
  }'

echo "== A GIF recording: seed 3, 100,000 ticks, no delay, invisible surface, a frame every 100 ticks"
recording=$(mktemp --suffix=.gif)
plain=(--display none --seed 3 --delay 0 --ticks 100000)
for _ in $(seq "$rounds"); do
  /usr/bin/time -f "plain %e %M" "$colony" "${plain[@]}" 2>&1 >/dev/null
  /usr/bin/time -f "recorded %e %M" "$colony" "${plain[@]}" --record "$recording" --record-every 100 2>&1 >/dev/null
done | sort -k1,1 -k2n | awk -v n="$rounds" '
  { t[$1, ++c[$1]] = $2; if ($3 > m[$1]) m[$1] = $3 }
  END {
    for (k in c) { min[k] = t[k, 1]; med[k] = t[k, int((n + 1) / 2)] }
    printf "without --record: fastest %.2f s, median %.2f s (wall, %d runs), at most %d KiB resident\n", min["plain"], med["plain"], n, m["plain"]
    printf "with --record:    fastest %.2f s, median %.2f s, at most %d KiB resident\n", min["recorded"], med["recorded"], m["recorded"]
  }'
echo "file: $(stat -c %s "$recording") bytes (1,001 frames)"
# Larger frames cost with the square of the scale, in bytes and in time.
for scale in 2 4 8; do
  /usr/bin/time -f "%e %M" -o "$recording.time" "$colony" "${plain[@]}" --record "$recording" \
    --record-every 100 --record-scale "$scale" >/dev/null
  read -r seconds kib <"$recording.time"
  echo "--record-scale $scale: $(stat -c %s "$recording") bytes, $seconds s wall, $kib KiB resident"
done
# Without --record-every the frames follow the pace: at most 50 a second.
echo "== A recording by the pace: seed 1, 200,000 ticks at --rate 20000; then 10 million flat out"
/usr/bin/time -f "%e %M" -o "$recording.time" "$colony" --display none --seed 1 --rate 20000 \
  --ticks 200000 --record "$recording" >/dev/null
read -r seconds kib <"$recording.time"
echo "--rate 20000: $(stat -c %s "$recording") bytes (501 frames), $seconds s wall, $kib KiB resident"
/usr/bin/time -f "%e %M" -o "$recording.time" "$colony" --display none --seed 1 --delay 0 \
  --ticks 10000000 --record "$recording" >/dev/null
read -r seconds kib <"$recording.time"
echo "flat out: $(stat -c %s "$recording") bytes, $seconds s wall, $kib KiB resident"
rm -f "$recording" "$recording.time"
echo "== Ten million ticks with a stats row every 1000 ticks, against none"
# in_turns A B OPTION...: ten million ticks, as A and as B with OPTION...
# added, taken in turns $rounds times; the fastest and median user time of
# each, and B's over A's.
in_turns() {
  local a=$1 b=$2
  shift 2
  for _ in $(seq "$rounds"); do
    /usr/bin/time -f "$a %U" "$colony" --display none --seed 1 --delay 0 --ticks 10000000 2>&1 >/dev/null
    /usr/bin/time -f "$b %U" "$colony" --display none --seed 1 --delay 0 --ticks 10000000 "$@" 2>&1 >/dev/null
  done | sort -k1,1 -k2n | awk -v n="$rounds" -v a="$a" -v b="$b" '
    { t[$1, ++c[$1]] = $2 }
    END {
      m = int((n + 1) / 2)
      printf "%s: fastest %.2f s, median %.2f s; %s: fastest %.2f s, median %.2f s\n",
        a, t[a, 1], t[a, m], b, t[b, 1], t[b, m]
      printf "ratio %s / %s: %.2f fastest, %.2f median\n", b, a, t[b, 1] / t[a, 1], t[b, m] / t[a, m]
    }'
}
stats_file=$(mktemp)
in_turns without with --stats "$stats_file" --stats-every 1000
rm -f "$stats_file"

echo "== Ten million ticks looking for a freeze (--end-when-frozen), against not looking"
in_turns without looking --end-when-frozen

echo "== Machine instructions per carrier step (callgrind), steady from run to run"
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }'
}
per_step() {  # instructions of $2 ticks minus those of 1 tick, over the steps between
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a - b) / (200000 * 10) }'
}
colony_steps=$(per_step "$(instructions "$colony" --display none --seed 1 --delay 0 --ticks 200001)" \
  "$(instructions "$colony" --display none --seed 1 --delay 0 --ticks 1)")
loop_steps=$(per_step "$(instructions "$reference" 200001 1)" "$(instructions "$reference" 1 1)")
conserving_steps=$(per_step \
  "$(instructions "$colony" --display none --seed 1 --delay 0 --ticks 200001 --rules conserving)" \
  "$(instructions "$colony" --display none --seed 1 --delay 0 --ticks 1 --rules conserving)")
looking_steps=$(per_step \
  "$(instructions "$colony" --display none --seed 1 --delay 0 --ticks 200001 --end-when-frozen)" \
  "$(instructions "$colony" --display none --seed 1 --delay 0 --ticks 1 --end-when-frozen)")
echo "colony $colony_steps, flat loop $loop_steps, colony --rules conserving $conserving_steps"
echo "colony --end-when-frozen (looking for a freeze) $looking_steps"

echo "== Keeping every load: ten million ticks under each rules, in turns"
in_turns faithful conserving --rules conserving

echo "== Memory does not grow with the ticks (maximum resident set, KiB)"
for ticks in 1000 10000000; do
  /usr/bin/time -f "$ticks ticks: %M KiB" "$colony" --display none --delay 0 --ticks "$ticks" 2>&1 >/dev/null
done

echo "== The delay is slept: 100 ticks at the default 30 ms"
/usr/bin/time -f "wall %e s, user %U s, system %S s" "$colony" --display none --ticks 100 2>&1 >/dev/null

echo "== One tick of ten carrier steps (under each rules), one census, one stats sample"
"$build/bench/step_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E '^(TenCarrierTick|Census|HeapSample)'

echo "== Fields of other sizes: ten carriers at the default's density (300 loads a 64,000 pixels) from the middle"
# A step's cost is that of five million ticks less that of one (the
# scatter, the census), over its fifty million steps; the fastest of
# $FIELD_ROUNDS runs.
field_rounds=${FIELD_ROUNDS:-5}
for size in 320x200 1024x1024 4096x4096 8192x8192; do
  width=${size%x*} height=${size#*x}
  field=(--display none --seed 1 --delay 0 --field "$size" --loads $((300 * width * height / 64000))
    --start "$((width / 2)),$((height / 2))")
  for _ in $(seq "$field_rounds"); do
    /usr/bin/time -f "$size one %U" "$colony" "${field[@]}" --ticks 1 2>&1 >/dev/null
    /usr/bin/time -f "$size many %U %M" "$colony" "${field[@]}" --ticks 5000000 2>&1 >/dev/null
  done
done | sort -k1,1n -k2,2 -k3n | awk '
  !(($1, $2) in t) { t[$1, $2] = $3; if ($2 == "many") kib[$1] = $4; if ($2 == "one") sizes[++n] = $1 }
  END {
    for (i = 1; i <= n; ++i) {
      s = sizes[i]
      printf "%-10s %5.1f ns a step, %7d KiB resident\n", s, (t[s, "many"] - t[s, "one"]) * 1e9 / 5e7, kib[s]
    }
  }'
echo "Memory a pixel: the surface 1 byte; a recording about 4 more (its frames queued for the compressing threads); the window's texture 4 more (resident after one tick):"
outputs=$(mktemp -d)
for side in 1024 4096 8192; do
  size=(--display none --seed 1 --ticks 1 --field "${side}x${side}" --start "15,15")
  bare=$(/usr/bin/time -f %M "$colony" "${size[@]}" 2>&1 >/dev/null)
  recorded=$(/usr/bin/time -f %M "$colony" "${size[@]}" --record "$outputs/run.gif" \
    --stats "$outputs/run.csv" 2>&1 >/dev/null)
  echo "$side x $side: $bare KiB; with --stats and --record $recorded KiB"
done
rm -rf "$outputs"
echo "== A stats row on large fields (HeapSampleOnField: side, 1 in N of the default's density)"
"$build/bench/step_bench" --benchmark_filter='HeapSampleOnField' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/'
echo "== Finding a freeze: one search, from the copy of the state to the first tick of the cycle"
"$build/bench/step_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E '^FrozenSearch'

echo "== Terminal view: bytes sent a tick through a pseudo-terminal"
"$build/bench/terminal_bytes" "$colony"

exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
read -r -u "$ready" number
export DISPLAY=":$number"

echo "== Flat out, ten million ticks, side by side: invisible, window (Xvfb), terminal (160 x 60 pty)"
# In turns, like the first figure; wall time, since the views' work is partly
# another process's (the X server, the terminal reading).
flat=(--seed 1 --delay 0 --ticks 10000000)
side_rounds=${SIDE_ROUNDS:-5}
for _ in $(seq "$side_rounds"); do
  /usr/bin/time -f "none %e" "$colony" --display none "${flat[@]}" 2>&1 >/dev/null
  /usr/bin/time -f "window %e" "$colony" --display window "${flat[@]}" 2>&1 >/dev/null
  "$build/bench/pty_run" 160 60 "$colony" --display terminal "${flat[@]}" | awk '{ print "terminal", $2 }'
done | sort -k1,1 -k2n | awk -v n="$side_rounds" '
  { t[$1, ++c[$1]] = $2 }
  END {
    for (k in c) { min[k] = t[k, 1]; med[k] = t[k, int((n + 1) / 2)] }
    for (k in c) printf "%-9s fastest %.2f s, median %.2f s (wall, %d runs)\n", k, min[k], med[k], n
    printf "target 1.5 x none + 0.5 s = %.2f s\n", 1.5 * min["none"] + 0.5
  }'

echo "== A rate is kept by sleeping: 2,000 ticks at --rate 1000"
/usr/bin/time -f "wall %e s, user %U s, system %S s" "$colony" --display none --rate 1000 --ticks 2000 2>&1 >/dev/null

echo "== Window view under Xvfb: 150 ticks at the default 30 ms, and start-up alone"
/usr/bin/time -f "start-up and 1 tick: wall %e s, CPU %U + %S s" "$colony" --display window --ticks 1 2>&1 >/dev/null
/usr/bin/time -f "150 ticks: wall %e s, CPU %U + %S s (%P of one core)" "$colony" --display window --ticks 150 2>&1 >/dev/null

echo "== Flat out in a window whose every present is slow: 300 and 30,000 ticks on a 7680 x 4320 screen"
# The window fills the screen; drawn in software, a present takes longer
# than a refresh, and the ticks must not wait for it.
exec {huge_ready}<> <(:)
Xvfb -displayfd "$huge_ready" -screen 0 7680x4320x24 -nolisten tcp >/dev/null 2>&1 &
huge=$!
trap 'kill $xvfb $huge 2>/dev/null' EXIT
read -r -u "$huge_ready" huge_number
for ticks in 300 30000; do
  DISPLAY=":$huge_number" /usr/bin/time -f "$ticks ticks: wall %e s" "$colony" --display window \
    --seed 1 --delay 0 --ticks "$ticks" 2>&1 >/dev/null
done
