#!/bin/bash
# Installs what is missing, builds orbvis three times (plain with g++,
# with AddressSanitizer and UndefinedBehaviorSanitizer, and plain with
# clang) and runs the whole test suite on each build, then the fuzzers for
# a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure
}

echo "== plain build"
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DORBVIS_BENCH=ON -DORBVIS_SANITIZE=OFF
echo "== installation"
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix" >/dev/null
version=$(sed -n 's/^project(orbvis VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
grep -q "^\.TH ORBVIS 1 .*\"orbvis $version\"" "$prefix/share/man/man1/orbvis.1" ||
  { echo "installed manual page does not name version $version" >&2; exit 1; }
grep -q "^ExecStart=$prefix/bin/orbvis " "$prefix/lib/systemd/user/orbvis-file.service"
grep -q "^ExecStart=$prefix/bin/orbvis " "$prefix/lib/systemd/user/orbvis-root.service"
banner=$(env -u DISPLAY "$prefix/bin/orbvis" -version 2>&1)
case "$banner" in *"This is orbvis version"*) ;; *) echo "installed orbvis -version failed: $banner" >&2; exit 1 ;; esac
rm -rf "$prefix"
echo "installed program, manual page and systemd units: ok"

echo "== sanitizer build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DORBVIS_SANITIZE=ON -DBUILD_TESTING=ON -DORBVIS_BENCH=OFF

echo "== clang build"
run_suite build-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DORBVIS_BENCH=OFF -DORBVIS_SANITIZE=OFF

if [ -x tests/fuzz/run.sh ]; then
  echo "== fuzzing"
  bash tests/fuzz/run.sh
fi
