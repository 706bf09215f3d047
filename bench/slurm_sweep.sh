#!/usr/bin/env bash
# One grid through colony-sweep twice, in one run: here with GNU parallel, one
# job a core, and as a job array on a one-node Slurm cluster of as many cores
# started for it; the wall time of each.
#   bench/slurm_sweep.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
source_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
colony=$(realpath "$build/colony")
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
echo "== A sweep of 100 runs of 10,000,000 ticks on $(nproc) cores: GNU parallel, then Slurm"
seconds() {
  local start=$EPOCHREALTIME
  "$@" 2>/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f s", b - a }'
}
parallel_time=$(seconds "$source_dir/tools/colony-sweep" "${grid[@]}" "$work/parallel")
slurm_time=$(seconds "$source_dir/tools/colony-sweep" --slurm "${grid[@]}" "$work/slurm")
cmp -s "$work/parallel/sweep.csv" "$work/slurm/sweep.csv" || echo "the two merged files differ"
echo "GNU parallel: $parallel_time wall; Slurm, one task a run: $slurm_time wall"
