#!/usr/bin/env bash
# tools/plot, run for real on a tiny grid that colony-sweep runs (the sweep's
# own cases are in tests/tools/).
#   tools_test.sh SOURCE_DIR COLONY
set -uo pipefail
source_dir=$1
colony=$(realpath "$2")
sweep=$source_dir/tools/colony-sweep
plot=$source_dir/tools/plot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# GNU parallel's files and the runs' scratch folders stay in ours.
export HOME=$work/home TMPDIR=$work/tmp
mkdir "$HOME" "$TMPDIR"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_status STATUS COMMAND...: runs it, its stderr in $work/err.
expect_status() {
  local want=$1
  shift
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  ((got == want)) || fail "$* ended with $got, not $want: $(cat "$work/err")"
}

# A one-line message on stderr holding $1.
expect_one_line() {
  [[ $(wc -l <"$work/err") == 1 ]] || fail "not one line on stderr: $(cat "$work/err")"
  grep -q -- "$1" "$work/err" || fail "stderr does not name '$1': $(cat "$work/err")"
}

# The grid the plots draw.
grid=(--seeds 1-3 --carriers 1,3 --ticks 2500 --stats-every 1000 --colony "$colony")
expect_status 0 "$sweep" "${grid[@]}" "$work/results"
merged=$work/results/sweep.csv
mkdir "$work/bin"
for tool in bash dirname basename seq mkdir rm cat; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done

