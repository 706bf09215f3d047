#!/usr/bin/env bash
# tools/colony-sweep over ssh to machines that fail: four hosts, each a
# network namespace of this test's own on a bridge of its own, two with a
# healthy sshd, one refusing connections, one with an sshd that nftables
# cuts off in the middle of the sweep. The grid must finish on the healthy
# two within the bound the sweep is given, and merge what the grid merges
# here.
#   sweep_ssh_faults_test.sh SOURCE_DIR COLONY
set -uo pipefail
source_dir=$1
sweep=$source_dir/tools/colony-sweep
# shellcheck source=SCRIPTDIR/support/sshd.sh
source "$source_dir/tests/support/sshd.sh"
# shellcheck source=SCRIPTDIR/support/netns.sh
source "$source_dir/tests/support/netns.sh"

if [[ $(id -u) != 0 ]]; then
  echo "network namespaces need root: skipped"
  exit 77
fi
for program in ip nft unshare; do
  command -v "$program" >/dev/null || {
    echo "FAIL: no $program: make setup-build installs iproute2 and nftables" >&2
    exit 1
  }
done

work=$(mktemp -d)
chmod 711 "$work"
sshd_pids=()
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  local pid
  for pid in "${sshd_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${sshd_pids[@]}"; do wait "$pid" 2>/dev/null; done
  netns_stop
  ((failures == 0)) || tail -n 20 "$work"/sshd.*.log >&2
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

export HOME=$work/home TMPDIR=$work/tmp
mkdir -m 755 "$HOME" "$TMPDIR" "$work/bin"
install -m 755 "$2" "$work/bin/colony"
colony=$work/bin/colony

# Before ctest's 300 s, so that the cleanup still runs.
netns_deadline 230
netns_start || { echo "FAIL: no bridge could be made" >&2; exit 1; }
hosts=(good1 good2 refusing cut)
declare -A address=([here]=10.77.0.1 [good1]=10.77.0.11 [good2]=10.77.0.12 [refusing]=10.77.0.13 [cut]=10.77.0.14)
for host in here "${hosts[@]}"; do
  netns_host "$host" "${address[$host]}" || { fail "could not make the namespace of $host"; exit 1; }
done

sshd_setup "$work" <<LOGIN
HOME=$HOME TMPDIR=$TMPDIR
LOGIN

# start_sshd HOST: an sshd on port 22 of HOST's own address, in its namespace.
start_sshd() {
  local host=$1
  cat >"$work/sshd_config.$host" <<SSHD
Port 22
ListenAddress ${address[$host]}
PidFile none
$(sshd_shared_config)
ClientAliveInterval 2
ClientAliveCountMax 2
SSHD
  sshd_start "$work/sshd_config.$host" "$work/sshd.$host.log" ip netns exec "$(netns_name "$host")" || return 1
  sshd_pids+=("$sshd_pid")
}
for host in good1 good2 cut; do
  start_sshd "$host" || { fail "sshd did not start on $host: $(cat "$work/sshd.$host.log")"; exit 1; }
done

{
  for host in "${hosts[@]}"; do
    printf 'Host %s\n  HostName %s\n' "$host" "${address[$host]}"
  done
  cat <<SSH
Host *
  User root
$(ssh_shared_config)
SSH
} >"$work/ssh_config"
for host in "${hosts[@]}"; do
  echo "${address[$host]} $(cat "$work/host_key.pub")"
done >"$work/known_hosts"
export PARALLEL_SSH="ssh -F $work/ssh_config"
netns_in here ssh -F "$work/ssh_config" good1 true || fail "no login on good1: $(cat "$work/sshd.good1.log")"
printf '2/%s\n' "${hosts[@]}" >"$work/logins"

# The grid here, for the merged file the sweep over the hosts must equal.
grid=(--seeds 1-12 --carriers 100 --ticks 10000000 --stats-every 1000000 --colony "$colony")
"$sweep" "${grid[@]}" "$work/here" 2>"$work/err" || fail "the sweep here failed: $(cat "$work/err")"

# runs_on HOST: whether a colony runs in HOST's namespace.
runs_on() {
  local pid
  for pid in $(ip netns pids "$(netns_name "$1")"); do
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == colony ]] && return 0
  done
  return 1
}
bound=4
# Its status comes in a file: bash may forget a child's status after the
# many that polling makes.
{
  netns_in here "$sweep" "${grid[@]}" --login-timeout "$bound" --sshloginfile "$work/logins" "$work/over" \
    >"$work/out" 2>"$work/err"
  echo $? >"$work/status"
} &
# shellcheck disable=SC2317 # run by wait_until
run_on_cut_or_ended() { runs_on cut || [[ -f $work/status ]]; }
wait_until 120 run_on_cut_or_ended
runs_on cut || fail "no run went to the host to be cut off"
netns_in cut nft -f - <<NFT
table inet colony_cut {
  chain in { type filter hook input priority 0; policy drop; }
  chain out { type filter hook output priority 0; policy drop; }
}
NFT
cut_at=$SECONDS
wait_until 180 test -f "$work/status"
status=$(cat "$work/status" 2>/dev/null || echo "none within the deadline")
took=$((SECONDS - cut_at))
[[ $status == 0 ]] || fail "the sweep over the hosts ended with $status: $(cat "$work/err")"
cmp -s "$work/here/sweep.csv" "$work/over/sweep.csv" ||
  fail "the sweep over the hosts did not merge the grid's file: $(cat "$work/err")"
for host in refusing cut; do
  grep -qx "colony-sweep: the login $host failed or stopped answering; its runs go to the other logins" "$work/err" ||
    fail "the loss of $host is not told: $(cat "$work/err")"
done
hosts_used=$(awk -F'\t' 'NR > 1 { print $2 }' "$work/over/joblog" | sort -u | tr '\n' ' ')
[[ $hosts_used == "good1 good2 " ]] || fail "the runs did not end on the healthy hosts: $hosts_used"
# A generous deadline: the bound is what finds the loss, the runs left take the rest.
((took <= 60)) || fail "the grid ended $took s after the cut, the bound being $bound s"

# Where no login works, the sweep fails within the bound (the host cut off
# answers no connection now), saying so.
printf '2/%s\n' refusing cut >"$work/dead-logins"
start=$SECONDS
netns_in here timeout 60 "$sweep" "${grid[@]}" --login-timeout "$bound" --sshloginfile "$work/dead-logins" \
  "$work/dead" >"$work/out" 2>"$work/err"
status=$?
((status == 1)) || fail "a sweep over dead logins ended with $status, not 1: $(cat "$work/err")"
grep -q "12 of 12 runs not done" "$work/err" || fail "a sweep over dead logins did not say so: $(cat "$work/err")"
((SECONDS - start <= 60)) || fail "a sweep over dead logins took $((SECONDS - start)) s, the bound being $bound s"

((failures == 0)) && echo "sweep over failing hosts: all passed"
exit $((failures > 0))
