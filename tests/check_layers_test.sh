#!/bin/bash
# The layer check on a small tree of three layers (core; scan and render
# on core), once clean and once with each fault it must find: includes
# across the layers in every spelling the compiler takes, in subfolders and
# generated headers, an unused declared layer, a cycle.
# Usage: check_layers_test.sh CMAKE CHECK_LAYERS_SCRIPT
set -euo pipefail
cmake=$1
check=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# case NAME EXPECT LAYERS [FILE=TEXT]...: a fresh tree with the clean files
# plus (or in place of) the files given, checked; EXPECT is pass or fail.
case_() {
  local name=$1 expect=$2 layers=$3
  shift 3
  local tree=$work/$name
  mkdir -p "$tree/src/core" "$tree/src/scan" "$tree/src/render" "$tree/tests/support" "$tree/gen/core"
  printf '#pragma once\n#include <vector>\n#include <png.h>\n' >"$tree/src/core/core.h"
  printf '#pragma once\n' >"$tree/gen/core/version.h"
  printf '#include "scan/scan.h"\n#include "core/core.h"\n#include "core/version.h"\n' >"$tree/src/scan/scan.cpp"
  printf '#pragma once\n#include <core/core.h>\n' >"$tree/src/scan/scan.h"
  printf '#pragma once\n#include "core/core.h"\n' >"$tree/src/render/render.h"
  printf '#pragma once\n' >"$tree/tests/support/helper.h"
  local spec
  for spec in "$@"; do
    mkdir -p "$(dirname "$tree/${spec%%=*}")"
    printf '%b' "${spec#*=}" >"$tree/${spec%%=*}"
  done
  printf '%b' "$layers" >"$tree/layers.txt"
  # The cases run side by side; a case that goes wrong leaves its report.
  (
    got=pass
    "$cmake" -DLAYERS="$tree/layers.txt" -DSOURCE_DIR="$tree" -DGENERATED_DIR="$tree/gen" \
      -P "$check" >"$tree/log" 2>&1 || got=fail
    if [ "$got" != "$expect" ]; then
      { echo "FAILED: $name: expected $expect, got $got"; cat "$tree/log"; } >"$tree/wrong"
    fi
  ) &
}

clean='core:\nscan:core\nrender:core\n'
case_ clean pass "$clean"
case_ quoted_across fail "$clean" 'src/scan/view.cpp=#include "render/render.h"\n'
case_ angle_across fail "$clean" 'src/scan/view.cpp=#include <render/render.h>\n'
case_ spaced_directive fail "$clean" 'src/scan/view.cpp=  #  include   <render/render.h>\n'
case_ relative_across fail "$clean" 'src/scan/view.cpp=#include "../render/render.h"\n'
case_ subfolder_header fail "$clean" 'src/scan/detail/edge.h=#pragma once\n#include "render/render.h"\n'
case_ missing_header_of_a_layer fail "$clean" 'src/scan/view.cpp=#include "render/gone.h"\n'
case_ own_subfolder pass "$clean" 'src/scan/detail/edge.h=#pragma once\n#include "scan/scan.h"\n#include "edge_tables.h"\n'
case_ generated_own pass "$clean" 'gen/scan/tables.h=#pragma once\n' 'src/scan/view.cpp=#include "scan/tables.h"\n'
case_ generated_across fail "$clean" 'gen/render/tables.h=#pragma once\n' 'src/scan/view.cpp=#include "render/tables.h"\n'
case_ support_in_a_test pass "$clean" 'src/scan/view_test.cpp=#include "support/helper.h"\n'
case_ support_in_the_code fail "$clean" 'src/scan/view.cpp=#include "support/helper.h"\n'
case_ unused_edge fail 'core:\nscan:core;render\nrender:core\n'
case_ unused_edge_in_the_ground fail 'core:\nscan:core\nrender:core;scan\n'
case_ cycle fail 'core:\nscan:core;render\nrender:core;scan\n' 'src/render/r.cpp=#include "scan/scan.h"\n' \
  'src/scan/view.cpp=#include "render/render.h"\n'
case_ unknown_layer fail 'core:\nscan:core;gone\nrender:core\n'

wait
failures=0
for report in "$work"/*/wrong; do
  [ -e "$report" ] || continue
  cat "$report" >&2
  failures=$((failures + 1))
done
if [ "$failures" -ne 0 ]; then
  echo "$failures cases of the layer check went wrong" >&2
  exit 1
fi
echo "layer check: every case as expected"
