#!/bin/bash
# Installs what is missing, builds orbvis three times (plain with g++,
# with AddressSanitizer and UndefinedBehaviorSanitizer, and plain with
# clang) and runs the whole test suite on each build, runs the tests that
# draw on several threads under ThreadSanitizer, then builds the fuzzers,
# runs them over their seeds and fuzzes for a bounded time. The builds are
# the configure, build and test presets of CMakePresets.json (plain,
# sanitize, thread, clang, fuzz), with every warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test
jobs=$(nproc)

# One configuration of CMakePresets.json: configure, build, run its tests.
run_suite() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
}

echo "== plain build"
run_suite plain
echo "== installation"
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix" >/dev/null
version=$(sed -n 's/^project(orbvis VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
grep -q "^\.TH ORBVIS 1 .*\"orbvis $version\"" "$prefix/share/man/man1/orbvis.1" ||
  { echo "installed manual page does not name version $version" >&2; exit 1; }
grep -q "^ExecStart=$prefix/bin/orbvis " "$prefix/lib/systemd/user/orbvis-file.service"
grep -q "^ExecStart=$prefix/bin/orbvis " "$prefix/lib/systemd/user/orbvis-root.service"
grep -q "^ExecStart=$prefix/bin/orbvis -desktop auto " "$prefix/lib/systemd/user/orbvis.service"
grep -q "^Exec=$prefix/bin/orbvis -desktop auto " "$prefix/share/orbvis/orbvis.desktop"
banner=$(env -u DISPLAY "$prefix/bin/orbvis" -version 2>&1)
case "$banner" in *"This is orbvis version"*) ;; *) echo "installed orbvis -version failed: $banner" >&2; exit 1 ;; esac
rm -rf "$prefix"
echo "installed program, manual page, systemd units and autostart entry: ok"

echo "== sanitizer build"
run_suite sanitize

echo "== thread sanitizer build (the tests on several threads)"
run_suite thread

echo "== clang build"
run_suite clang

echo "== fuzzing"
run_suite fuzz
bash tests/fuzz/run.sh
