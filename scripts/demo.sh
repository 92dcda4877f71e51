#!/usr/bin/env bash
# Shows what Tessiview draws without a host: writes the demo signal (an A major chord with A4 at
# 440 Hz, then a sweep from 55 Hz to 3520 Hz) and renders it with the built tessiview-render to
# the editor picture, during the chord, and to a spectrogram of the whole signal; then its
# long-term average spectrum as a table, drawn as the reference under the average and maximum
# traces of the editor at 6 s (the 6 s play in real time).
# Usage: scripts/demo.sh [BUILD_DIR [OUT_DIR]]   (defaults: build, BUILD_DIR/demo)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
out=${2:-$build/demo}
mkdir -p "$out"

"$build/tools/tessiview-testsignal" "$out/demo.wav"
"$build/tools/tessiview-render" "$out/demo.wav" --at 3.5 -o "$out/display.png"
"$build/tools/tessiview-render" "$out/demo.wav" --spectrogram -o "$out/spectrogram.png"
"$build/tools/tessiview-render" "$out/demo.wav" --profile -o "$out/profile.tsv"
"$build/tools/tessiview-render" "$out/demo.wav" --at 6 --average 1 --maximum --reference "$out/profile.tsv" -o "$out/traces.png"

echo "Demo signal:  $out/demo.wav"
echo "Editor view:  $out/display.png (at 3.5 s, during the chord)"
echo "Spectrogram:  $out/spectrogram.png"
echo "Profile:      $out/profile.tsv (the long-term average spectrum)"
echo "Traces:       $out/traces.png (at 6 s: 1 s average, maximum, the profile as reference)"
