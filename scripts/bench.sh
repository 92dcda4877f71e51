#!/usr/bin/env bash
# Builds the release build and runs every benchmark program (the *_bench executables under
# build/bench), one after another. Arguments are passed on to each, e.g.
# scripts/bench.sh --benchmark_filter=tick
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSIVIEW_BUILD_BENCHMARKS=ON
cmake --build build --parallel "$(nproc)"

find build/bench -type f -executable -name '*_bench' | sort | while read -r program; do
    echo "== $program"
    "$program" "$@"
done
