#!/bin/bash
# What ctest runs in front of a test program (its launcher), in one of two
# ways:
#   run_test.sh grouped PROGRAM ARGUMENT...
#     When ctest asks for the list of cases (--gtest_list_tests), the
#     instances of a value-parameterised test are listed as one,
#     "Test/*", so that ctest runs them in one process: a few milliseconds
#     of start-up once instead of once per instance. Runs are passed on.
#   run_test.sh once PROGRAM ARGUMENT...
#     Every case is listed; a case is not run again when it passed before
#     with the very same run: the program's bytes, its arguments, the shared
#     libraries it loads (path, size, time) and the GTEST_ and ORBVIS_
#     variables of the environment. The programs run this way are
#     deterministic and read nothing else (the coastline data are compiled
#     into them), so the same run passes again; a change to the data, to
#     the code they link or to the compiler makes another program and runs
#     the case anew. The stamps of passed runs live beside the program, in
#     the build tree (passed/); ORBVIS_RUN_AGAIN=1 runs every case anyway.
set -euo pipefail
mode=$1
program=$2
shift 2

listing=false
for a in "$@"; do
  [ "$a" = --gtest_list_tests ] && listing=true
done

if [ "$mode" = grouped ]; then
  if ! $listing; then
    exec "$program" "$@"
  fi
  # A suite's line ends in "." (a comment may follow); its cases are
  # indented, "Name/instance  # GetParam() = ...".
  "$program" "$@" | awk '
    /^  / {
      name = $1
      if (index(name, "/") > 0) {
        name = substr(name, 1, index(name, "/") - 1) "/*"
        if ((suite SUBSEP name) in seen) next
        seen[suite, name] = 1
      }
      print "  " name
      next
    }
    { suite = $0; print }'
  exit "${PIPESTATUS[0]}"
fi

if [ "$mode" != once ]; then
  echo "run_test.sh: no such mode: $mode" >&2
  exit 2
fi
if $listing; then
  exec "$program" "$@"
fi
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
