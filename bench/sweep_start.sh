#!/usr/bin/env bash
# How soon colony-sweep starts the first run of a large grid, and how soon
# that run's file is there: 200,000 runs, a stand-in colony that records
# when it starts and ends at once. Fastest of 3.
#   bench/sweep_start.sh
set -euo pipefail
source_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Writes its start time, then a stats file of one header and the two rows
# that the sweep takes for done.
cat >"$work/colony" <<STAND_IN
#!/bin/bash
echo "\$EPOCHREALTIME" >>"$work/started"
while (( \$# > 0 )); do
  case \$1 in --seed) seed=\$2 ;; --carriers) carriers=\$2 ;; --stats) stats=\$2 ;; esac
  shift
done
{
  printf 'seed,carriers,loads,tick,census,ground,carried,heaps,heaps4,big_heaps,largest,mean_heap,rules,held\r\n'
  for tick in 0 1000; do printf '%s,%s,300,%s,300,300,0,294,1,0,3,1.02,faithful,0\r\n' "\$seed" "\$carriers" "\$tick"; done
} >"\$stats"
STAND_IN
chmod +x "$work/colony"

echo "== colony-sweep: a grid of 200,000 runs, seconds to the first run and to its file"
best_start='' best_file=''
# A file in the folder that is not one of the sweep's hidden ones.
visible_file() {
  local files=("$1"/[!.]*)
  [[ -e ${files[0]} ]]
}
for _ in 1 2 3; do
  rm -rf "$work/results" "$work/started"
  start=$EPOCHREALTIME
  "$source_dir/tools/colony-sweep" --seeds 1-20000 --carriers 1-10 --ticks 1000 -j 2 --colony "$work/colony" \
    "$work/results" 2>/dev/null &
  sweep=$!
  until visible_file "$work/results/runs"; do sleep 0.02; done
  file=$EPOCHREALTIME
  kill -TERM "$sweep"
  wait "$sweep" || true
  first=$(head -n 1 "$work/started")
  read -r best_start best_file < <(awk -v s="$start" -v f="$first" -v e="$file" -v bs="$best_start" -v bf="$best_file" \
    'BEGIN { a = f - s; b = e - s; if (bs != "" && bs < a) a = bs; if (bf != "" && bf < b) b = bf; print a, b }')
done
printf 'first run %.1f s, its file %.1f s (fastest of 3)\n' "$best_start" "$best_file"
