#!/usr/bin/env bash
# Builds the release build if needed and runs every benchmark program in it. Arguments go to
# each program (for example --benchmark_filter=ProcessBlock).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"

for program in build/bench/*/*_bench; do
    echo "== $program"
    "$program" "$@"
done
