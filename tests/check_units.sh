#!/bin/bash
# Installs the build into a fresh prefix and checks the systemd user units
# there with systemd's own reader: every unit must name the installed
# program and load without a complaint (systemd-analyze only warns about
# unknown keys and settings, so any output at all fails the check); and
# the XDG autostart entry with desktop-file-validate, which must name the
# installed program too.
#   check_units.sh CMAKE BUILD_DIR UNIT_DIR AUTOSTART_FILE UNIT...
set -u
cmake=$1 build=$2 unit_dir=$3 autostart=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  exit 1
fi
mkdir "$work/runtime"
status=0
for unit in "$@"; do
  file=$prefix/$unit_dir/$unit
  if ! grep -q "^ExecStart=$prefix/bin/orbvis " "$file"; then
    echo "$unit: ExecStart does not name $prefix/bin/orbvis" >&2
    status=1
  fi
  # The user manager's view; it needs a runtime folder of its own.
  out=$(XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify "$file" 2>&1)
  rc=$?
  if [ $rc -ne 0 ] || [ -n "$out" ]; then
    echo "$unit: systemd-analyze verify exit $rc" >&2
    [ -n "$out" ] && echo "$out" >&2
    status=1
  fi
done
file=$prefix/$autostart
if ! grep -q "^Exec=$prefix/bin/orbvis -desktop auto " "$file"; then
  echo "$autostart: Exec does not start $prefix/bin/orbvis -desktop auto" >&2
  status=1
fi
out=$(desktop-file-validate "$file" 2>&1)
if [ $? -ne 0 ] || [ -n "$out" ]; then
  echo "$autostart: desktop-file-validate says:" >&2
  echo "$out" >&2
  status=1
fi
exit $status
