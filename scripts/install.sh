#!/usr/bin/env bash
# Installs what the build needs, builds the Release plug-in and installs it into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --target Ostravelle_VST3

bundle=build/release/Ostravelle_artefacts/Release/VST3/Ostravelle.vst3
destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Ostravelle.vst3"
cp -R "$bundle" "$destination/"
echo "Installed Ostravelle.vst3 into $destination/Ostravelle.vst3"
