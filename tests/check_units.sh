#!/bin/bash
# Checks systemd user units with systemd's own reader: every unit must
# load without a complaint (systemd-analyze only warns about unknown keys
# and settings, so any output at all fails the check).
#   check_units.sh FOLDER UNIT...
set -u
folder=$1
shift
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
status=0
for unit in "$@"; do
  # The user manager's view; it needs a runtime folder of its own.
  out=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user verify "$folder/$unit" 2>&1)
  rc=$?
  if [ $rc -ne 0 ] || [ -n "$out" ]; then
    echo "$unit: systemd-analyze verify exit $rc" >&2
    [ -n "$out" ] && echo "$out" >&2
    status=1
  fi
done
exit $status
