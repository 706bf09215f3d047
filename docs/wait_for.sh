# shellcheck shell=sh
# Sourced by the picture scripts.
# wait_for COMMAND...: waits up to a minute for it to succeed.
wait_for() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || { echo "timed out waiting for: $*" >&2; exit 1; }
    sleep 0.1
  done
}
