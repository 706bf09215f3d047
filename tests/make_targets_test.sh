#!/usr/bin/env bash
# What each make target installs and builds, read from what make would do,
# and a build of the program alone configured without the test libraries.
#   make_targets_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# plan TARGET: what `make TARGET` would run, with nothing installed or built
# yet; the packages it would ask for are on its install lines.
plan() {
  make --no-print-directory -n -C "$source_dir" BUILD_DIR="never-built" "$1" 2>&1
}

# The packages a target would install, one a line.
packages_of() {
  plan "$1" | grep -o 'for p in [^;]*;' | sed 's/^for p in //; s/;$//' | tr ' ' '\n' | sort -u
}

expect_packages() {  # TARGET has|lacks PACKAGE...
  local target=$1 want=$2
  shift 2
  local have
  have=$(packages_of "$target")
  for package in "$@"; do
    if grep -qx -- "$package" <<<"$have"; then
      [[ $want == has ]] || fail "make $target installs $package"
    else
      [[ $want == lacks ]] || fail "make $target does not install $package"
    fi
  done
}

test_only=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool valgrind)
web_only=(emscripten nodejs npm chromium)
# Installed, these start and enable services (an sshd on port 22; Slurm's
# clients bring munge): no target installs them.
daemons=(openssh-server slurmctld slurmd munge slurm-client)

# Plain make: the program and the tools.
expect_packages all has cmake g++ libsdl2-dev parallel python3-numpy python3-pandas python3-matplotlib
expect_packages all lacks "${test_only[@]}" "${web_only[@]}"
expect_packages run has cmake g++ libsdl2-dev libncurses-dev libpng-dev
expect_packages run lacks "${test_only[@]}" "${web_only[@]}" parallel python3-matplotlib
expect_packages web has emscripten nodejs
expect_packages web lacks chromium "${test_only[@]}"
# A fresh machine running CI's `make test` gets everything it needs.
expect_packages test has cmake g++ libsdl2-dev libgtest-dev libgmock-dev xvfb xdotool man-db \
  parallel python3-numpy python3-pandas python3-matplotlib emscripten nodejs chromium
expect_packages bench has libbenchmark-dev valgrind chromium emscripten
# The fuzz targets' libFuzzer, with clang, for the sanitizers' run alone.
expect_packages test-sanitize has clang-14 libclang-rt-14-dev
expect_packages run lacks clang-14 libclang-rt-14-dev
# The README's pictures: the program, its window under a bare X server, its
# terminal in tmux and the page in the browser; the science: the tools.
expect_packages docs has libsdl2-dev netpbm emscripten chromium xvfb xdotool tmux
expect_packages science has parallel python3-numpy python3-pandas python3-matplotlib
# A smaller run of the science writes its numbers and pictures beside its
# sweep, never over the committed ones that the docs' text is written from.
for target in science:SCIENCE finite-size:FINITE; do
  name=${target%%:*} seeds=${target#*:}_SEEDS
  plan "$name" | grep -q "docs/$name/" || fail "make $name does not write docs/$name/"
  make --no-print-directory -n -C "$source_dir" BUILD_DIR="never-built" "$seeds=1-20" "$name" 2>&1 |
    grep -q "docs/$name/" && fail "make $name $seeds=1-20 writes into docs/$name/"
done
expect_packages docs lacks libgtest-dev valgrind

for target in all run web test test-sanitize bench docs install setup; do
  expect_packages "$target" lacks "${daemons[@]}"
done
# man colony, after make or make install.
expect_packages all has man-db
expect_packages install has man-db
expect_packages run lacks man-db

every_target=(all run web test test-sanitize bench docs science finite-size install setup format format-check)

# Nothing a package only recommends: chromium's bring avahi-daemon.
for target in "${every_target[@]}"; do
  while read -r line; do
    fail "make $target installs with recommends: $line"
  done < <(plan "$target" | grep -o 'apt-get [^;&|]* install [^;&|]*' | grep -v -- '--no-install-recommends')
done

# No target installs a package (or one it depends on) that enables a daemon
# or a listener on the next boot: a socket unit, or a service that keeps
# running. Housekeeping that runs and ends (man-db's and sysstat's timers,
# sysstat's boot record) is not one. The packages are those apt would install
# on a machine that has none (planned from an empty status); each is read from
# its postinst and units where it is installed here.
all_packages=$(for target in "${every_target[@]}"; do packages_of "$target"; done | sort -u)
: >"$work/empty-status"
# shellcheck disable=SC2086 # one package a word
closure=$(apt-get -s -o Dir::State::status="$work/empty-status" install --no-install-recommends $all_packages 2>&1) ||
  fail "apt cannot plan the targets' packages (apt-get update first?): $(tail -3 <<<"$closure")"
mapfile -t planned < <(awk '/^Inst / { print $2 }' <<<"$closure")
for package in "${planned[@]}"; do
  for postinst in /var/lib/dpkg/info/"$package".postinst /var/lib/dpkg/info/"$package":*.postinst; do
    [[ -f $postinst ]] || continue
    # dh_installsystemd's enable, unless guarded by "debian-installed" (a unit it does not enable).
    mapfile -t units < <(grep -o "deb-systemd-helper enable '[^']*'" "$postinst" | cut -d"'" -f2)
    for unit in "${units[@]}"; do
      ! grep -q "debian-installed '$unit'" "$postinst" || continue
      file=$(dpkg -L "$package" 2>/dev/null | grep -m 1 "/systemd/system/$unit\$")
      case $unit in
        *.socket) fail "a target installs $package, which enables $unit" ;;
        *.service) grep -qx 'Type=oneshot' "$file" 2>/dev/null || fail "a target installs $package, which enables $unit" ;;
      esac
    done
  done
