#!/usr/bin/env bash
# Renders the plug-in's window, as a host shows it with audio running, into docs/window.png:
# builds the test tree (like the test command's Release build) and runs the picture program
# under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --tests
cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTRAVELLE_BUILD_TESTS=ON -DOSTRAVELLE_ENABLE_LTO=OFF
cmake --build build/tests --target OstravelleWindowPicture
mkdir -p docs
xvfb-run --auto-servernum --server-args="-screen 0 1600x1200x24" \
    build/tests/tests/host/OstravelleWindowPicture docs/window.png "$@"
echo "Wrote docs/window.png"
