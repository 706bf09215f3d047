#!/usr/bin/env bash
# A real one-node Slurm cluster, started here, and tools/sweep run on it.
#   slurm_test.sh SOURCE_DIR COLONY
set -uo pipefail
source_dir=$1
colony=$(realpath "$2")
cluster=$source_dir/tests/support/slurm_cluster.sh
if [[ $(id -u) != 0 ]]; then
  echo "slurmd runs jobs as their users, so this test needs root: skipped"
  exit 77
fi
work=$(mktemp -d)
export SLURM_CONF=$work/cluster/slurm.conf
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every process but this shell that carries the cluster's configuration.
cluster_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    ((pid != $$)) || continue
    tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "SLURM_CONF=$SLURM_CONF" &&
      [[ $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) != Z ]] &&
      echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
  done
}

stop_cluster() {
  local daemons
  daemons=$(cat "$work"/cluster/run/* 2>/dev/null)
  "$cluster" stop "$work/cluster" || fail "the cluster did not stop"
  local pid
  for pid in $daemons; do
    [[ ! -e /proc/$pid ]] || [[ $(awk '{ print $3 }' "/proc/$pid/stat") == Z ]] ||
      fail "daemon $pid is still running after the stop"
  done
  local left
  left=$(cluster_processes)
  [[ -z $left ]] || fail "still running after the stop: $left"
}

# The verdict comes after the stop, which can fail too.
finish() {
  stop_cluster
  rm -rf "$work"
  if ((failures > 0)); then
    echo "$failures failed"
    exit 1
  fi
  echo "all passed"
}
trap finish EXIT
trap 'exit 1' INT TERM

mkdir "$work/cluster"
"$cluster" start "$work/cluster" || {
  fail "the cluster did not start"
  exit 1
}

# wait_for_job ID: polls until Slurm has no task of job ID left to run.
wait_for_job() {
  while [[ -n $(squeue -h -j "$1" -o %i 2>/dev/null) ]]; do sleep 0.1; done
}

# The cluster itself: a 20-task array, every task run once and logged.
mkdir "$work/array"
job=$(sbatch --parsable --array=0-19 --output="$work/array/%a.out" \
  --wrap 'echo "task $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_JOB_ID"')
if [[ $job =~ ^[0-9]+$ ]]; then
  wait_for_job "$job"
  for task in $(seq 0 19); do
    [[ $(cat "$work/array/$task.out" 2>/dev/null) == "task $task of $job" ]] ||
      fail "task $task wrote '$(cat "$work/array/$task.out" 2>/dev/null)'"
  done
  [[ $(ls "$work/array" | wc -l) == 20 ]] || fail "the array wrote $(ls "$work/array")"
else
  fail "sbatch gave no job id: $job"
fi
