# shellcheck shell=bash
# Machines of a test on this one: network namespaces on a bridge of the
# test's own, with addresses on it and no route beyond it. Sourced:
#   netns_start        a bridge, under a name no other test's run has
#   netns_host NAME IP a namespace on it, NAME's address IP/24
#   netns_in NAME CMD  runs CMD in NAME's namespace
#   netns_deadline S   sends this shell SIGTERM after S seconds, so that its
#                      EXIT trap still cleans up before ctest would kill it
#   netns_stop         ends what still runs in them (by pid), then removes
#                      every namespace and the bridge; safe to call twice
# Names are short (an interface's name is at most 15 characters): seven
# characters of this shell's pid and random letters, the bridge checked free.
# shellcheck source=SCRIPTDIR/wait_until.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/wait_until.sh"
netns_id=
netns_bridge=
netns_made=()
netns_watchdog=

netns_deadline() {
  { sleep "$1" && echo "netns.sh: the test's $1 s are up" >&2 && kill -TERM $$; } &
  netns_watchdog=$!
}

netns_start() {
  local _
  for _ in 1 2 3 4 5 6 7 8; do
    netns_id=$(printf '%04x%s' $(($$ % 65536)) "$(tr -dc "[:lower:]" </dev/urandom | head -c 3)")
    netns_bridge=cb$netns_id
    ip link add "$netns_bridge" type bridge 2>/dev/null && break
    netns_bridge=
  done
  [[ -n $netns_bridge ]] || return 1
  ip link set "$netns_bridge" up
}

netns_name() {
  echo "colony-$netns_id-$1"
}

netns_host() {
  local ns veth
  ns=$(netns_name "$1")
  veth=cv$netns_id${#netns_made[@]}
  ip netns add "$ns" || return 1
  netns_made+=("$ns")
  ip link add "$veth" type veth peer name eth0 netns "$ns" || return 1
  ip link set "$veth" master "$netns_bridge" up &&
    ip -n "$ns" addr add "$2/24" dev eth0 &&
    ip -n "$ns" link set eth0 up &&
    ip -n "$ns" link set lo up
}

netns_in() {
  local ns
  ns=$(netns_name "$1")
  shift
  ip netns exec "$ns" "$@"
}

# netns_empty NS: nothing runs in the namespace NS any more.
netns_empty() {
  [[ -z $(ip netns pids "$1" 2>/dev/null) ]]
}

netns_stop() {
  local ns pids
  if [[ -n $netns_watchdog ]]; then
    # Its sleep first: then it ends by itself, without a word.
    # shellcheck disable=SC2046 # one pid a word
    kill $(cat "/proc/$netns_watchdog/task/$netns_watchdog/children" 2>/dev/null) 2>/dev/null
    kill "$netns_watchdog" 2>/dev/null
    netns_watchdog=
  fi
  for ns in "${netns_made[@]}"; do
    mapfile -t pids < <(ip netns pids "$ns" 2>/dev/null)
    if ((${#pids[@]} > 0)); then
      kill -KILL "${pids[@]}" 2>/dev/null
      wait_until 30 netns_empty "$ns"
    fi
    ip netns del "$ns" 2>/dev/null || echo "netns.sh: could not remove the namespace $ns" >&2
  done
  netns_made=()
  if [[ -n $netns_bridge ]]; then
    ip link del "$netns_bridge" 2>/dev/null || echo "netns.sh: could not remove the bridge $netns_bridge" >&2
    netns_bridge=
  fi
}
