# shellcheck shell=bash
# Waiting for what a script cannot be told of (a daemon up, a process ended),
# the shell's one poll-until-deadline loop. Sourced:
#   wait_until SECONDS COMMAND...  polls COMMAND until it holds; fails once
#                                  SECONDS have passed without
#   gone PID                       the process has ended (a zombie has ended
#                                  too: its parent may not be ours to reap it)

wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

gone() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ $state == Z ]]
}
