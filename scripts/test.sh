#!/usr/bin/env bash
# Runs Tessiview's whole test suite: installs what is missing, builds the release build if needed
# and runs every test through ctest; then builds the processor's stress test alone with
# ThreadSanitizer (build-tsan) and runs it, failing on any report.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs" --label-exclude tsan

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DTESSIVIEW_SANITIZER=thread -DTESSIVIEW_BUILD_BENCHMARKS=OFF
cmake --build build-tsan --parallel "$jobs" --target processor_stress_test
ctest --test-dir build-tsan --output-on-failure --label-regex tsan
