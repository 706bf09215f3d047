#!/usr/bin/env bash
# The carrier step against its targets: each comparison paired, A then B in
# turns, ROUNDS rounds; the fastest and median of each side's user time and
# of the ratio B / A round by round, and the machine instructions a carrier
# step of each side (callgrind, which the machine's load does not change).
# BASELINE names another build of the program (main's, say) to compare with.
#   [BASELINE=path/to/colony] [ROUNDS=9] bench/step.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
colony="$build/colony"
reference="$build/bench/reference_loop"
baseline=${BASELINE:-}
rounds=${ROUNDS:-9}
run=(--display none --seed 1 --delay 0)

# seconds COMMAND...: its user time, to the millisecond; with repeat=N, that
# of N runs one after another.
seconds() {
  local TIMEFORMAT=%3U
  { time for _ in $(seq "${repeat:-1}"); do "$@" >/dev/null 2>&1; done; } 2>&1
}

# Each side of a comparison is a function of one argument, the ticks, that
# runs its command under "${wrap[@]}"; steps_a and steps_b are its carrier
# steps a tick.
wrap=()

# instructions SIDE TICKS: the machine instructions it ran.
instructions() {
  wrap=(valgrind --tool=callgrind --callgrind-out-file=/dev/null)
  "$@" 2>&1 >/dev/null | awk '/Collected/ { print $NF }'
  wrap=()
}
# net SIDE TICKS: the side's time for TICKS ticks less its time for one, so
# that the start and the census at the end are left out.
net() {
  awk -v a="$(seconds "$1" "$2")" -v b="$(seconds "$1" 1)" 'BEGIN { printf "%.3f", a - b }'
}

# per_step SIDE STEPS_A_TICK TICKS: instructions of 200,001 ticks less those
# of one, a step; with no steps, all those of TICKS ticks.
per_step() {
  [ "$2" = 0 ] && { instructions "$1" "$3"; return; }
  awk -v a="$(instructions "$1" 200001)" -v b="$(instructions "$1" 1)" -v n="$2" \
    'BEGIN { printf "%.1f", (a - b) / (200000 * n) }'
}

# compare TITLE TARGET TICKS SIDE_A STEPS_A SIDE_B STEPS_B [net]: ROUNDS
# rounds of A then B, each TICKS ticks (less a one-tick run with net).
# [repeat=N] compare ...: each side's time that of N runs.
compare() {
  local title=$1 target=$2 ticks=$3 a=$4 steps_a=$5 b=$6 steps_b=$7 how=${8:-}
  echo "== $title ($b / $a; target $target)"
  for _ in $(seq "$rounds"); do
    if [ "$how" = net ]; then
      echo "$(net "$a" "$ticks") $(net "$b" "$ticks")"
    else
      echo "$(seconds "$a" "$ticks") $(seconds "$b" "$ticks")"
    fi
  done | awk -v a="$a" -v b="$b" '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { ++n; ta[n] = $1; tb[n] = $2; r[n] = $1 > 0 ? $2 / $1 : 0 }
    END {
      printf "  %-20s fastest %.3f s, median %.3f s\n", a, min(ta, n), median(ta, n)
      printf "  %-20s fastest %.3f s, median %.3f s\n", b, min(tb, n), median(tb, n)
      printf "  ratio, round by round: fastest %.2f, median %.2f (%d rounds)\n", min(r, n), median(r, n), n
    }
    function min(v, n,   i, m) { m = v[1]; for (i = 2; i <= n; ++i) if (v[i] < m) m = v[i]; return m }'
  echo "  instructions a step (or in all, for no steps): $a $(per_step "$a" "$steps_a" "$ticks")," \
    "$b $(per_step "$b" "$steps_b" "$ticks")"
}