done

run_plan=$(plan run)
test_plan=$(plan test)
# The suite's daemons are unpacked from their packages, which runs none of
# their maintainer scripts.
for package in "${daemons[@]}"; do
  grep -q -- "apt-get -qq download .*\b$package\b" <<<"$test_plan" || fail "make test does not unpack $package"
done
grep -q 'dpkg-deb -x' <<<"$test_plan" || fail "make test does not unpack the daemons with dpkg-deb -x"
grep -q -- '--target colony' <<<"$run_plan" || fail "make run does not build the colony target alone"
grep -q 'BUILD_TESTING=OFF' <<<"$run_plan" || fail "make run configures the tests too"
grep -q 'BUILD_TESTING=ON' <<<"$test_plan" || fail "make test does not configure the tests"

# Plain make run off a terminal and without a display, of the program built
# here: its one line on standard error says why, and nothing repeats it.
run_out=$(env -u DISPLAY -u WAYLAND_DISPLAY make --no-print-directory -C "$source_dir" -o build-program \
  BUILD_DIR="$(realpath --relative-to="$source_dir" "$build_dir")" run </dev/null 2>"$work/run.err")
run_status=$?
((run_status != 0)) || fail "make run without a display or a terminal succeeded"
[[ -z $run_out ]] || fail "make run without a display or a terminal wrote '$run_out'"
[[ $(grep -c '^colony: no surface could be opened: ' "$work/run.err") == 1 ]] ||
  fail "make run did not say once why no surface opened: $(cat "$work/run.err")"
! grep -q 'Graphics not initialized' "$work/run.err" || fail "make run said it twice: $(cat "$work/run.err")"

# Configured as make run configures it, the tree needs no GoogleTest and has
# no test or bench among its targets.
cmake -S "$source_dir" -B "$work/build" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 ||
  fail "configuring without the tests failed: $(tail -5 "$work/configure.log")"
targets=$(cmake --build "$work/build" --target help 2>/dev/null)
grep -q '\.\.\. colony$' <<<"$targets" || fail "no colony target without the tests"
for target in unit_tests e2e_tests step_bench terminal_bytes; do
  grep -q "\.\.\. $target\$" <<<"$targets" && fail "$target is built without the tests"
done

((failures == 0)) && echo "make targets: all passed"
((failures == 0))
