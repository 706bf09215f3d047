#!/usr/bin/env bash
# A real one-node Slurm cluster, started here, and tools/colony-sweep run on it.
#   slurm_test.sh SOURCE_DIR COLONY
set -uo pipefail
source_dir=$1
colony=$(realpath "$2")
cluster=$source_dir/tests/support/slurm_cluster.sh
sweep=$source_dir/tools/colony-sweep
# shellcheck source=SCRIPTDIR/support/daemons.sh
source "$source_dir/tests/support/daemons.sh"
# shellcheck source=SCRIPTDIR/support/wait_until.sh
source "$source_dir/tests/support/wait_until.sh"

# Run where the hosts file is as the Debian installer writes it, the machine's
# name on 127.0.1.1: the cluster must not depend on what that name resolves to.
# (With root only: without, the test is skipped below.)
if [[ $(id -u) == 0 && -z ${SLURM_TEST_HOSTS:-} ]]; then
  hosts=$(mktemp)
  printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' "$(hostname)" >"$hosts"
  # shellcheck disable=SC2016 # the inner shell expands them
  exec unshare --mount --propagation private -- \
    bash -c 'mount --bind "$1" /etc/hosts && shift && exec "$@"' hosts "$hosts" \
    env SLURM_TEST_HOSTS="$hosts" "$0" "$@"
fi

# Without Slurm's clients the sweep says which package brings them, and does
# nothing. This needs no cluster.
bare=$(mktemp -d)
mkdir "$bare/bin"
for program in /usr/bin/*; do
  case ${program##*/} in sbatch | squeue | scancel | scontrol) ;; *) ln -s "$program" "$bare/bin/" ;; esac
done
PATH=$bare/bin "$sweep" --slurm --seeds 1 --colony "$colony" "$bare/results" >"$bare/out" 2>"$bare/err"
status=$?
bare_failures=
((status == 69)) || bare_failures+="without sbatch the sweep ended with $status, not 69; "
[[ $(wc -l <"$bare/err") == 1 ]] && grep -q "slurm-client" "$bare/err" ||
  bare_failures+="not one line naming slurm-client: $(cat "$bare/err"); "
[[ ! -e $bare/results ]] || bare_failures+="without sbatch the sweep wrote $bare/results; "
rm -rf "$bare"
if [[ -n $bare_failures ]]; then
  echo "FAIL: $bare_failures" >&2
  exit 1
fi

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
  rm -rf "$work" "$SLURM_TEST_HOSTS"
  if ((failures > 0)); then
    echo "$failures failed"
    exit 1
  fi
  echo "all passed"
}
trap finish EXIT
trap 'exit 1' INT TERM

# Arrays of at most 20 tasks, so that a larger grid runs in slices.
mkdir "$work/cluster"
"$cluster" start "$work/cluster" MaxArraySize=20 || {
  fail "the cluster did not start"
  exit 1
}

# Every wait is for an event; this only turns a hang into a failure.
patience=120

job_done() { [[ -z $(squeue -h -j "$1" -o %i 2>/dev/null) ]]; }
array_running() { [[ -n $(squeue -h -n colony-sweep -t R -o %i 2>/dev/null) ]]; }
told_waiting_for() { grep -q "waiting for Slurm job $1" "$work/err"; }

# wait_for_job ID: polls until Slurm has no task of job ID left to run.
wait_for_job() {
  wait_until "$patience" job_done "$1" || fail "job $1 still queued after $patience s: $(squeue -h -j "$1" 2>&1)"
}

# The cluster itself: a 20-task array, every task run once and logged.
mkdir "$work/array"
# shellcheck disable=SC2016 # the task expands them
job=$(sbatch --parsable --array=0-19 --output="$work/array/%a.out" \
  --wrap 'echo "task $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_JOB_ID"')
