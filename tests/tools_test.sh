#!/usr/bin/env bash
# tools/sweep and tools/plot, run for real on a tiny grid.
#   tools_test.sh SOURCE_DIR COLONY
set -uo pipefail
source_dir=$1
colony=$(realpath "$2")
sweep=$source_dir/tools/sweep
plot=$source_dir/tools/plot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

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

# A tiny grid, run for real.
grid=(--seeds 1-2 --carriers 1,3 --ticks 2500 --stats-every 1000 --colony "$colony")
expect_status 0 "$sweep" "${grid[@]}" "$work/results"
for s in 1 2; do
  for c in 1 3; do
    f=$work/results/runs/seed$s-carriers$c-loads300.csv
    [[ -f $f ]] || fail "no $f"
    # Rows at 0, 1000, 2000 and the end, 2500.
    [[ $(cut -d, -f4 "$f" | tr -d '\r' | tail -n +2 | tr '\n' ' ') == "0 1000 2000 2500 " ]] ||
      fail "$f has the wrong ticks: $(cat "$f")"
    # The same run alone writes the same file.
    "$colony" --display none --delay 0 --seed $s --carriers $c --ticks 2500 --stats "$work/alone.csv" \
      </dev/null >/dev/null
    cmp -s "$f" "$work/alone.csv" || fail "$f differs from the run alone"
  done
done
merged=$work/results/sweep.csv
[[ $(grep -c '^seed,' "$merged") == 1 ]] || fail "the merged file has not one header"
[[ $(head -n 1 "$merged") == $(head -n 1 "$work/results/runs/seed1-carriers1-loads300.csv") ]] ||
  fail "the merged file does not start with the header"
[[ $(wc -l <"$merged") == 17 ]] || fail "the merged file has $(wc -l <"$merged") lines, not 1 + 4 x 4"
[[ $(tail -n +2 "$merged" | cut -d, -f1,2 | uniq | tr '\n' ' ') == "1,1 1,3 2,1 2,3 " ]] ||
  fail "the merged rows are not in grid order"

# Started again it skips what is done, and a grown grid runs only what is new.
before=$(stat -c %Y "$work/results/runs/seed1-carriers1-loads300.csv")
expect_status 0 "$sweep" "${grid[@]}" --seeds 1-3 "$work/results"
grep -q "6 runs, 4 already done" "$work/err" || fail "the restart did not skip: $(cat "$work/err")"
[[ $(stat -c %Y "$work/results/runs/seed1-carriers1-loads300.csv") == "$before" ]] ||
  fail "a finished run was run again"
[[ $(wc -l <"$merged") == 25 ]] || fail "the grown merge has $(wc -l <"$merged") lines, not 25"

# A run that fails is reported; the others go on and are merged.
cat >"$work/flaky" <<FLAKY
#!/bin/sh
case " \$* " in *" --seed 2 "*) echo "flaky: no" >&2; exit 3 ;; esac
exec "$colony" "\$@"
FLAKY
chmod +x "$work/flaky"
expect_status 1 "$sweep" --seeds 1-2 --carriers 2 --ticks 1000 --colony "$work/flaky" "$work/flaky-results"
grep -q "flaky: no" "$work/err" || fail "the failed run's own message is not shown"
grep -q "failed (status 3" "$work/err" || fail "the failed run is not reported: $(cat "$work/err")"
grep -q "1 of 2 runs not done" "$work/err" || fail "the count of failed runs is not reported"
[[ -f $work/flaky-results/runs/seed1-carriers2-loads300.csv ]] || fail "the good run did not go on"
[[ ! -e $work/flaky-results/runs/seed2-carriers2-loads300.csv ]] || fail "a failed run looks done"
[[ $(wc -l <"$work/flaky-results/sweep.csv") == 3 ]] || fail "the good run is not merged"

# A run broken off still writes its stats, then ends with 255: it leaves no
# file that looks done.
cat >"$work/broken" <<BROKEN
#!/bin/sh
"$colony" "\$@"
exit 255
BROKEN
chmod +x "$work/broken"
expect_status 1 "$sweep" --seeds 1 --ticks 100 --colony "$work/broken" "$work/broken-results"
[[ ! -e $work/broken-results/runs/seed1-carriers10-loads300.csv ]] || fail "a broken-off run looks done"

# The machines of an --sshloginfile: ":" is this one.
echo ":" >"$work/logins"
expect_status 0 "$sweep" --seeds 4 --carriers 2 --ticks 1000 --colony "$colony" --sshloginfile "$work/logins" \
  "$work/ssh-results"
[[ -f $work/ssh-results/runs/seed4-carriers2-loads300.csv ]] || fail "no run through the login file"

# Bad arguments: one line, status 2, naming what was wrong.
while read -r what args; do
  # shellcheck disable=SC2086
  expect_status 2 "$sweep" $args
  expect_one_line "$what"
done <<CASES
--seeds --seeds x r
--seeds --seeds 5-1 r
--carriers --carriers 0 r
--carriers --carriers 10001 r
--loads --loads 50001 r
--ticks --ticks 0 r
--stats-every --stats-every -3 r
--jobs --jobs many r
--frobnicate --frobnicate r
RESULTS
also --seeds 1 a b
--sshloginfile --sshloginfile /nonexistent r
CASES

# Without GNU parallel: a clear message naming the Debian package.
mkdir "$work/bin"
for tool in bash dirname basename seq mkdir rm cat; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
expect_status 69 env PATH="$work/bin" "$sweep" "$work/no-parallel"
expect_one_line "Debian package 'parallel'"

# The plots from the grown sweep: PNG and SVG of both.
expect_status 2 "$plot" -o "$work/plots/p" "$merged"
expect_one_line "no folder"
mkdir -p "$work/plots"
expect_status 0 "$plot" -o "$work/plots/p" "$merged"
for name in time merging; do
  [[ $(head -c 8 "$work/plots/p-$name.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "p-$name.png is no PNG"
  grep -q "<svg" "$work/plots/p-$name.svg" || fail "p-$name.svg is no SVG"
done
# One run's own file plots too, next to it by default.
cp "$work/results/runs/seed1-carriers3-loads300.csv" "$work/one.csv"
expect_status 0 "$plot" "$work/one.csv"
[[ -f $work/one-time.png && -f $work/one-merging.svg ]] || fail "the plots of one file are not beside it"

printf 'not,a,stats,file\n1,2,3,4\n' >"$work/other.csv"
while read -r what args; do
  # shellcheck disable=SC2086
  expect_status 2 "$plot" $args
  expect_one_line "$what"
done <<CASES
STATS
--frobnicate --frobnicate $work/one.csv
--heaps --heaps x $work/one.csv
cannot no-such-file-here.csv
one $work/one.csv $work/one.csv
CASES
expect_status 1 "$plot" "$work/other.csv"
expect_one_line "no colony stats file"
ln -s "$(command -v head)" "$work/bin/head"
ln -s "$(command -v tr)" "$work/bin/tr"
expect_status 69 env PATH="$work/bin" "$plot" "$work/one.csv"
expect_one_line "Debian package 'gnuplot-nox'"

((failures == 0)) && echo "tools: all passed"
exit $((failures > 0))
