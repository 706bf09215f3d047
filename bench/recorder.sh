#!/usr/bin/env bash
# The recording and the window against the program as an earlier commit built
# it, taken in turns so that a busy spell slows both alike: the fastest run
# shows the cost best, the median how much it varies.
#   bench/recorder.sh [BUILD_DIR] [BEFORE]
# BEFORE is a commit, by default the last one that recorded through giflib
# and started OpenGL before looking for a GPU; it is built in a temporary
# folder from `git archive`.
set -euo pipefail
build=${1:-build}
before_commit=${2:-6fbc959}
after="$build/colony"
rounds=${ROUNDS:-5}
work=$(mktemp -d)
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

mkdir "$work/source"
git archive "$before_commit" | tar -x -C "$work/source"
cmake -S "$work/source" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" -j "${JOBS:-6}" --target colony >/dev/null
before="$work/build/colony"

# summary UNIT: "NAME VALUE KIB" lines in, each name's fastest and median
# value and largest resident set out. A name ending in -cpu is user CPU time
# (all threads), the others wall time.
summary() {
  sort -k1,1 -k2n | awk -v n="$rounds" -v unit="$1" '
    { t[$1, ++c[$1]] = $2; if ($3 > m[$1]) m[$1] = $3 }
    END {
      for (k in c) printf "%-16s fastest %.2f %s, median %.2f %s, at most %d KiB resident (%d runs)\n",
        k, t[k, 1], unit, t[k, int((n + 1) / 2)], unit, m[k], n
    }' | sort
}

echo "== A recording: seed 3, 100,000 ticks, no delay, invisible surface, a frame every 100 ticks"
plain=(--display none --seed 3 --delay 0 --ticks 100000 --record-every 100)
for scale in 1 4 8; do
  for _ in $(seq "$rounds"); do
    for which in before after; do
      /usr/bin/time -f "$which-x$scale %e %M"$'\n'"$which-x$scale-cpu %U %M" "${!which}" \
        "${plain[@]}" --record "$work/$which.gif" --record-scale "$scale" 2>&1 >/dev/null
    done
  done | summary s
  cmp -s "$work/before.gif" "$work/after.gif" && same="the same bytes" || same="different bytes"
  echo "x$scale files: before $(stat -c %s "$work/before.gif"), after $(stat -c %s "$work/after.gif") bytes, $same"
done

echo "== Window under Xvfb: start-up, one tick and close, by renderer"
exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -u "$ready" number
export DISPLAY=":$number"
for _ in $(seq "$rounds"); do
  /usr/bin/time -f "before %e %M" "$before" --display window --ticks 1 2>&1 >/dev/null
  /usr/bin/time -f "after %e %M" "$after" --display window --ticks 1 2>&1 >/dev/null
  for driver in opengl software; do
    SDL_RENDER_DRIVER=$driver /usr/bin/time -f "after-$driver %e %M" "$after" --display window --ticks 1 \
      2>&1 >/dev/null
  done
done | summary s
