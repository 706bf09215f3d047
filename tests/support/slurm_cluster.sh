#!/usr/bin/env bash
# A real one-node Slurm cluster in a folder of the caller's, for tests:
#   slurm_cluster.sh start DIR [SLURM.CONF LINE]...
#   slurm_cluster.sh stop DIR
# start brings up munged, slurmctld and slurmd on 127.0.0.1 and ports of
# their own, everything they keep inside DIR, and returns once the node is
# idle; clients then need SLURM_CONF=DIR/slurm.conf. The node is named
# colonynode, whatever the machine is called. stop cancels the jobs,
# ends every process the cluster started, by pid, and waits until they are
# gone. Nothing outside DIR is read or written but the programs themselves.
set -euo pipefail
# shellcheck source=SCRIPTDIR/daemons.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/daemons.sh"
# shellcheck source=SCRIPTDIR/wait_until.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/wait_until.sh"

me=slurm_cluster.sh
die() {
  echo "$me: $*" >&2
  exit 1
}

# Every wait is for an event; this only turns a hang into a message.
patience=120

# With NoInAddrAny the daemons bind to what their host's name resolves to,
# which an installer's hosts file puts on 127.0.1.1, not where slurm.conf
# says they are: so they run under a name of the cluster's own, on 127.0.0.1
# in a hosts file of its own (in mount and UTS namespaces of their own).
node=colonynode

all_gone() {
  local pid
  for pid in "$@"; do gone "$pid" || return 1; done
}

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (: </dev/tcp/127.0.0.1/$port) 2>/dev/null || break
  done
  echo "$port"
}

# The job steps of this cluster and what runs in its jobs: whatever carries
# its configuration and is a step or part of a job (the caller, which
# carries the configuration too, is neither).
job_pids() {
  local environ pid variables
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    variables=$(tr '\0' '\n' 2>/dev/null <"$environ") || continue
    grep -qxF "SLURM_CONF=$conf" <<<"$variables" || continue
    if [[ $(cat "/proc/$pid/comm" 2>/dev/null) == slurmstepd ]] || grep -q '^SLURM_JOB_ID=' <<<"$variables"; then
      echo "$pid"
    fi
  done
  return 0
}

