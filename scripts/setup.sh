#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds Tessiview: installs what is missing, configures and
# builds the release build, installs Tessiview.vst3 into ~/.vst3 and Tessiview.lv2 into ~/.lv2,
# where hosts look for them, and renders the demo pictures with tessiview-render (scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"
cmake --install build --prefix "$HOME" --component plugin

echo "Installed $HOME/.vst3/Tessiview.vst3"
echo "Installed $HOME/.lv2/Tessiview.lv2"
echo "Standalone app: build/processor/Tessiview_artefacts/Release/Standalone/Tessiview"

scripts/demo.sh build
