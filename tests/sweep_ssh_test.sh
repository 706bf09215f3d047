#!/usr/bin/env bash
# tools/colony-sweep over ssh, for real: an sshd of our own on 127.0.0.1 (its own
# host key, port and configuration, all in a temporary folder), a login as a
# second user with a home of its own (another machine) and one as this user
# (a machine that shares the file system). Each merged CSV must equal the
# same grid run here.
#   sweep_ssh_test.sh SOURCE_DIR COLONY
set -uo pipefail
source_dir=$1
sweep=$source_dir/tools/colony-sweep
# shellcheck source=SCRIPTDIR/support/sshd.sh
source "$source_dir/tests/support/sshd.sh"
work=$(mktemp -d)
# The second user reaches its home, the keys and the program through it.
chmod 711 "$work"
other=''
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  if [[ -n $sshd_pid ]]; then
    kill "$sshd_pid" 2>/dev/null
    wait "$sshd_pid" 2>/dev/null
  fi
  [[ -z $other ]] || userdel "$other" || echo "FAIL: could not remove the user $other" >&2
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# GNU parallel's files stay in our folder.
export HOME=$work/self-home TMPDIR=$work/tmp
mkdir -m 755 "$HOME" "$TMPDIR" "$work/bin"
install -m 755 "$2" "$work/bin/colony"
colony=$work/bin/colony
self=$(id -un)

# The other machine: a user of its own, made here and removed at the end.
if (($(id -u) == 0)); then
  other=colony-sweep-$$
  mkdir -m 700 "$work/other-home"
  if useradd --home-dir "$work/other-home" --no-create-home --shell /bin/bash --password '*' "$other"; then
    chown "$other:" "$work/other-home"
    mkdir -m 700 "$work/tmp-$(id -u "$other")"
    chown "$other:" "$work/tmp-$(id -u "$other")"
  else
    other=
    fail "could not create a second user"
  fi
else
  echo "SKIP: not root, so no second user can be made: the login as another user is not tested" >&2
fi

mkdir -m 700 "$work/tmp-$(id -u)"

# Each login gets a scratch folder of its own in ours; this user also its
# home here, so that nothing is written outside.
sshd_setup "$work" <<LOGIN
[ "\$(id -u)" = "$(id -u)" ] && HOME=$HOME
TMPDIR=$work/tmp-\$(id -u)
LOGIN

start_sshd() {
  cat >"$work/sshd_config" <<SSHD
Port $1
ListenAddress 127.0.0.1
PidFile $work/sshd.pid
$(sshd_shared_config)
AllowUsers $self $other
# GNU parallel opens a login per core at once; past 10 still unauthenticated
# (slow on a loaded machine) the default drops some, a login lost.
MaxStartups 1000
SSHD
  sshd_start "$work/sshd_config" "$work/sshd.log"
}
port=
for _ in 1 2 3 4 5 6 7 8; do
  candidate=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
  if start_sshd "$candidate"; then port=$candidate; break; fi
done
[[ -n $port ]] || { echo "FAIL: sshd did not start: $(cat "$work/sshd.log")" >&2; exit 1; }

cat >"$work/ssh_config" <<SSH
Host self
  User $self
Host other
  User ${other:-nobody}
Host *
  HostName 127.0.0.1
  Port $port
$(ssh_shared_config)
SSH
echo "[127.0.0.1]:$port $(cat "$work/host_key.pub")" >"$work/known_hosts"
export PARALLEL_SSH="ssh -F $work/ssh_config"
$PARALLEL_SSH self true || fail "no login as $self: $(cat "$work/sshd.log")"

# The grid here, then over each machine; results under the shared home, where
# a sweep that works in its results folder on the node would lose them.
grid=(--seeds 1-3 --carriers "1,3" --ticks 2500 --stats-every 1000 --colony "$colony")
"$sweep" "${grid[@]}" "$HOME/here" 2>"$work/err" || fail "the sweep here failed: $(cat "$work/err")"
machines=(self)
[[ -n $other ]] && machines+=(other)
for machine in "${machines[@]}"; do
  echo "$machine" >"$work/logins-$machine"
  results=$HOME/over-$machine
  for round in first again; do
    "$sweep" "${grid[@]}" --sshloginfile "$work/logins-$machine" "$results" 2>"$work/err" ||
      fail "the $round sweep over $machine failed: $(cat "$work/err")"
    cmp -s "$HOME/here/sweep.csv" "$results/sweep.csv" ||
      fail "the $round sweep over $machine did not merge the same CSV: $(cat "$work/err")"
  done
  grep -q "6 runs, 6 already done" "$work/err" || fail "the runs over $machine were not kept: $(cat "$work/err")"
  [[ $(awk -F'\t' 'NR > 1 { print $2 }' "$results/joblog" | sort -u) == "$machine" ]] ||
    fail "the runs did not go over $machine: $(cat "$results/joblog")"
done
for scratch in "$work"/tmp-*; do
  [[ -z $(ls -A "$scratch") ]] || fail "a node kept $(ls -A "$scratch")"
done

((failures == 0)) && echo "sweep over ssh: all passed"
exit $((failures > 0))
