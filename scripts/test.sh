#!/usr/bin/env bash
# Every test of Keyprism, from a bare machine: installs what is missing, fetches JUCE and the
# VST3 SDK, builds the validator, builds everything in Debug and runs CTest under a virtual
# display, then the same suite under AddressSanitizer and UBSan, the stress test under
# ThreadSanitizer and bounded fuzz runs. Prints each stage's time; exits non-zero when any stage fails.
# Usage: scripts/test.sh
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$(pwd)

mkdir -p "${KEYPRISM_BUILD_ROOT:-build}"
KEYPRISM_BUILD_ROOT=$(cd "${KEYPRISM_BUILD_ROOT:-build}" && pwd)
mkdir -p "${KEYPRISM_DEPS_DIR:-$KEYPRISM_BUILD_ROOT/deps}"
KEYPRISM_DEPS_DIR=$(cd "${KEYPRISM_DEPS_DIR:-$KEYPRISM_BUILD_ROOT/deps}" && pwd)
export KEYPRISM_BUILD_ROOT KEYPRISM_DEPS_DIR
export KEYPRISM_JOBS=${KEYPRISM_JOBS:-$(nproc)}
# JUCE builds its juceaide helper inside the configure step; this keeps that build to the same jobs.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$KEYPRISM_JOBS}
export KEYPRISM_VALIDATOR=""

debug_dir="$KEYPRISM_BUILD_ROOT/debug"

stage_names=()
stage_times=()

print_times()
{
    local i total=0
    echo "---- stage times (s) ----"
    for i in "${!stage_names[@]}"; do
        printf '  %-12s %6d\n' "${stage_names[$i]}" "${stage_times[$i]}"
        total=$((total + stage_times[i]))
    done
    printf '  %-12s %6d\n' total "$total"
}

# run_stage <name> <command...>: runs one stage, records its time, stops everything on failure.
# The command runs as the left side of ||, where set -e does not reach, so a stage function
# returns its own failure.
run_stage()
{
    local name=$1
    shift
    echo "==== stage $name ===="
    local start=$SECONDS status=0
    "$@" || status=$?
    stage_names+=("$name")
    stage_times+=($((SECONDS - start)))
    echo "==== stage $name: $((SECONDS - start)) s ===="
    if [ "$status" -ne 0 ]; then
        echo "==== stage $name FAILED (exit $status) ====" >&2
        print_times
        exit "$status"
    fi
}

build_validator()
{
    local out
    out=$(bash scripts/build-validator.sh "$KEYPRISM_DEPS_DIR" "$KEYPRISM_BUILD_ROOT/validator") || return
    KEYPRISM_VALIDATOR=$(tail -n 1 <<< "$out")
    echo "validator: $KEYPRISM_VALIDATOR"
}

configure_debug()
{
    local launchers=()
    if command -v ccache > /dev/null; then
        launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$repo" -B "$debug_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launchers[@]}" \
        -DKEYPRISM_DEPS_DIR="$KEYPRISM_DEPS_DIR" \
        -DKEYPRISM_BUILD_BENCHMARKS=ON \
        -DKEYPRISM_VALIDATOR="$KEYPRISM_VALIDATOR"
}

build_debug()
{
    cmake --build "$debug_dir" --parallel "$KEYPRISM_JOBS"
}

# Editor tests paint through JUCE's X11 code, so they get a virtual display.
test_debug()
{
    local status=0
    (cd "$debug_dir" && xvfb-run -a ctest --output-on-failure -j "$KEYPRISM_JOBS") || status=$?
    # CTest shows a passing test's output only in its log; the validator's summary is worth a line.
    grep -a -h 'Result: [0-9]* tests passed' "$debug_dir/Testing/Temporary/LastTest.log" 2> /dev/null \
        | tail -n 1 | sed 's/^[[:space:]]*/validator: /' || true
    return "$status"
}

run_stage setup     bash scripts/setup.sh
run_stage format    bash scripts/check-format.sh
run_stage fetch     bash scripts/fetch-sources.sh "$KEYPRISM_DEPS_DIR"
run_stage validator build_validator
run_stage configure configure_debug
run_stage build     build_debug
run_stage test      test_debug
run_stage asan      bash scripts/test-asan.sh
run_stage tsan      bash scripts/test-tsan.sh
run_stage fuzz      bash scripts/test-fuzz.sh

print_times
