#!/usr/bin/env bash
# How long colony-plot and colony-summary take on a sweep the size of the
# project's grid (2,000 runs, 2,002,001 lines, made up by make_sweep.py, or
# SWEEP.csv when given), on one core: wall seconds and peak memory, best of 3.
#   bench/tools_speed.sh [SWEEP.csv]
set -euo pipefail
source_dir=$(cd -P -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
sweep=${1:-$work/sweep.csv}
[[ $# -ge 1 ]] || /usr/bin/python3 "$source_dir/bench/make_sweep.py" "$sweep"
echo "== colony-plot and colony-summary on $(wc -l <"$sweep") lines ($(du -m "$sweep" | cut -f1) MB), one core"
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
best() {  # NAME COMMAND...: the fastest of 3 rounds, with its peak memory
  local name=$1 wall memory best_wall='' best_memory=''
  shift
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time" env OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 \
      taskset -c "$cpu" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    read -r wall memory <"$work/time"
    if [[ -z $best_wall ]] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall best_memory=$memory
    fi
  done
  printf '%-40s %6.2f s wall, %5d MB peak\n' "$name" "$best_wall" $((best_memory / 1024))
}
best "colony-plot (4 pictures, PNG and SVG)" "$source_dir/tools/colony-plot" -o "$work/p" "$sweep"
best "colony-summary (table, end of the runs)" "$source_dir/tools/colony-summary" "$sweep"
best "colony-summary --at 3 ticks and reached_5" "$source_dir/tools/colony-summary" \
  --at 10000,100000,end,reached_5 "$sweep"
