#!/usr/bin/env bash
# Builds everything but the benchmarks with clang under AddressSanitizer (leak
# detection on) and UndefinedBehaviorSanitizer in build-asan/, fuzz targets
# included, and runs every test there; any report fails the test it comes from.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cxx" ]; then
    echo "sanitize.sh: clang++ not found (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DWENDRIN_SANITIZE=ON -DWENDRIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan --parallel "$(nproc)"
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 600
