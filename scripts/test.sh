#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then runs every test
# again in the sanitizer build, and each fuzz target for 20 s on its seed
# corpus. The stage that fails is named on the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
stage() {
    local name=$1
    shift
    echo "=== stage: $name"
    if ! "$@"; then
        echo "=== FAILED stage: $name"
        exit 1
    fi
}
# Both builds need about 3 GB; a full disk otherwise shows only as a compiler crash.
echo "=== free disk: $(df -Ph . | awk 'NR == 2 { print $4 }')"
stage "set-up" scripts/install-deps.sh --tests
stage "build" scripts/build.sh
stage "tests" ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
stage "sanitizer build and tests" scripts/sanitize.sh
stage "fuzzing" scripts/fuzz.sh 20
echo "=== all stages passed"
