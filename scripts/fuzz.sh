#!/usr/bin/env bash
# Fuzzes the processor's saved state for longer than the test suite does: random and damaged
# blobs into setStateInformation, each saved, restored into a fresh instance and compared, in the
# release build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan, built if needed).
#
#   scripts/fuzz.sh [SECONDS [SEED]]
#
# Runs for SECONDS (600 by default) from SEED (a fresh one by default, printed). A failing blob is
# printed and written to build-asan/fuzz-failures/; replay one with
#   build-asan/tests/processor/processor_state_fuzz --replay FILE
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
seed=${2:-$(date +%s%N)}

scripts/install-deps.sh

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DTESSIVIEW_SANITIZER=address,undefined -DTESSIVIEW_BUILD_BENCHMARKS=OFF
cmake --build build-asan --parallel "$(nproc)" --target processor_state_fuzz

mkdir -p build-asan/fuzz-failures
echo "Fuzzing the saved state for $seconds s from seed $seed"
build-asan/tests/processor/processor_state_fuzz --seconds "$seconds" --iterations 9223372036854775807 --seed "$seed" \
    --failures build-asan/fuzz-failures