if [[ $job =~ ^[0-9]+$ ]]; then
  wait_for_job "$job"
  for task in $(seq 0 19); do
    [[ $(cat "$work/array/$task.out" 2>/dev/null) == "task $task of $job" ]] ||
      fail "task $task wrote '$(cat "$work/array/$task.out" 2>/dev/null)'"
  done
  outputs=("$work"/array/*)
  ((${#outputs[@]} == 20)) || fail "the array wrote ${outputs[*]}"
else
  fail "sbatch gave no job id: $job"
fi

# Every sbatch the sweep runs is logged, one line of arguments a submission.
mkdir "$work/bin"
cat >"$work/bin/sbatch" <<SBATCH
#!/bin/sh
echo "\$*" >>"$work/submitted"
exec $(command -v sbatch) "\$@"
SBATCH
chmod +x "$work/bin/sbatch"
export PATH=$work/bin:$PATH
touch "$work/submitted"
submissions() { wc -l <"$work/submitted"; }

# expect_status STATUS COMMAND...: runs it, its output in $work/out and
# $work/err.
expect_status() {
  local want=$1
  shift
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  ((got == want)) || fail "$* ended with $got, not $want: $(cat "$work/err")"
}

# The same grid on Slurm and here gives the same merged file, byte for byte.
# 24 runs are 12 tasks of 2 runs, one log each; sbatch is given the options.
grid=(--seeds 1-4 --carriers "1,3,5" --loads "0,300" --ticks 2500 --stats-every 1000 --colony "$colony")
expect_status 0 "$sweep" "${grid[@]}" "$work/local"
# -j 12 lets 12 tasks run at once, so that the runs a task do not depend on the
# machine's cores.
expect_status 0 "$sweep" --slurm --slurm-option --comment=colony-test -j 12 "${grid[@]}" "$work/slurm"
cmp -s "$work/local/sweep.csv" "$work/slurm/sweep.csv" ||
  fail "the merged file on Slurm differs from the local one: $(diff "$work/local/sweep.csv" "$work/slurm/sweep.csv" | head -5)"
[[ $(submissions) == 1 ]] || fail "the sweep did not submit once: $(cat "$work/submitted")"
grep -q -- "--comment=colony-test .*slurm/job.sh" "$work/submitted" ||
  fail "sbatch was not given the option and the script: $(cat "$work/submitted")"
grep -q '^#SBATCH --array=0-11%12$' "$work/slurm/slurm/job.sh" || fail "24 runs are not 12 tasks: $(cat "$work/slurm/slurm/job.sh")"
[[ $(find "$work/slurm/slurm/logs" -name '*.log' | wc -l) == 12 ]] ||
  fail "not one log a task: $(ls "$work/slurm/slurm/logs")"
[[ -z $(find "$work/slurm/runs" -name '.*' ! -name .colony-sweep.done) ]] || fail "litter in runs/: $(ls -A "$work/slurm/runs")"

# Started again, nothing is missing, so nothing is submitted.
expect_status 0 "$sweep" --slurm "${grid[@]}" "$work/slurm"
[[ $(submissions) == 1 ]] || fail "the rerun submitted: $(cat "$work/submitted")"
grep -q "24 runs, 24 already done" "$work/err" || fail "the rerun did not find the runs done: $(cat "$work/err")"
cmp -s "$work/local/sweep.csv" "$work/slurm/sweep.csv" || fail "the rerun changed the merged file"

# A failed task is reported as a failed run here is, with its log; the
# others go on and are merged. Started again, only the failed run goes.
cat >"$work/flaky" <<FLAKY
#!/bin/sh
case " \$* " in *" --seed 2 "*) echo "flaky: no" >&2; exit 3 ;; esac
exec "$colony" "\$@"
FLAKY
chmod +x "$work/flaky"
flaky=(--slurm --seeds 1-3 --carriers 2 --ticks 1000 --colony "$work/flaky")
expect_status 1 "$sweep" "${flaky[@]}" "$work/flaky-results"
if [[ $(cat "$work/err") =~ failed\ \(status\ 3,\ signal\ 0\):\ seed\ 2,\ 2\ carriers,\ 300\ loads\;\ log:\ ([^[:space:]]+) ]]; then
  grep -q "flaky: no" "${BASH_REMATCH[1]}" || fail "the failed run's log does not hold its message"
else
  fail "the failed task is not reported: $(cat "$work/err")"
fi
grep -q "1 of 3 runs not done" "$work/err" || fail "the count of failed runs is not reported: $(cat "$work/err")"
[[ $(wc -l <"$work/flaky-results/sweep.csv") == 5 ]] || fail "the good runs are not merged"
before=$(submissions)
expect_status 1 "$sweep" "${flaky[@]}" "$work/flaky-results"
grep -q "Slurm job [0-9]*: 1 run in 1 task" "$work/err" || fail "the rerun did not submit the failed run alone: $(cat "$work/err")"
[[ $(submissions) == $((before + 1)) ]] || fail "the rerun did not submit once"

# --no-wait submits and prints the job id; the same command run again, as it
# is, waits for what is left and merges, submitting nothing more.
before=$(submissions)
expect_status 0 "$sweep" --no-wait "${grid[@]}" --slurm "$work/later"
[[ $(cat "$work/out") =~ ^[0-9]+$ ]] || fail "--no-wait printed '$(cat "$work/out")', not a job id"
expect_status 0 "$sweep" --no-wait "${grid[@]}" --slurm "$work/later"
expect_status 0 "$sweep" "${grid[@]}" --slurm "$work/later"
cmp -s "$work/local/sweep.csv" "$work/later/sweep.csv" || fail "--no-wait and a rerun did not merge the grid"
[[ $(submissions) == $((before + 1)) ]] || fail "--no-wait and its reruns submitted more than once: $(cat "$work/submitted")"

# A job Slurm no longer knows is over: what is there is merged and what is
# missing submitted again. A job number another job has taken is never waited
# for. Each ends within two minutes (timeout's 124 otherwise).
expect_status 0 "$sweep" --no-wait "${grid[@]}" --slurm "$work/forgotten"
wait_for_job "$(cat "$work/out")"
rm "$work/forgotten/runs/seed1-carriers1-loads0.csv"
echo "999999 2" >"$work/forgotten/slurm/job"
before=$(submissions)
expect_status 0 timeout 120 "$sweep" "${grid[@]}" --slurm "$work/forgotten"
grep -q "24 runs, 23 already done" "$work/err" || fail "a forgotten job's runs were not taken: $(cat "$work/err")"
[[ $(submissions) == $((before + 1)) ]] || fail "the run missing from a forgotten job was not submitted again"
cmp -s "$work/local/sweep.csv" "$work/forgotten/sweep.csv" || fail "a forgotten job's runs were not merged"
other=$(sbatch --parsable --output=/dev/null --wrap 'sleep 600')
echo "$other 2" >"$work/forgotten/slurm/job"
for engine in --slurm --jobs=2; do
  expect_status 0 timeout 120 "$sweep" "${grid[@]}" "$engine" "$work/forgotten"
  ! grep -q "waiting for Slurm job" "$work/err" || fail "$engine waited for another's job: $(cat "$work/err")"
done
scancel "$other"

# Ctrl-C while waiting cancels that array, and only it; the folder is left
# as a rerun takes it up.
other=$(sbatch --parsable --output=/dev/null --wrap 'sleep 600')
set -m
"$sweep" --slurm --seeds 1-4 --ticks 9999999999 --colony "$colony" "$work/cancelled" >"$work/out" 2>"$work/err" &
sweep_pid=$!
set +m
wait_until "$patience" array_running || fail "the sweep's array did not run within $patience s: $(cat "$work/err")"
kill -INT "$sweep_pid"
wait "$sweep_pid"
status=$?
((status == 130)) || fail "Ctrl-C ended the sweep with $status, not 130: $(cat "$work/err")"
grep -q "cancelled Slurm job" "$work/err" || fail "the cancel is not told: $(cat "$work/err")"
[[ -z $(squeue -h -n colony-sweep -o %i) ]] || fail "the array is still queued: $(squeue -h -n colony-sweep)"
[[ -n $(squeue -h -j "$other" -o %i) ]] || fail "the other job was cancelled too"
scancel "$other"
[[ -z $(ls -A "$work/cancelled/runs") ]] || fail "the cancel left in runs/: $(ls -A "$work/cancelled/runs")"
expect_status 0 "$sweep" --slurm --no-wait --seeds 1-4 --ticks 9999999999 --colony "$colony" "$work/cancelled"
grep -q "4 runs, 0 already done" "$work/err" || fail "the cancelled sweep is not taken up again: $(cat "$work/err")"
# Waiting for that array, run again, ends on Ctrl-C too, and cancels it.
job=$(cat "$work/out")
set -m
"$sweep" --slurm --seeds 1-4 --ticks 9999999999 --colony "$colony" "$work/cancelled" >"$work/out" 2>"$work/err" &
sweep_pid=$!
set +m
wait_until "$patience" told_waiting_for "$job" || fail "the sweep did not wait for job $job within $patience s: $(cat "$work/err")"
kill -INT "$sweep_pid"
wait "$sweep_pid"
status=$?
((status == 130)) || fail "Ctrl-C while waiting for an earlier array: status $status, not 130: $(cat "$work/err")"
[[ -z $(squeue -h -j "$job" -t PD,R -o %i 2>/dev/null) ]] || fail "the earlier array is still running after Ctrl-C"
