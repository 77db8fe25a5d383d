#!/usr/bin/env bash
# Installs what the tests need, then configures, builds and runs the whole test suite three
# times: a Release build (with the allocation and lock counting tests and the benchmark
# program), a build under AddressSanitizer with UndefinedBehaviorSanitizer, and one under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/install-deps.sh --tests

jobs=$(nproc)

# The Release and AddressSanitizer builds compile JUCE and the test code with the same flags,
# so the second one takes those objects from the cache that the first one filled.
export CCACHE_DIR="${CCACHE_DIR:-$root/build/ccache}"
export CCACHE_BASEDIR="$root"
export CCACHE_MAXSIZE=4G
# juce_core stamps its compile time into one function, and the test code uses precompiled
# headers; neither must defeat the cache.
export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime

# Test builds send nothing off the machine: the maker's web host becomes a loopback port where
# nothing listens, so an editor's update check fails at once; the update-check tests serve their
# own feeds on loopback.
run_suite() {
    local name=$1
    shift
    echo "=== $name"
    cmake -S . -B "build/$name" -G Ninja \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
          -DOSTRAVELLE_BUILD_TESTS=ON -DOSTRAVELLE_ENABLE_LTO=OFF -DOSTRAVELLE_WARNINGS_AS_ERRORS=ON \
          -DOSTRAVELLE_WEB_HOST=http://127.0.0.1:29419 "$@"
    cmake --build "build/$name" -j "$jobs"
    # The editor's window tests need a display: one virtual display serves the whole run.
    xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24" \
        ctest --test-dir "build/$name" --output-on-failure -j "$jobs"
}

# The suites run little of JUCE, so its modules build without optimisation, except under
# ThreadSanitizer: there JUCE's constructors at -O0 run slowly enough to meet JUCE's own
# start-up race (tests/tsan-suppressions.txt) far more often.
run_suite tests -DCMAKE_BUILD_TYPE=Release -DOSTRAVELLE_JUCE_OPTIMISATION=-O0 -DOSTRAVELLE_BUILD_BENCH=ON
run_suite asan -DCMAKE_BUILD_TYPE=Release -DOSTRAVELLE_JUCE_OPTIMISATION=-O0 -DOSTRAVELLE_SANITIZE=address,undefined
# ThreadSanitizer instruments JUCE too; -O1 keeps that build and its runs quick.
run_suite tsan -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE=-O1 -DCMAKE_C_FLAGS_SANITIZE=-O1 \
               -DOSTRAVELLE_SANITIZE=thread