# The sides.
flat_loop() { "${wrap[@]}" "$reference" "$1" 1; }
flat_loop_100() { "${wrap[@]}" "$reference" "$1" 1 100; }
flat_loop_1000() { "${wrap[@]}" "$reference" "$1" 1 1000; }
colony() { "${wrap[@]}" "$colony" "${run[@]}" --ticks "$1"; }
baseline() { "${wrap[@]}" "$baseline" "${run[@]}" --ticks "$1"; }
colony_100() { "${wrap[@]}" "$colony" "${run[@]}" --carriers 100 --ticks "$1"; }
colony_1000() { "${wrap[@]}" "$colony" "${run[@]}" --carriers 1000 --ticks "$1"; }
conserving() { "${wrap[@]}" "$colony" "${run[@]}" --rules conserving --ticks "$1"; }
# 3,001 loads, where seed 1 freezes from tick 494,779 (509,583 conserving;
# every seed tried froze by 900,000): these runs stop before, five a side.
loads_3000() { "${wrap[@]}" "$colony" "${run[@]}" --loads 3000 --ticks "$1"; }
baseline_loads_3000() { "${wrap[@]}" "$baseline" "${run[@]}" --loads 3000 --ticks "$1"; }
conserving_3000() { "${wrap[@]}" "$colony" "${run[@]}" --rules conserving --loads 3000 --ticks "$1"; }
# One carrier, seed 1: frozen from tick 766,153, found at 767,000.
lone() { "${wrap[@]}" "$colony" "${run[@]}" --carriers 1 --ticks "$1"; }
lone_to_freeze() { "${wrap[@]}" "$colony" "${run[@]}" --carriers 1 --end-when-frozen --ticks 100000000; }
# The default density, 300 loads a 64,000 pixels, from the middle.
field_320() { "${wrap[@]}" "$colony" "${run[@]}" --ticks "$1" --start 160,100; }
# The large fields against the baseline: the default density on 8192 x 8192
# (where the steps keep a map of the loads) and 4096 x 4096, and 8192 x 8192
# with 3,001 loads and with ten times the default density.
large() { "${wrap[@]}" "$2" "${run[@]}" --ticks "$1" --field "$3" --loads "$4" --start "$5"; }
field_8192() { large "$1" "$colony" 8192x8192 314572 4096,4096; }
field_8192_baseline() { large "$1" "$baseline" 8192x8192 314572 4096,4096; }
field_4096() { large "$1" "$colony" 4096x4096 78642 2048,2048; }
field_4096_baseline() { large "$1" "$baseline" 4096x4096 78642 2048,2048; }
field_8192_few() { large "$1" "$colony" 8192x8192 3000 4096,4096; }
field_8192_few_baseline() { large "$1" "$baseline" 8192x8192 3000 4096,4096; }
field_8192_many() { large "$1" "$colony" 8192x8192 3145727 4096,4096; }
field_8192_many_baseline() { large "$1" "$baseline" 8192x8192 3145727 4096,4096; }

compare "Ten carriers, ten million ticks" "at most 0.45" 10000000 flat_loop 10 colony 10
compare "Ten carriers, a hundred million ticks" "at most 0.45" 100000000 flat_loop 10 colony 10
compare "A hundred carriers, a million ticks" "at most 0.45" 1000000 flat_loop_100 100 colony_100 100
compare "A thousand carriers, 100,000 ticks" "at most 0.45" 100000 flat_loop_1000 1000 colony_1000 1000
compare "Conserving against faithful, 301 loads" "at most 1.10" 10000000 colony 10 conserving 10
repeat=5 compare "Conserving against faithful, 3,001 loads" "at most 1.10" 490000 loads_3000 10 conserving_3000 10
compare "One carrier frozen from tick 766,153: 100,000,000 ticks against the run to its freeze" \
  "about 1" 100000000 lone_to_freeze 0 lone 0
compare "A step on 8192 x 8192 against one on 320 x 200, the default density" "at most 1.5" \
  10000000 field_320 10 field_8192 10 net
if [ -n "$baseline" ]; then
  compare "Ten carriers against the baseline" "below 1" 10000000 baseline 10 colony 10
  compare "Ten carriers against the baseline, a hundred million ticks" "below 1" 100000000 \
    baseline 10 colony 10
  repeat=5 compare "3,001 loads against the baseline" "at most 1.00" 490000 baseline_loads_3000 10 loads_3000 10
  compare "8192 x 8192 against the baseline" "below 1" 10000000 field_8192_baseline 10 field_8192 10 net
  compare "4096 x 4096 against the baseline" "at most 1.00" 10000000 field_4096_baseline 10 field_4096 10 net
  compare "8192 x 8192, 3,001 loads, against the baseline" "at most 1.00" 10000000 \
    field_8192_few_baseline 10 field_8192_few 10 net
  compare "8192 x 8192, ten times the density, against the baseline" "at most 1.00" 10000000 \
    field_8192_many_baseline 10 field_8192_many 10 net
fi

echo "== Ticks a second by field size, ten carriers at the default density (step_bench)"
"$build/bench/step_bench" --benchmark_min_time=0.5 --benchmark_filter='FieldSize' 2>/dev/null | grep -E '^FieldSize'

echo "== What the memory gives one core, by block size (memory_probe)"
"$build/bench/memory_probe"
