#!/bin/bash
# Installs what is missing, builds orbvis and renders the Earth as it is
# now into earth.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target orbvis
./build/orbvis -png -size 1024,1024 > earth.png
echo "wrote earth.png (the Earth as it is now, seen from the Sun) with ./build/orbvis" >&2
