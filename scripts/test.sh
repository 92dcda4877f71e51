#!/usr/bin/env bash
# Runs Tessiview's whole test suite: installs what is missing, builds the release build if needed
# and runs every test through ctest. Three more builds follow:
# - build-asan, the release build again with AddressSanitizer (and its leak checker) and
#   UndefinedBehaviorSanitizer, where every test runs again, the state fuzz test among them and
#   the editor in a real window too, and any report fails it;
# - build-tsan, the processor's stress test alone with ThreadSanitizer, failing on any report;
# - build-debug, the editor in a real window under Xvfb in a debug build, where JUCE's leak
#   detector reports.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs" --label-exclude "tsan|window"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DTESSIVIEW_SANITIZER=address,undefined -DTESSIVIEW_BUILD_BENCHMARKS=OFF
cmake --build build-asan --parallel "$jobs"
ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --label-exclude tsan

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DTESSIVIEW_SANITIZER=thread -DTESSIVIEW_BUILD_BENCHMARKS=OFF
cmake --build build-tsan --parallel "$jobs" --target processor_stress_test
ctest --test-dir build-tsan --output-on-failure --label-regex tsan

cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DTESSIVIEW_BUILD_BENCHMARKS=OFF
cmake --build build-debug --parallel "$jobs" --target Tessiview_VST3 Tessiview_LV2 editor_window_tests instances_window_tests
ctest --test-dir build-debug --output-on-failure --label-regex window
