#!/usr/bin/env bash
# tools/colony-sweep --slurm on a real cluster of three machines, started
# here: a controller and two compute nodes, each a network namespace of this
# test's own on a bridge of its own, under a name of its own, with its own
# munged (its socket in a folder of its own) and spool. The nodes share the
# results folder, but for one folder they do not see. On it: a grid whose
# merged files equal the grid run here while a node is killed in the middle
# of it (no run lost, no finished run run again, the loss told), and a grid
# into the folder the nodes do not see (one line that says so).
#   slurm_nodes_test.sh SOURCE_DIR COLONY
set -uo pipefail
source_dir=$1
colony=$(realpath "$2")
sweep=$source_dir/tools/colony-sweep
# shellcheck source=SCRIPTDIR/support/daemons.sh
source "$source_dir/tests/support/daemons.sh"
# shellcheck source=SCRIPTDIR/support/wait_until.sh
source "$source_dir/tests/support/wait_until.sh"
# shellcheck source=SCRIPTDIR/support/netns.sh
source "$source_dir/tests/support/netns.sh"

if [[ $(id -u) != 0 ]]; then
  echo "slurmd runs jobs as their users and namespaces need root: skipped"
  exit 77
fi
for program in ip nsenter unshare munged slurmctld slurmd slurmstepd sbatch; do
  command -v "$program" >/dev/null || {
    echo "FAIL: no $program: make setup-build and setup-daemons bring them" >&2
    exit 1
  }
done

work=$(mktemp -d)
# munged takes a socket only where every folder above it lets others pass.
chmod 711 "$work"
dir=$work/cluster
mkdir -m 711 "$dir"
mkdir "$dir/run" "$dir/pids" "$dir/log" "$dir/state" "$dir/spool" "$work/shared" "$work/unseen"
export SLURM_CONF=$dir/slurm.conf
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every wait is for an event; this only turns a hang into a failure.
patience=120

nodes=(n1 n2)
machines=(ctl "${nodes[@]}")
declare -A address=([ctl]=10.78.0.1 [n1]=10.78.0.11 [n2]=10.78.0.12)