# The plots from the grown sweep: PNG and SVG of both.
expect_status 2 "$plot" -o "$work/plots/p" "$merged"
expect_one_line "no folder"
mkdir -p "$work/plots"
expect_status 0 "$plot" -o "$work/plots/p" "$merged"
for name in time merging shares; do
  [[ $(head -c 8 "$work/plots/p-$name.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "p-$name.png is no PNG"
  grep -q "<svg" "$work/plots/p-$name.svg" || fail "p-$name.svg is no SVG"
done
# One run's own file plots too, next to it by default.
cp "$work/results/runs/seed1-carriers3-loads300.csv" "$work/one.csv"
expect_status 0 "$plot" "$work/one.csv"
[[ -f $work/one-time.png && -f $work/one-merging.svg && -f $work/one-shares.png ]] ||
  fail "the plots of one file are not beside it"
# gnuplot's warnings (a single run has one carriers count) are not passed on.
expect_one_line "wrote"
# A file too long for a pipe's buffer plots too (a sorted list cut short by
# head broke sort's pipe, and the plot failed).
expect_status 0 "$colony" --display none --seed 1 --ticks 20000 --delay 0 --stats-every 2 --stats "$work/long.csv"
expect_status 0 "$plot" -o "$work/plots/long" "$work/long.csv"
# Titles in words, numbers grouped: the runs never got to 5 heaps in 2,500
# ticks.
grep -q "never got there within 2,500 ticks" "$work/plots/p-merging.svg" ||
  fail "the merging title does not say how many runs never got there, in grouped numbers"
# Against carrier steps (carriers x ticks).
expect_status 0 "$plot" --x carrier-steps -o "$work/plots/steps" "$merged"
grep -q "carrier steps" "$work/plots/steps-time.svg" || fail "--x carrier-steps does not label its axis"
grep -q "7,500 carrier steps" "$work/plots/steps-merging.svg" ||
  fail "--x carrier-steps does not count 3 carriers x 2,500 ticks"
# Files with the rules and held columns, one rules or both; zero heaps shown.
# (colony's own rules and held columns are cut off first.)
{
  echo "$(head -n 1 "$merged" | tr -d '\r' | cut -d, -f1-12),rules,held"
  tail -n +2 "$merged" | tr -d '\r' | cut -d, -f1-12 | awk -F, -v OFS=, '{ print $0, "faithful", $7 }'
  tail -n +2 "$merged" | tr -d '\r' | cut -d, -f1-12 |
    awk -F, -v OFS=, '$4 >= 2000 { $8 = 0 } { print $0, "conserving", $7 }'
} | sed 's/$/\r/' >"$work/both.csv"
expect_status 0 "$plot" -o "$work/plots/both" "$work/both.csv"
expect_one_line "wrote"
grep -q "3 carriers, conserving" "$work/plots/both-time.svg" || fail "the rules are not told apart in the titles"
grep -q "stroke-dasharray" "$work/plots/both-time.svg" || fail "the conserving runs have no line style of their own"
grep -q ">0<" "$work/plots/both-time.svg" || fail "zero heaps have no line marked 0"
head -n "$(grep -c . "$merged" | awk '{ print int($1 / 2) }')" "$work/both.csv" >"$work/faithful.csv"
expect_status 0 "$plot" -o "$work/plots/faithful" "$work/faithful.csv"
grep -q "conserving" "$work/plots/faithful-time.svg" && fail "a file of one rules names them"

printf 'not,a,stats,file\n1,2,3,4\n' >"$work/other.csv"
while read -r what args; do
  # shellcheck disable=SC2086
  expect_status 2 "$plot" $args
  expect_one_line "$what"
done <<CASES
STATS
--frobnicate --frobnicate $work/one.csv
--heaps --heaps x $work/one.csv
--x --x work $work/one.csv
cannot no-such-file-here.csv
one $work/one.csv $work/one.csv
CASES
expect_status 1 "$plot" "$work/other.csv"
expect_one_line "not a colony stats file"
ln -s "$(command -v head)" "$work/bin/head"
ln -s "$(command -v tr)" "$work/bin/tr"
expect_status 69 env PATH="$work/bin" "$plot" "$work/one.csv"
expect_one_line "Debian package 'gnuplot-nox'"

# --- Hostile names and data reach gnuplot only as data. ---
mkdir "$work/hostile"
cd "$work/hostile" || exit 1
cp "$work/one.csv" 'x`touch PWNED`.csv'
expect_status 0 "$plot" 'x`touch PWNED`.csv'
[[ -f 'x`touch PWNED`-time.png' ]] || fail "no plot named after a file with backticks"
folder='a"; system("touch PWNED"); x="'
mkdir "$folder"
expect_status 0 "$plot" -o "$folder/p" "$work/one.csv"
[[ -f $folder/p-merging.svg ]] || fail "no plot in a folder with quotes"
cp "$work/one.csv" ./-dash.csv
expect_status 0 "$plot" -- -dash.csv
[[ -f ./-dash-time.png ]] || fail "a name with a leading dash after -- is not plotted"
cd "$work" || exit 1
# Malformed rows: refused, naming the line; nothing drawn.
row=1,10,300,1000,301,298,3,271,282,0,4,1.10,faithful,3
head -n 2 "$work/one.csv" >"$work/good-start.csv"
while read -r line what text; do
  { cat "$work/good-start.csv"; printf '%s\r\n' "$row" "$text"; } >"$work/bad.csv"
  expect_status 1 "$plot" -o "$work/bad" "$work/bad.csv"
  expect_one_line "line $line"
  grep -q -- "$what" "$work/err" || fail "the refusal does not say '$what': $(cat "$work/err")"
  [[ -z $(find "$work" -maxdepth 1 -name 'bad-*') ]] || fail "a refused file left pictures"
done <<'ROWS'
4 field 2 1,1';system("touch PWNED");x=',300,2000,301,298,3,271,282,0,4,1.10,faithful,1
4 fields 1,10,300,2000,301,298,3,271,282,0,4
4 fields 1,10,300,2000,301,298,3,271,282,0,4,1.10,7
4 field 4 1,10,300,`touch PWNED`,301,298,3,271,282,0,4,1.10,faithful,1
4 mean_heap 1,10,300,2000,301,298,3,271,282,0,4,1e9,faithful,1
4 field 11 1,10,300,2000,301,298,3,271,282,0,-4,1.10,faithful,1
4 fields 1,10,300,2000,301,298,3,271,282,0,4,1.10,faithful,1,7
ROWS
printf '%s\r\n' "${header:=$(head -n 1 "$work/one.csv" | tr -d '\r')}" "$row" "${row%,*,*},conserving,x" \
  >"$work/bad.csv"
expect_status 1 "$plot" "$work/bad.csv"
expect_one_line "line 3"
[[ -z $(find "$work" -name PWNED) ]] || fail "a hostile name or row ran a command"

# A failed plot leaves the pictures that were there as they were, and no
# half-drawn ones.
mkdir "$work/keep" "$work/fake"
expect_status 0 "$plot" -o "$work/keep/p" "$work/one.csv"
cp -r "$work/keep" "$work/kept"
cat >"$work/fake/gnuplot" <<'FAKE'
#!/bin/bash
# Starts the picture it is told to draw, then fails.
sed -n 's/^set output "\(.*\)"$/\1/p' | while read -r picture; do echo half >"$picture"; done
exit 1
FAKE
chmod +x "$work/fake/gnuplot"
expect_status 1 env PATH="$work/fake:$PATH" "$plot" -o "$work/keep/p" "$work/one.csv"
diff -r "$work/kept" "$work/keep" >/dev/null || fail "a failed plot changed the pictures that were there"
[[ -z $(find "$work/keep" -name '.*' ! -name .) ]] || fail "a failed plot left its work behind"

((failures == 0)) && echo "tools: all passed"
exit $((failures > 0))