write_conf() {
  local cpus memory ctld_port slurmd_port
  printf '127.0.0.1\tlocalhost %s\n' "$node" >"$dir/hosts"
  cpus=$(nproc)
  # A little below what is free, or slurmd finds less than it was told.
  memory=$(awk '/^MemAvailable:/ { printf "%d", $2 / 1024 * 0.9 }' /proc/meminfo)
  ctld_port=$(free_port)
  slurmd_port=$(free_port)
  cat >"$conf" <<CONF
ClusterName=colonytest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=$(id -un)
SlurmdSpoolDir=$dir/spool
SlurmdPidFile=$dir/run/slurmd.pid
SlurmdLogFile=$dir/log/slurmd.log
$(slurm_shared_conf "$dir")
CONF
  if (($# > 0)); then printf '%s\n' "$@" >>"$conf"; fi
  cat >>"$conf" <<CONF
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=all Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
}

start_munged() {
  mkdir -p "$dir/munge"
  # munged takes a socket only where every folder above it lets others pass.
  chmod 0711 "$dir" "$dir/munge"
  head -c 1024 /dev/urandom >"$dir/munge/key"
  chmod 0400 "$dir/munge/key"
  munged -F --force --socket="$dir/munge/socket" --key-file="$dir/munge/key" \
    --pid-file="$dir/munge/pid" --log-file="$dir/munge/log" --seed-file="$dir/munge/seed" \
    </dev/null >>"$dir/log/munged.out" 2>&1 &
  echo $! >"$dir/run/munged"
  wait_until "$patience" test -S "$dir/munge/socket" ||
    die "munged did not start: $(tail -n 5 "$dir/munge/log" "$dir/log/munged.out" 2>/dev/null)"
}

node_idle() {
  [[ $(sinfo -h -n "$node" -o %T 2>/dev/null) == idle ]]
}

# The daemons, once: fails when either has ended before the node is idle
# (a port taken meanwhile, say).
start_daemons() {
  # Old state brings old jobs back.
  rm -rf "$dir/state" "$dir/spool"
  mkdir -p "$dir/state" "$dir/spool"
  # The command that follows runs under that name, as the same process (its pid is $!).
  # shellcheck disable=SC2016 # the inner shell expands them
  local own_names=(unshare --uts --mount --propagation private --
    bash -c 'hostname "$1" && mount --bind "$2" /etc/hosts && shift 2 && exec "$@"' own_names "$node" "$dir/hosts")
  "${own_names[@]}" slurmctld -D </dev/null >>"$dir/log/slurmctld.out" 2>&1 &
  echo $! >"$dir/run/slurmctld"
  # slurmstepd from beside slurmd, not from where an installed one would be.
  "${own_names[@]}" slurmd -D -d "$(command -v slurmstepd)" </dev/null >>"$dir/log/slurmd.out" 2>&1 &
  echo $! >"$dir/run/slurmd"
  local deadline=$((SECONDS + patience))
  until node_idle; do
    if gone "$(cat "$dir/run/slurmctld")" || gone "$(cat "$dir/run/slurmd")" || ((SECONDS >= deadline)); then
      stop_daemons
      return 1
    fi
    sleep 0.1
  done
}

# stop_pid FILE: ends the process whose pid FILE holds, and waits for it.
stop_pid() {
  [[ -f $1 ]] || return 0
  local pid
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null || true
  wait_until 30 gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
  wait_until "$patience" gone "$pid" || die "process $pid does not end"
  rm -f "$1"
}

stop_daemons() {
  stop_pid "$dir/run/slurmd"
  stop_pid "$dir/run/slurmctld"
  # A job step outlives slurmd; it carries this cluster's configuration.
  local steps
  mapfile -t steps < <(job_pids)
  if ((${#steps[@]} > 0)); then
    kill "${steps[@]}" 2>/dev/null || true
    wait_until 30 all_gone "${steps[@]}" || kill -KILL "${steps[@]}" 2>/dev/null || true
    wait_until "$patience" all_gone "${steps[@]}" || die "job steps ${steps[*]} do not end"
  fi
}

queue_empty() {
  local queue
  queue=$(squeue -h -o %A 2>/dev/null) || return 0
  [[ -z $queue ]]
}

start() {
  for program in munged slurmctld slurmd slurmstepd sinfo; do
    command -v "$program" >/dev/null || die "no $program: install Debian's munge, slurmctld, slurmd and slurm-client"
  done
  [[ $(id -u) == 0 ]] || die "slurmd runs jobs as their users, so it needs root"
  mkdir -p "$dir/run" "$dir/log"
  start_munged
  # A port is chosen free, but may be taken before the daemon binds it.
  local attempt
  for attempt in 1 2 3 4 5; do
    write_conf "$@"
    start_daemons && return 0
    echo "$me: the cluster did not come up (attempt $attempt):" >&2
    tail -n 3 "$dir/log/slurmctld.log" "$dir/log/slurmd.log" >&2 2>/dev/null || true
  done
  stop
  die "the cluster did not come up; its logs are in $dir/log"
}

stop() {
  if [[ -f $dir/run/slurmctld ]] && ! gone "$(cat "$dir/run/slurmctld")"; then
    local jobs
    jobs=$(squeue -h -o %A 2>/dev/null | sort -u) || true
    if [[ -n $jobs ]]; then
      # shellcheck disable=SC2086
      scancel $jobs 2>/dev/null || true
      wait_until "$patience" queue_empty || echo "$me: jobs still queued: $jobs" >&2
    fi
  fi
  stop_daemons
  stop_pid "$dir/run/munged"
}

(($# >= 2)) || die "usage: $me start|stop DIR [SLURM.CONF LINE]..."
command=$1
dir=$(realpath "$2")
shift 2
conf=$dir/slurm.conf
export SLURM_CONF=$conf
case $command in
  start) start "$@" ;;
  stop) stop ;;
  *) die "start or stop, not '$command'" ;;
esac
