#!/usr/bin/env bash
# Fuzzes every target of the sanitizer build (scripts/sanitize.sh builds
# them) for the given number of seconds each (default 20), all at once, each
# starting from its committed seed corpus. Any finding fails: its reproducer
# is kept in build-asan/fuzz/<target>/ and its report is printed.
#   scripts/fuzz.sh          the short run CI makes
#   scripts/fuzz.sh 1800     a longer run (half an hour per target)
# New inputs found on the way stay in build-asan/fuzz/<target>/corpus; a
# reproducer is run alone with build-asan/tests/fuzz/fuzz_<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shopt -s nullglob
targets=(build-asan/tests/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz.sh: no fuzz targets in build-asan/ (they need clang; run scripts/sanitize.sh)" >&2
    exit 1
fi
export ASAN_OPTIONS=detect_leaks=1:new_delete_type_mismatch=0
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
pids=()
names=()
for bin in "${targets[@]}"; do
    [ -f "$bin" ] && [ -x "$bin" ] || continue
    name=${bin##*/fuzz_}
    work=build-asan/fuzz/$name
    rm -rf "$work/crash-"* "$work/leak-"* "$work/timeout-"* "$work/oom-"*
    mkdir -p "$work/corpus"
    "$bin" "$work/corpus" "tests/fuzz/corpus/$name" -max_total_time="$seconds" \
        -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/" >"$work/log.txt" 2>&1 &
    pids+=($!)
    names+=("$name")
done
failed=()
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        failed+=("${names[$i]}")
    fi
done
for name in "${names[@]}"; do
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-asan/fuzz/$name/log.txt" | grep -o '[0-9]*$' || true)
    echo "fuzz.sh: $name: ${runs:-?} inputs in ${seconds}s"
done
if [ ${#failed[@]} -gt 0 ]; then
    for name in "${failed[@]}"; do
        echo "fuzz.sh: FINDING in $name (reproducer in build-asan/fuzz/$name/):"
        grep -v '^#[0-9]*\s*\(NEW\|REDUCE\|pulse\|INITED\|RELOAD\)' "build-asan/fuzz/$name/log.txt" | tail -60
    done
    exit 1
fi
