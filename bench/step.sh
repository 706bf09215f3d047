#!/usr/bin/env bash
# shellcheck disable=SC2046  # the summaries' column names are split into words on purpose
# The carrier step against the flat-array loop, and against another build of
# the program (today's, say) when BASELINE names its binary; every figure
# taken in turns in one run, fastest and median of user time.
#   [BASELINE=path/to/colony] [ROUNDS=15] bench/step.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
colony="$build/colony"
reference="$build/bench/reference_loop"
baseline=${BASELINE:-}
rounds=${ROUNDS:-15}
ticks=10000000

# summary NAME...: fastest and median of each name's times, read from stdin
# as "name seconds" lines, and each one's ratio to the first.
summary() {
  sort -k1,1 -k2n | awk -v n="$rounds" -v names="$*" '
    { t[$1, ++c[$1]] = $2 }
    END {
      split(names, k, " ")
      m = int((n + 1) / 2)
      for (i = 1; i in k; ++i) {
        printf "  %-22s fastest %.3f s, median %.3f s", k[i], t[k[i], 1], t[k[i], m]
        if (i > 1) printf "; / %s: %.2f fastest, %.2f median", k[1], t[k[i], 1] / t[k[1], 1], t[k[i], m] / t[k[1], m]
        printf "\n"
      }
    }'
}

# timed NAME COMMAND...: "NAME seconds" of user time, to the millisecond
# (/usr/bin/time gives hundredths, 4 % of a run this short).
timed() {
  local name=$1 TIMEFORMAT
  shift
  TIMEFORMAT="$name %3U"
  { time "$@" >/dev/null 2>&1; } 2>&1
}

# in_turns TICKS OPTION...: the flat loop (ten carriers only), this build and
# the baseline, each TICKS ticks with OPTION..., in turns.
in_turns() {
  local count=$1
  shift
  local run=(--display none --seed 1 --delay 0 --ticks "$count" "$@")
  for _ in $(seq "$rounds"); do
    [ $# -eq 0 ] && timed flat-loop "$reference" "$count" 1
    timed colony "$colony" "${run[@]}"
    [ -n "$baseline" ] && timed baseline "$baseline" "${run[@]}"
    :
  done
}

# The columns as words, split on purpose where the summary takes them (hence SC2046 off above).
names() {
  local with_loop=$1
  echo "$([ "$with_loop" = yes ] && echo flat-loop) colony $([ -n "$baseline" ] && echo baseline)"
}

echo "== Ten million ticks of ten carriers, faithful, against the flat-array loop"
in_turns "$ticks" | summary $(names yes)
echo "== Ten million ticks under the conserving rules, against faithful"
for _ in $(seq "$rounds"); do
  timed faithful "$colony" --display none --seed 1 --delay 0 --ticks "$ticks"
  timed conserving "$colony" --display none --seed 1 --delay 0 --ticks "$ticks" --rules conserving
  [ -n "$baseline" ] && timed baseline-faithful "$baseline" --display none --seed 1 --delay 0 --ticks "$ticks"
  [ -n "$baseline" ] && timed baseline-conserving "$baseline" --display none --seed 1 --delay 0 --ticks "$ticks" --rules conserving
  :
done | summary faithful conserving $([ -n "$baseline" ] && echo baseline-faithful baseline-conserving)
echo "== One carrier, a hundred million ticks"
in_turns $((ticks * 10)) --carriers 1 | summary $(names no)
echo "== Ten carriers among 3,001 loads, ten million ticks"
in_turns "$ticks" --loads 3000 | summary $(names no)

echo "== Machine instructions per carrier step (callgrind), steady from run to run"
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }'
}
# per_step BINARY STEPS_A_TICK OPTION...: instructions of 200,001 ticks
# minus those of 1, over the steps between.
per_step() {
  local binary=$1 carriers=$2
  shift 2
  local run=(--display none --seed 1 --delay 0 "$@")
  awk -v a="$(instructions "$binary" "${run[@]}" --ticks 200001)" \
    -v b="$(instructions "$binary" "${run[@]}" --ticks 1)" -v n="$carriers" \
    'BEGIN { printf "%.1f", (a - b) / (200000 * n) }'
}
loop=$(awk -v a="$(instructions "$reference" 200001 1)" -v b="$(instructions "$reference" 1 1)" \
  'BEGIN { printf "%.1f", (a - b) / 2000000 }')
echo "  flat loop $loop"
for binary in "$colony" $baseline; do
  echo "  $binary: ten carriers $(per_step "$binary" 10), one carrier $(per_step "$binary" 1 --carriers 1)," \
    "3,001 loads $(per_step "$binary" 10 --loads 3000), conserving $(per_step "$binary" 10 --rules conserving)"
done

echo "== Ticks a second by field size, ten carriers at the default density (step_bench)"
"$build/bench/step_bench" --benchmark_min_time=0.5 --benchmark_filter='FieldSize' 2>/dev/null | grep -E '^FieldSize'
