#!/usr/bin/env bash
# Every test of Keyprism, from a bare machine: installs what is missing, fetches JUCE and the
# VST3 SDK, builds the validator, builds everything in Debug and runs CTest under a virtual
# display, then the same suite under AddressSanitizer and UBSan, the stress test under
# ThreadSanitizer, the painter tests in a Release tree with link-time optimisation, bounded
# fuzz runs (in the sanitizer tree) and the packages, made and checked. Prints each stage's time; exits non-zero when any stage fails.
# Usage: scripts/test.sh
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core).
set -euo pipefail

# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
validator=""
debug_dir="$root/debug"

# Each tree's configure step builds JUCE's juceaide helper with the same compiler and flags (the
# sanitizers and presets do not reach it); with paths taken relative to the repository and the
# working folder left out of the hash, ccache compiles it once for all the trees.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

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
# report_disk: the free space where the trees and ccache's cache are written.
report_disk()
{
    df -h "$root" "$(ccache -k cache_dir 2> /dev/null || echo "$HOME")" 2> /dev/null | uniq || true
}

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
        # A compile can fail with no word of its own when the disk is full; the free space tells.
        report_disk
        print_times
        exit "$status"
    fi
}

build_validator()
{
    local out
    out=$(bash scripts/build-validator.sh "$deps" "$root/validator") || return
    validator=$(tail -n 1 <<< "$out")
    echo "validator: $validator"
}

configure_debug()
{
    configure_preset debug -DKEYPRISM_VALIDATOR="$validator"
}

build_debug()
{
    build_preset debug
}

# Editor tests paint through JUCE's X11 code, so they get a virtual display.
test_debug()
{
    local status=0
    (cd "$debug_dir" && xvfb-run -a ctest --output-on-failure -j "$jobs") || status=$?
    # CTest shows a passing test's output only in its log; the validator's summary is worth a line.
    grep -a -h 'Result: [0-9]* tests passed' "$debug_dir/Testing/Temporary/LastTest.log" 2> /dev/null \
        | tail -n 1 | sed 's/^[[:space:]]*/validator: /' || true
    return "$status"
}

# The packages of the Debug tree, checked as the main job checks its own: the tarball, the .deb
# unpacked into a scratch root and loaded by the validator and lv2info, and the Windows zip,
# which must be made once the windows stage is part of this command.
package_debug()
{
    local windows=()
    if [ -f scripts/test-windows.sh ]; then
        windows=(--need-windows)
    fi
    bash scripts/package.sh --tree "$debug_dir" --config Debug --out "$root/dist-test" --check \
        --validator "$validator" "${windows[@]}"
}

report_disk
run_stage setup     bash scripts/setup.sh
run_stage format    bash scripts/check-format.sh
run_stage fetch     bash scripts/fetch-sources.sh "$deps"
run_stage validator build_validator
run_stage configure configure_debug
run_stage build     build_debug
run_stage test      test_debug
run_stage asan      bash scripts/test-asan.sh
run_stage tsan      bash scripts/test-tsan.sh
run_stage release   bash scripts/test-release.sh
run_stage windows   bash scripts/test-windows.sh
run_stage fuzz      bash scripts/test-fuzz.sh
run_stage package   package_debug

print_times
