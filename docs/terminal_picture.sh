#!/bin/sh
# The terminal view as the README shows it: an interactive run of seed 1 at
# 100,000 ticks a second in an 80 x 24 tmux, paused past half a million
# ticks; the screen goes into README between its picture's marker and the
# closing fence.
#   docs/terminal_picture.sh BUILD README.md    (needs tmux)
set -eu
build=$(cd "$1" && pwd)
readme=$2
work=$(mktemp -d)
tmux_at() { tmux -S "$work/socket" "$@"; }
finish() {
  tmux_at kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# shellcheck source=docs/wait_for.sh
. "$(dirname -- "$0")/wait_for.sh"

tmux_at -f /dev/null new-session -d -x 80 -y 24 \
  "LANG=C.UTF-8 TERM=xterm-256color '$build/colony' --display terminal -i --seed 1 --rate 100000"
bottom_row() { tmux_at capture-pane -p | tail -n 1; }
past_half_a_million() {
  ticks=$(bottom_row | sed -n 's/^tick \([0-9,]*\) .*/\1/p' | tr -d ,)
  [ "${ticks:-0}" -ge 500000 ]
}
wait_for past_half_a_million
tmux_at send-keys Space
paused() { bottom_row | grep -q paused; }
wait_for paused
tmux_at capture-pane -p >"$work/screen"
tmux_at send-keys q

# The screen replaces the lines between the marker's fence and the next one.
awk -v screen="$work/screen" '
  skipping && /^```$/ { skipping = 0 }
  skipping { next }
  { print }
  marked && /^```$/ { while ((getline line < screen) > 0) print line; skipping = 1; marked = 0 }
  /^<!-- the terminal view: docs\/terminal_picture.sh -->$/ { marked = 1 }
' "$readme" >"$work/readme"
cat "$work/readme" >"$readme"
