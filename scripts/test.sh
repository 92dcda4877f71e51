#!/usr/bin/env bash
# Runs Tessiview's whole test suite: installs what is missing, builds the release build if needed
# and runs every test through ctest; then builds the VST3 module and the editor-window test in a
# debug build (build-debug), where JUCE's leak detector reports, and runs that test there.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs" --label-exclude window

# The editor in a real window under Xvfb, once, in the debug build: a leak report fails it.
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DTESSIVIEW_BUILD_TESTS=ON -DTESSIVIEW_BUILD_BENCHMARKS=OFF
cmake --build build-debug --parallel "$jobs" --target Tessiview_VST3 editor_window_tests
ctest --test-dir build-debug --output-on-failure --label-regex window
