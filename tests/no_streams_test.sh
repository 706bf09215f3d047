#!/bin/sh
# The program writes through its own write path: neither its sources nor the
# built program use the C++ streams (tests and tools may).
#   no_streams_test.sh SOURCE_DIR PROGRAM
set -eu
source_dir=$1 program=$2
if grep -rnE '#include <(iostream|[io]?[fs]?stream|ostream|istream)>' "$source_dir/src"; then
  echo "the sources above include a stream header" >&2
  exit 1
fi
# A failing nm fails the test (set -e).
symbols=$(nm -C "$program")
if printf '%s\n' "$symbols" | grep -E 'std::(__[0-9]+::)?(basic_[io]?stream|basic_[io]?fstream|basic_ios|ios_base)'; then
  echo "the program above links the C++ streams" >&2
  exit 1
fi
