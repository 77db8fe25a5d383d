#!/usr/bin/env bash
# Installs what the tests need, then configures, builds and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --tests

jobs=$(nproc)
build=build/tests
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DOSTRAVELLE_BUILD_TESTS=ON -DOSTRAVELLE_BUILD_BENCH=ON \
      -DOSTRAVELLE_ENABLE_LTO=OFF -DOSTRAVELLE_WARNINGS_AS_ERRORS=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
