#!/usr/bin/env bash
# The installed tree: the program, the tools under their installed names,
# and a man page that names every option.
#   install_test.sh BINARY_DIR COLONY
set -uo pipefail
binary_dir=$1
colony=$(realpath "$2")
destdir=$(mktemp -d)
trap 'rm -rf "$destdir"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

DESTDIR=$destdir cmake --install "$binary_dir" --prefix /opt/colony >/dev/null || fail "cmake --install failed"
root=$destdir/opt/colony
for program in colony colony-sweep colony-plot colony-summary; do
  [[ -x $root/bin/$program ]] || fail "no $program in bin"
done
page=$root/share/man/man1/colony.1
[[ -f $page ]] || fail "no man page"
# man colony finds it where the prefix's pages are.
[[ $(MANPATH=$root/share/man man -w colony 2>&1) == "$page" ]] ||
  fail "man colony does not find $page: $(MANPATH=$root/share/man man -w colony 2>&1)"

# Under /usr/local, the tools' package goes where Debian's python3 looks.
DESTDIR=$destdir cmake --install "$binary_dir" --prefix /usr/local >/dev/null || fail "cmake --install to /usr/local failed"
found=
for site in $(/usr/bin/python3 -c 'import site; print(" ".join(site.getsitepackages()))'); do
  [[ $site == /usr/local/* && -f $destdir$site/colony_tools/__init__.py ]] && found=$site
done
[[ -n $found ]] || fail "colony_tools is in none of python3's site folders under /usr/local"
[[ -n $found ]] && { PYTHONPATH=$destdir$found /usr/bin/python3 -c "import colony_tools.run, colony_tools.stats" ||
  fail "the installed colony_tools does not import"; }

# The installed sweep runs the colony beside it.
"$root/bin/colony-sweep" --seeds 1 --ticks 100 "$destdir/results" 2>/dev/null || fail "the installed sweep failed"
[[ -f $destdir/results/runs/seed1-carriers10-loads300.csv ]] || fail "the installed sweep wrote nothing"
# The installed plot and summary find their package beside them.
run=$destdir/results/runs/seed1-carriers10-loads300.csv
"$root/bin/colony-plot" -o "$destdir/p" "$run" 2>/dev/null || fail "the installed plot does not draw"
[[ -s $destdir/p-time.png ]] || fail "the installed plot drew nothing"
"$root/bin/colony-summary" "$run" | grep -q "Median at the end" || fail "the installed summary does not sum up"

# The page renders without warnings and names every option of --help.
warnings=$(MANWIDTH=100 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "the man page has warnings: $warnings"
text=$(MANWIDTH=100 man -l "$page" 2>/dev/null | col -b)
for option in $("$colony" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" <<<"$text" || fail "the man page does not name $option"
done
# Every page's footer names the version the program says it is.
version=$("$colony" --version | head -n 1)
for name in colony colony-sweep colony-plot colony-summary; do
  head -n 1 "$root/share/man/man1/$name.1" | grep -qF "\"$version\"" ||
    fail "the $name page does not say $version: $(head -n 1 "$root/share/man/man1/$name.1")"
done
for status in 0 1 2 73 74 203 255; do
  grep -Eq "^ +$status +[A-Z]" <<<"$text" || fail "the man page does not list exit status $status"
done

# The tools' pages: installed beside it, without warnings, naming every
# option of their --help and their exit statuses.
for tool in colony-sweep colony-plot colony-summary; do
  tool_page=$root/share/man/man1/$tool.1
  [[ -f $tool_page ]] || { fail "no man page for $tool"; continue; }
  warnings=$(MANWIDTH=100 man --warnings -l "$tool_page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "the $tool page has warnings: $warnings"
  text=$(MANWIDTH=100 man -l "$tool_page" 2>/dev/null | col -b)
  for option in $("$root/bin/$tool" --help | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$text" || fail "the $tool page does not name $option"
  done
  for status in $("$root/bin/$tool" --help | sed -n 's/^Exit status: //p; /^Exit status/,$p' | grep -o '\b[0-9]\+\b' | sort -un); do
    grep -Eq "^ +$status\b" <<<"$text" || fail "the $tool page does not list exit status $status"
  done
done

((failures == 0)) && echo "install: all passed"
exit $((failures > 0))
