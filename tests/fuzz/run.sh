#!/bin/bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a bounded time from a
# scratch copy of its seed corpus (the committed corpus is never written).
# Any crash, leak, undefined behaviour, hang or failed check fails the run;
# the input that caused it is kept in <build>/fuzz-artifacts.
#
# Environment: ORBVIS_FUZZ_SECONDS (default 20) per target,
# ORBVIS_FUZZ_BUILD (default build-fuzz), ORBVIS_JOBS (default nproc),
# ORBVIS_FUZZ_TARGETS (default: every target with a seed corpus).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${ORBVIS_FUZZ_BUILD:-build-fuzz}
seconds=${ORBVIS_FUZZ_SECONDS:-20}
jobs=${ORBVIS_JOBS:-$(nproc)}
fuzz_dir=tests/fuzz

# The fuzz configuration of CMakePresets.json, in the folder asked for.
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$jobs" --target orbvis_fuzzers

# The word lists that help each target reach past its first checks.
dict_for() {
  case $1 in
    fuzz_cmdline) echo "$fuzz_dir/dict/cmdline.dict" ;;
    fuzz_image) echo "$fuzz_dir/dict/image.dict" ;;
    fuzz_marker_*) echo "$fuzz_dir/dict/marker.dict" ;;
    fuzz_satfile) echo "$fuzz_dir/dict/satfile.dict" ;;
    fuzz_specifier_* | fuzz_tokenize) echo "$fuzz_dir/dict/specifier.dict" ;;
  esac
}

if [ -n "${ORBVIS_FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$ORBVIS_FUZZ_TARGETS"
else
  targets=()
  for dir in "$fuzz_dir"/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
artifacts=$(cd "$artifacts" && pwd)

# Leaks, every sanitizer report and any exit of the target are findings.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for target in "${targets[@]}"; do
  binary="$build/tests/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "$target: no such fuzz target" >&2
    failed+=("$target")
    continue
  fi
  corpus="$work/$target"
  mkdir -p "$corpus"
  cp "$fuzz_dir/corpus/$target/"* "$corpus/"
  dict=$(dict_for "$target")
  log="$work/$target.log"
  # The program's own messages on stdout and stderr are closed off
  # (-close_fd_mask=3); libFuzzer and the sanitizers keep their reports.
  if "$binary" "$corpus" ${dict:+-dict="$dict"} -max_total_time="$seconds" \
      -max_len=4096 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -detect_leaks=1 \
      -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
    echo "$target: $(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)"
  else
    echo "== $target: FINDING" >&2
    tail -n 60 "$log" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]} (inputs in $artifacts)" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, no findings"