# shellcheck disable=SC2317 # run by the trap
cleanup() {
  local file pid
  for file in "$dir"/pids/*; do
    [[ -f $file ]] || continue
    pid=$(cat "$file")
    kill "$pid" 2>/dev/null
  done
  for file in "$dir"/pids/*; do
    [[ -f $file ]] || continue
    pid=$(cat "$file")
    wait_until "$patience" gone "$pid" || kill -KILL "$pid" 2>/dev/null
  done
  # What a daemon left (job steps, runs) dies with its namespace.
  netns_stop
  ((failures == 0)) || tail -n 15 "$dir"/log/*.log >&2 2>/dev/null
  rm -rf "$work"
  if ((failures > 0)); then
    echo "$failures failed"
    exit 1
  fi
  echo "Slurm on three machines: all passed"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# Before ctest's 300 s, so that the cleanup still runs.
netns_deadline 230
netns_start || { fail "no bridge could be made"; exit 1; }
for machine in "${machines[@]}"; do
  netns_host "$machine" "${address[$machine]}" || { fail "could not make the namespace of $machine"; exit 1; }
  mkdir -m 711 "$dir/$machine" "$dir/$machine/munge"
done
mkdir -m 711 "$dir/munge"
for machine in "${machines[@]}"; do printf '%s\t%s\n' "${address[$machine]}" "$machine"; done >"$dir/hosts"
printf '127.0.0.1\tlocalhost\n' >>"$dir/hosts"

# on MACHINE COMMAND...: runs COMMAND on MACHINE, as the same process: in
# its network namespace (entered with nsenter: ip netns exec would mount a
# sysfs of its own and hide /sys/fs/cgroup), under its name, with the
# cluster's hosts file, MACHINE's munge folder where slurm.conf names one and,
# on a compute node, an empty folder over the one the nodes must not see.
# A daemon is started as "${on[@]}" DAEMON &, so that $! is its own pid.
on_machine() {
  local hide=
  [[ $1 == ctl ]] || hide=$work/unseen
  # shellcheck disable=SC2016 # the inner shell expands them
  on=(nsenter --net="/run/netns/$(netns_name "$1")" unshare --uts --mount --propagation private -- bash -c '
    hostname "$1" && mount --bind "$2" /etc/hosts && mount --bind "$3" "$4" || exit 1
    if [ -n "$5" ]; then mount -t tmpfs -o mode=755 tmpfs "$5" || exit 1; fi
    shift 5
    exec "$@"' on "$1" "$dir/hosts" "$dir/$1/munge" "$dir/munge" "$hide")
}
on() {
  local on
  on_machine "$1"
  shift
  "${on[@]}" "$@"
}

# Short heartbeats: a node silent for 6 s is down, and its batch tasks
# requeued (JobRequeue's default).
cat >"$SLURM_CONF" <<CONF
ClusterName=colonynodes
SlurmctldHost=ctl(${address[ctl]})
SlurmctldPort=6817
SlurmdPort=6818
SlurmUser=root
SlurmdSpoolDir=$dir/spool/%n
SlurmdPidFile=$dir/run/slurmd.%n.pid
SlurmdLogFile=$dir/log/slurmd.%n.log
$(slurm_shared_conf "$dir")
SlurmdTimeout=6
SlurmctldTimeout=6
MessageTimeout=5
KillWait=2
InactiveLimit=0
MaxArraySize=20
NodeName=n[1-2] CPUs=2 RealMemory=256 State=UNKNOWN
PartitionName=all Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF

head -c 1024 /dev/urandom >"$dir/munge.key"
chmod 0400 "$dir/munge.key"
for machine in "${machines[@]}"; do
  on_machine "$machine"
  "${on[@]}" munged -F --force --socket="$dir/munge/socket" --key-file="$dir/munge.key" \
    --pid-file="$dir/$machine/munged.pid" --log-file="$dir/log/munged.$machine.log" \
    --seed-file="$dir/$machine/munge.seed" </dev/null >>"$dir/log/munged.$machine.out" 2>&1 &
  echo $! >"$dir/pids/munged.$machine"
done
for machine in "${machines[@]}"; do
  wait_until "$patience" test -S "$dir/$machine/munge/socket" || { fail "munged did not start on $machine"; exit 1; }
done
start_controller() {
  on_machine ctl
  "${on[@]}" slurmctld -D </dev/null >>"$dir/log/slurmctld.out" 2>&1 &
  echo $! >"$dir/pids/slurmctld"
}
start_controller
for node in "${nodes[@]}"; do
  on_machine "$node"
  "${on[@]}" slurmd -D -d "$(command -v slurmstepd)" </dev/null >>"$dir/log/slurmd.$node.out" 2>&1 &
  echo $! >"$dir/pids/slurmd.$node"
done
nodes_idle() {
  [[ $(on ctl sinfo -h -N -o '%N %T' 2>/dev/null | sort | tr '\n' ' ') == "n1 idle n2 idle " ]]
}
wait_until "$patience" nodes_idle || { fail "the nodes did not come up: $(on ctl sinfo -N 2>&1)"; exit 1; }

# The grid here, for the files the cluster's must equal.
grid=(--seeds 1-16 --carriers 100 --ticks 5000000 --stats-every 500000)
"$sweep" "${grid[@]}" --colony "$colony" "$work/here" 2>"$work/err" || fail "the sweep here failed: $(cat "$work/err")"

# Each run's start is logged, with its node.
cat >"$work/colony" <<COLONY
#!/bin/sh
case " \$* " in *" --stats "*) echo "\${SLURMD_NODENAME:-?} \$*" >>"$work/shared/starts" ;; esac
exec "$colony" "\$@"
COLONY
chmod 755 "$work/colony"

# Into a folder the nodes do not see: one line says so, naming them.
on ctl timeout 60 "$sweep" --slurm "${grid[@]}" --colony "$work/colony" "$work/unseen/results" \
  >"$work/out" 2>"$work/err"
status=$?
((status == 1)) || fail "the sweep into a folder the nodes do not see ended with $status: $(cat "$work/err")"
grep -Eq "^colony-sweep: failed \(16 runs\): nodes? n[12].* cannot see $work/unseen/results .*share" "$work/err" ||
  fail "the nodes not seeing RESULTS is not one line: $(cat "$work/err")"
[[ $(grep -c "failed" "$work/err") == 1 ]] || fail "more than one line of failures: $(cat "$work/err")"

# The controller stopped in the middle of a grid and started again: the
# sweep says so, in its log as on a terminal, and goes on.
on ctl timeout 150 "$sweep" --slurm "${grid[@]}" --colony "$work/colony" "$work/shared/restarted" \
  >"$work/out" 2>"$work/err" &
sweep_pid=$!
array_running() { [[ -n $(on ctl squeue -h -n colony-sweep -t R -o %i 2>/dev/null) ]]; }
wait_until "$patience" array_running || fail "the array did not run: $(cat "$work/err")"
controller=$(cat "$dir/pids/slurmctld")
kill "$controller"
wait_until "$patience" gone "$controller" || fail "slurmctld did not stop"
told() { grep -q "^colony-sweep: $1" "$work/err"; }
wait_until "$patience" told "Slurm does not answer; asking again" || fail "Slurm's silence is not told: $(cat "$work/err")"
start_controller
wait_until "$patience" gone "$sweep_pid" || fail "the sweep did not end after the controller came back: $(cat "$work/err")"
wait "$sweep_pid"
status=$?
((status == 0)) || fail "the sweep across the controller's restart ended with $status: $(cat "$work/err")"
told "Slurm answers again" || fail "the controller's return is not told: $(cat "$work/err")"
cmp -s "$work/here/sweep.csv" "$work/shared/restarted/sweep.csv" ||
  fail "the sweep across the controller's restart merged another file: $(cat "$work/err")"
: >"$work/shared/starts"

# A node killed whole in the middle of the grid. It is killed once one of
# its tasks has finished a run and runs another.
results=$work/shared/results
on ctl timeout 300 "$sweep" --slurm "${grid[@]}" --colony "$work/colony" "$results" \
  >"$work/out" 2>"$work/err" &
sweep_pid=$!
# A run that n2 started is done, and another it started is not.
n2_busy_after_a_run() {
  local seed finished=0 running=0
  while read -r seed; do
    if [[ -e $results/slurm/done/seed$seed-carriers100-loads300.csv ]]; then finished=1; else running=1; fi
  done < <(awk '$1 == "n2" { for (i = 2; i < NF; i++) if ($i == "--seed") print $(i + 1) }' \
    "$work/shared/starts" 2>/dev/null)
  ((finished && running))
}
wait_until "$patience" n2_busy_after_a_run || fail "n2 never finished a run and started another: $(cat "$work/err")"
mapfile -t done_before < <(ls "$results/slurm/done")
mapfile -t n2_pids < <(ip netns pids "$(netns_name n2)")
kill -KILL "${n2_pids[@]}"
rm -f "$dir/pids/slurmd.n2" "$dir/pids/munged.n2"
# Slurm holds a task requeued for a lost node two minutes before it may start
# again (its BeginTime); an administrator may let it start at once, as this
# test does, to keep its time short.
release_requeued() {
  local task
  for task in $(on ctl squeue -h -r -t PD -n colony-sweep -o '%i %r' 2>/dev/null | awk '$2 == "BeginTime" { print $1 }'); do
    on ctl scontrol update JobId="$task" StartTime=now 2>/dev/null
  done
  gone "$sweep_pid"
}
wait_until "$patience" release_requeued || fail "the sweep did not end after n2 was killed: $(cat "$work/err")"
wait "$sweep_pid"
status=$?
((status == 0)) || fail "the sweep with a node killed ended with $status: $(cat "$work/err")"
for file in sweep.csv milestones.csv; do
  cmp -s "$work/here/$file" "$results/$file" || fail "$file with a node killed differs from the one made here"
done
grep -q "^colony-sweep: Slurm reports node n2 lost" "$work/err" || fail "the node lost is not told: $(cat "$work/err")"
grep -Eq "^colony-sweep: Slurm requeued task [0-9]+ of job [0-9]+; it runs again from [0-9-]+ [0-9:]+, skipping" "$work/err" ||
  fail "the task requeued is not told: $(cat "$work/err")"
for name in "${done_before[@]}"; do
  seed=${name#seed}
  seed=${seed%%-*}
  starts=$(grep -cE -- "--seed $seed( |$)" "$work/shared/starts")
  ((starts == 1)) || fail "$name, done before the kill, started $starts times: $(cat "$work/shared/starts")"
done
[[ -z $(find "$results/runs" -name '.*' ! -name .colony-sweep.done) ]] || fail "litter in runs/: $(ls -A "$results/runs")"
