#!/usr/bin/env bash
# tools/sweep, run for real on a tiny grid (the plot's cases are in tests/tools/).
#   tools_test.sh SOURCE_DIR COLONY
set -uo pipefail
source_dir=$1
colony=$(realpath "$2")
sweep=$source_dir/tools/sweep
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

# --- The sweep runs the grid that was asked. ---
cd "$work" || exit 1
# Repeats and overlaps run once.
expect_status 0 "$sweep" --seeds 1,1,1 --carriers 2 --ticks 1000 --colony "$colony" "$work/repeats"
grep -q "1 runs, 0 already done" "$work/err" || fail "--seeds 1,1,1 is not one run: $(cat "$work/err")"
[[ $(wc -l <"$work/repeats/sweep.csv") == 3 ]] || fail "--seeds 1,1,1 merged $(wc -l <"$work/repeats/sweep.csv") lines"
expect_status 0 "$sweep" --seeds 1-3,2-4,4 --carriers 2,2 --ticks 1000 --colony "$colony" "$work/repeats"
grep -q "4 runs, 1 already done" "$work/err" || fail "1-3,2-4,4 is not four runs: $(cat "$work/err")"
[[ $(tail -n +2 "$work/repeats/sweep.csv" | cut -d, -f1 | uniq | tr '\n' ' ') == "1 2 3 4 " ]] ||
  fail "the overlapping seeds are not merged once each, in order"

# Other --ticks or --stats-every, or a run file that is not whole: run again.
alone() { "$colony" --display none --delay 0 --seed 1 --carriers 2 "$@" --stats "$work/alone.csv" </dev/null >/dev/null; }
f=$work/repeats/runs/seed1-carriers2-loads300.csv
for change in "--ticks 1500" "--ticks 1500 --stats-every 500" "--ticks 1000"; do
  # shellcheck disable=SC2086
  expect_status 0 "$sweep" --seeds 1 --carriers 2 $change --colony "$colony" "$work/repeats"
  # shellcheck disable=SC2086
  alone $change
  cmp -s "$f" "$work/alone.csv" || fail "after '$change' the run file is not the run asked for"
done
good=$(cat "$f")
for damage in truncate empty other half-line; do
  case $damage in
    truncate) head -n 1 <<<"$good" >"$f" ;;
    empty) : >"$f" ;;
    other) printf 'not,a,stats,file\r\n' >"$f" ;;
    half-line) printf '%s' "${good%?}" >"$f" ;;
  esac
  expect_status 0 "$sweep" --seeds 1 --carriers 2 --ticks 1000 --colony "$colony" "$work/repeats"
  grep -q "1 runs, 0 already done" "$work/err" || fail "a $damage run file counts as done"
  alone --ticks 1000
  cmp -s "$f" "$work/alone.csv" || fail "a $damage run file is not run again"
done

# A bad list is refused before anything runs; a grid too large is refused
# with its count; a leading dash after --.
while read -r what args; do
  # shellcheck disable=SC2086
  expect_status 2 "$sweep" --colony "$colony" $args "$work/refused"
  expect_one_line "$what"
  [[ ! -e $work/refused ]] || fail "'$args' was refused after something ran"
done <<'CASES'
'a-5' --seeds a-5,7
'-5' --seeds -5
'1-' --seeds 1-
empty --seeds 1,,2
4,294,967,296 --seeds 0-4294967295
'1-2-3' --carriers 1-2-3
CASES
expect_status 0 "$sweep" --seeds 2 --carriers 2 --ticks 1000 --colony "$colony" -- -dash
cd "$work" || exit 1
expect_status 0 "$sweep" --seeds 2 --carriers 2 --ticks 1000 --colony "$colony" -- -dash
grep -q "1 runs, 1 already done" "$work/err" || fail "a RESULTS with a leading dash: $(cat "$work/err")"
[[ -f $work/-dash/sweep.csv ]] || fail "no sweep into a folder with a leading dash"

# --rules: one more dimension of the grid, named in the run files. A colony
# that writes the rules and held columns, as colony does from --rules on.
cat >"$work/ruled" <<RULED
#!/bin/bash
args=() rules=faithful stats=
while ((\$# > 0)); do
  case \$1 in
    --rules) rules=\$2; shift 2 ;;
    --stats) stats=\$2; args+=(--stats "\$stats.inner"); shift 2 ;;
    *) args+=("\$1"); shift ;;
  esac
