#!/usr/bin/env bash
# One grid through colony-sweep twice, in one run: here with GNU parallel, one
# job a core, and as a job array on a one-node Slurm cluster of as many cores
# started for it; the wall time of each. On a machine shared with others'
# work, Slurm's tasks (each a session of its own) get more of the cores than
# one sweep's runs under the kernel's autogroup scheduling: the figure means
# most on an idle machine.
#   bench/slurm_sweep.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
source_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
colony=$(realpath "$build/colony")
# shellcheck source=SCRIPTDIR/../tests/support/daemons.sh
source "$source_dir/tests/support/daemons.sh"
if [[ $(id -u) != 0 ]]; then
  echo "== A sweep on Slurm: skipped, slurmd needs root"
  exit 0
fi

work=$(mktemp -d)
cluster=$source_dir/tests/support/slurm_cluster.sh
export SLURM_CONF=$work/cluster/slurm.conf
trap '"$cluster" stop "$work/cluster"; rm -rf "$work"' EXIT
mkdir "$work/cluster"
"$cluster" start "$work/cluster"

grid=(--seeds 1-100 --carriers 10 --ticks 10000000 --colony "$colony")
rounds=${ROUNDS:-3}
echo "== A sweep of 100 runs of 10,000,000 ticks on $(nproc) cores: GNU parallel, then Slurm, in turns ($rounds rounds)"
seconds() {
  local start=$EPOCHREALTIME
  "$@" 2>/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'
}
for _ in $(seq "$rounds"); do
  rm -rf "$work/parallel" "$work/slurm"
  parallel_time=$(seconds "$source_dir/tools/colony-sweep" "${grid[@]}" "$work/parallel")
  slurm_time=$(seconds "$source_dir/tools/colony-sweep" --slurm "${grid[@]}" "$work/slurm")
  cmp -s "$work/parallel/sweep.csv" "$work/slurm/sweep.csv" || echo "the two merged files differ"
  awk -v p="$parallel_time" -v s="$slurm_time" 'BEGIN { print p, s, s / p }'
done | sort -k3n | awk -v n="$rounds" '
  { p[NR] = $1; s[NR] = $2; r[NR] = $3 }
  END {
    m = int((n + 1) / 2)
    printf "a median round: GNU parallel %.1f s wall, Slurm (several runs a task) %.1f s; Slurm / parallel %.2f median (%.2f to %.2f)\n", p[m], s[m], r[m], r[1], r[n]
  }'
