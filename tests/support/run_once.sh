#!/bin/bash
# Runs one case of a test program (the launcher that ctest puts before it)
# unless that case passed before with the very same run: the program's
# bytes, its arguments, the shared libraries it loads (path, size, time)
# and the GTEST_ and ORBVIS_ variables of the environment. The programs run
# this way are deterministic and read nothing else (the coastline data are
# compiled into them), so the same run passes again; a change to the data,
# to the code they link or to the compiler makes another program and runs
# the case anew. The stamps of passed runs live beside the program, in the
# build tree (passed/); ORBVIS_RUN_AGAIN=1 runs every case anyway.
# Usage: run_once.sh PROGRAM ARGUMENT...
set -euo pipefail
program=$1
shift
# The listing of the cases (when ctest discovers them) always runs.
for a in "$@"; do
  [ "$a" = --gtest_list_tests ] && exec "$program" "$@"
done

key=$({
  sha256sum <"$program"
  printf '%s\n' "$@"
  env | grep -E '^(GTEST|ORBVIS)_' | grep -v '^ORBVIS_RUN_AGAIN=' | sort || true
  ldd "$program" 2>/dev/null | awk '$3 ~ /^\// { print $3 }' | xargs -r stat -L -c '%n %s %Y'
} | sha256sum)
stamps=$(dirname "$program")/passed
stamp=$stamps/$(basename "$program")-${key%% *}

if [ -z "${ORBVIS_RUN_AGAIN:-}" ] && [ -e "$stamp" ]; then
  echo "passed before with the same program, arguments and libraries: not run again" \
    "(ORBVIS_RUN_AGAIN=1 runs it; stamp $stamp)"
  exit 0
fi
"$program" "$@"
mkdir -p "$stamps"
tmp=$(mktemp "$stamps/.stamp.XXXXXX")
printf '%s\n' "$@" >"$tmp"
mv "$tmp" "$stamp"