done
"$colony" "\${args[@]}" || exit
cut -d, -f1-12 "\$stats.inner" | awk -v rules="\$rules" '{ sub(/\r\$/, "") } NR == 1 { print \$0 ",rules,held\r"; next }
  { split(\$0, f, ","); print \$0 "," rules "," f[7] "\r" }' >"\$stats" && rm "\$stats.inner"
RULED
chmod +x "$work/ruled"
ruled=$work/ruled-results
expect_status 0 "$sweep" --seeds 1 --carriers 2 --rules conserving,faithful,conserving --ticks 1000 \
  --colony "$work/ruled" "$ruled"
grep -q "2 runs, 0 already done" "$work/err" || fail "--rules conserving,faithful,conserving is not two runs"
for rules in conserving faithful; do
  [[ -f $ruled/runs/seed1-carriers2-loads300-rules$rules.csv ]] || fail "no run file named for the $rules rules"
done
[[ $(tail -n +2 "$ruled/sweep.csv" | cut -d, -f13 | uniq | tr '\n' ' ') == "conserving faithful " ]] ||
  fail "the merged rules are not in the order given: $(cut -d, -f13 "$ruled/sweep.csv")"
sed -i 's/,conserving,/,faithful,/' "$ruled/runs/seed1-carriers2-loads300-rulesconserving.csv"
expect_status 0 "$sweep" --seeds 1 --carriers 2 --rules conserving,faithful --ticks 1000 --colony "$work/ruled" "$ruled"
grep -q "2 runs, 1 already done" "$work/err" || fail "a run file of other rules counts as done: $(cat "$work/err")"
grep -q ",conserving," "$ruled/runs/seed1-carriers2-loads300-rulesconserving.csv" ||
  fail "the run of other rules was not run again"
# Without --rules the names stay as they were; a file of an older colony
# (no rules column) is run again rather than merged with newer ones.
expect_status 0 "$sweep" --seeds 1 --carriers 2 --ticks 1000 --colony "$colony" "$ruled"
expect_status 0 "$sweep" --seeds 1-2 --carriers 2 --ticks 1000 --colony "$work/ruled" "$ruled"

[[ $(tail -n +2 "$ruled/sweep.csv" | awk -F, '{ print NF }' | sort -u) == 14 ]] ||
  fail "the merged file mixes rows with and without the rules"
[[ $(grep -c '^seed,' "$ruled/sweep.csv") == 1 ]] || fail "the merged file has not one header"
expect_status 2 "$sweep" --rules wild "$work/refused"
expect_one_line "--rules takes faithful, conserving or both, not 'wild'"
# And for real, once colony takes --rules.
if "$colony" --help | grep -q -- --rules; then
  expect_status 0 "$sweep" --seeds 1-2 --carriers 2 --rules faithful,conserving --ticks 1000 --colony "$colony" \
    "$work/rules-for-real"
  for seed in 1 2; do
    for rules in faithful conserving; do
      f=$work/rules-for-real/runs/seed$seed-carriers2-loads300-rules$rules.csv
      "$colony" --display none --delay 0 --seed $seed --carriers 2 --ticks 1000 --rules $rules --stats "$work/alone.csv" \
        </dev/null >/dev/null
      cmp -s "$f" "$work/alone.csv" || fail "$f differs from the run alone"
    done
  done
fi

# No run of the grid done: no merged file from an older grid.
cat >"$work/failing" <<'FAILING'
#!/bin/sh
exit 3
FAILING
chmod +x "$work/failing"
expect_status 1 "$sweep" --seeds 7 --carriers 2 --ticks 1000 --colony "$work/failing" "$work/repeats"
[[ ! -e $work/repeats/sweep.csv ]] || fail "a grid with no run done left an older grid's sweep.csv"
grep -q "no .*sweep.csv" "$work/err" || fail "no word that nothing was merged: $(cat "$work/err")"

# A relative login file, read after the sweep changes folder.
cd "$work" || exit 1
echo ":" >logins-here
expect_status 0 "$sweep" --seeds 5 --carriers 2 --ticks 1000 --colony "$colony" --sshloginfile logins-here \
  relative-results
[[ -f $work/relative-results/runs/seed5-carriers2-loads300.csv ]] || fail "a relative login file: $(cat "$work/err")"

# A colony that waits for the test: "started" gets one line a run; each run
# but seed 1 with 1 carrier then waits until the file "go" exists.
cat >"$work/waiting" <<WAITING
#!/bin/bash
echo "\$*" >>"$work/started"
case " \$* " in *" --seed 1 --carriers 1 "*) ;; *) while [ ! -e "$work/go" ]; do sleep 0.05; done ;; esac
exec "$colony" "\$@"
WAITING
chmod +x "$work/waiting"
# wait_for FILE TEXT: until FILE holds TEXT (two minutes at most).
wait_for() {
  local i
  for ((i = 0; i < 1200; i++)); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "'$2' never appeared in $1: $(cat "$1" 2>/dev/null)"
  return 1
}

