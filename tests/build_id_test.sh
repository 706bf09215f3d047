#!/usr/bin/env bash
# The source commit the build writes into the program: the tree's from git,
# "unknown" without git history, a given one only when it is a word that a
# stats file's column can hold.
#   build_id_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
write() { # SOURCE [COMMIT]: the commit written, or nothing when refused
  cmake -DSOURCE="$1" -DOUTPUT="$scratch/id.cpp" -DVERSION=9.8.7 ${2+-DCOMMIT="$2"} \
    -P "$source_dir/cmake/build_id.cmake" >/dev/null 2>&1 || return 1
  sed -n 's/^const char kSourceCommit\[\] = "\(.*\)";$/\1/p' "$scratch/id.cpp"
}

expected=$(GIT_OPTIONAL_LOCKS=0 git -C "$source_dir" describe --always --dirty --abbrev=12 --exclude='*')
[[ $(write "$source_dir") == "$expected" ]] || fail "the tree's commit is not $expected"
grep -qx 'const char kVersion\[\] = "9.8.7";' "$scratch/id.cpp" || fail "no version written"
mkdir "$scratch/plain"
[[ $(write "$scratch/plain") == unknown ]] || fail "a tree without git is not unknown"
[[ $(write "$scratch/plain" v1.0-tarball) == v1.0-tarball ]] || fail "a given commit is not written"
for bad in 'a,b' 'a b' 'a"b'; do
  write "$scratch/plain" "$bad" >/dev/null && fail "the commit '$bad' was taken"
done
exit $((failures > 0))
