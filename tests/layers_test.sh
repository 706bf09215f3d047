#!/bin/bash
# Every include arrow runs down or sideways, none back up: the rule that
# docs/layout.md states, checked with one grep a level. Includes in angle
# brackets count as much as quoted ones.
set -u
src="$1/src"
failed=0

# Prints the includes of folder $1 that name any of the folders after it.
forbid() {
  local folder=$1
  shift
  local names
  names=$(IFS='|'; echo "$*")
  if grep -rnE "#include [\"<]platform/($names)[/.]" "$src/platform/$folder"; then
    echo "FAIL: src/platform/$folder includes a higher layer" >&2
    failed=1
  fi
}

forbid runtime surface files watchers views tick web setup
forbid surface files watchers views tick web setup
forbid files watchers views tick web setup
forbid watchers tick web setup
forbid views tick web setup
forbid web tick setup
forbid tick setup

if grep -rnE '#include ["<]platform/' "$src/colony" |
  grep -vE '"platform/(console\.h|graph\.h|surface/colors\.h)"'; then
  echo "FAIL: src/colony includes more of the platform than console.h, graph.h and surface/colors.h" >&2
  failed=1
fi
if grep -nE '#include ["<]platform/' "$src/platform/console.h" "$src/platform/graph.h" \
  "$src/platform/surface/colors.h"; then
  echo "FAIL: console.h, graph.h and surface/colors.h stand alone" >&2
  failed=1
fi
# The web build picks its own files from the build's lists, never by #ifdef.
if grep -rn "__EMSCRIPTEN__" "$src" | grep -vE "^$src/(platform/web|page)/"; then
  echo "FAIL: __EMSCRIPTEN__ outside src/platform/web and src/page: the build's file lists choose" >&2
  failed=1
fi
exit $failed