# Two sweeps into one folder: the second waits, neither reports done runs as
# failed.
rm -f "$work/started" "$work/go"
"$sweep" --seeds 1-2 --carriers 2 --ticks 1000 -j 2 --colony "$work/waiting" "$work/twice" 2>"$work/first.err" &
first=$!
wait_for "$work/started" "--seed"
"$sweep" --seeds 1-2 --carriers 2 --ticks 1000 -j 2 --colony "$work/waiting" "$work/twice" 2>"$work/second.err" &
second=$!
wait_for "$work/second.err" "waiting for the other sweep"
touch "$work/go"
wait "$first" || fail "the first of two sweeps failed: $(cat "$work/first.err")"
wait "$second" || fail "the second of two sweeps failed: $(cat "$work/second.err")"
grep -q "2 runs, 2 already done" "$work/second.err" || fail "the second sweep did not find the first's runs"
grep -q "failed" "$work/first.err" "$work/second.err" && fail "a sweep reported a failure"

# On a terminal the progress is told in words, then erased.
rm -f "$work/go"
script -qefc "$(printf '%q ' "$sweep" --seeds 1-2 --carriers 1 --ticks 1000 -j 2 --colony "$work/waiting" \
  "$work/words")" "$work/typescript" </dev/null >/dev/null &
words=$!
wait_for "$work/typescript" "1 of 2 runs done, 0 failed, about [0-9]* s left"
touch "$work/go"
wait "$words" || fail "the sweep on a terminal failed: $(cat "$work/typescript")"
grep -q $'\r\033\[Kcolony-sweep: 2 runs done; merged' "$work/typescript" ||
  fail "the progress is not erased before the last word: $(cat -v "$work/typescript")"
grep -q '%' "$work/typescript" && fail "GNU parallel's own bar is shown: $(cat -v "$work/typescript")"

# A large grid starts within seconds (two minutes at most here), and a sweep
# interrupted leaves no litter; its resume removes what a kill left.
# Ctrl-C reaches the whole group, as from a terminal; a TERM only the sweep.
# Job control gives the sweep a group of its own and SIGINT as a terminal
# would leave it.
rm -f "$work/go"
for signal in INT TERM; do
  rm -f "$work/started"
  set -m
  "$sweep" --seeds 1-20000 --carriers 1-10 --ticks 1000 -j 2 --colony "$work/waiting" "$work/large" \
    2>"$work/large.err" &
  large=$!
  set +m
  # Seed 1 with 1 carrier ends well, so that one file is done and kept.
  wait_for "$work/started" "--seed"
  for ((i = 0; i < 1200; i++)); do
    [[ -e $work/large/runs/seed1-carriers1-loads300.csv ]] && break
    sleep 0.1
  done
  if [[ $signal == INT ]]; then kill -INT -- -"$large"; else kill -TERM "$large"; fi
  wait "$large"
  status=$?
  want=143; [[ $signal == INT ]] && want=130
  ((status == want)) || fail "a sweep ended by SIG$signal: status $status, not $want: $(cat "$work/large.err")"
  # A run that GNU parallel was starting as the signal came may outlive it;
  # it holds the folder's lock until it has ended.
  touch "$work/go"
  flock "$work/large" true
  rm "$work/go"
  grep -q "interrupted" "$work/large.err" || fail "the interrupted sweep does not say so"
  litter=$(find "$work/large" -name '.*' -o -name '*.part')
  [[ -z $litter ]] || fail "an interrupted sweep left $litter"
  [[ -z $(ls -A "$TMPDIR") ]] || fail "an interrupted sweep left $(ls -A "$TMPDIR") in TMPDIR"
  [[ -n $(find "$work/large/runs" -name 'seed*.csv') ]] || fail "the interrupted sweep lost its done run"
done
touch "$work/large/runs/.seed1-carriers1-loads300.csv.part.Ab12Cd" "$work/large/runs/seed1-carriers1-loads300.csv.part"
mkdir "$work/large/.sweep.Xy34Zw"
expect_status 0 "$sweep" --seeds 1 --carriers 1 --ticks 1000 --colony "$colony" "$work/large"
litter=$(find "$work/large" -name '.*' -o -name '*.part')
[[ -z $litter ]] || fail "the resume did not remove what a kill left: $litter"

((failures == 0)) && echo "tools: all passed"
exit $((failures > 0))
