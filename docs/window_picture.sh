#!/bin/sh
# The window in full screen, as a person sees it under a bare X server: an
# interactive run of seed 1, flat out past three million ticks, paused, then
# F11, with its figures along the bottom.
#   docs/window_picture.sh BUILD OUTPUT.png    (needs Xvfb, xdotool, x11-utils, x11-apps, netpbm)
set -eu
build=$1
output=$2
work=$(mktemp -d)
xvfb_pid=
colony_pid=
finish() {
  [ -z "$colony_pid" ] || kill "$colony_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# shellcheck source=docs/wait_for.sh
. "$(dirname -- "$0")/wait_for.sh"

Xvfb -displayfd 3 -screen 0 960x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
wait_for test -s "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY
"$build/colony" --display window -i --seed 1 --delay 0 >/dev/null &
colony_pid=$!
window_named() { window=$(xdotool search --name "colony" 2>/dev/null | head -n 1) && [ -n "$window" ]; }
wait_for window_named
past_three_million() {
  ticks=$(xdotool getwindowname "$window" | sed -n 's/.*tick \([0-9,]*\) .*/\1/p' | tr -d ,)
  [ "${ticks:-0}" -ge 3000000 ]
}
wait_for past_three_million
xdotool key --window "$window" space
title_says() { xdotool getwindowname "$window" | grep -q "$1"; }
wait_for title_says paused
xdotool key --window "$window" F11
full_screen() { xwininfo -id "$window" | grep -q 'Width: 960'; }
wait_for full_screen
# The picture at the new size comes with the window's next refresh.
sleep 0.5
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$output"
xdotool key --window "$window" q
wait "$colony_pid"
colony_pid=
