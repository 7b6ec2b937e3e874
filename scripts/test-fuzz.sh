#!/usr/bin/env bash
# The libFuzzer targets: builds them with clang (AddressSanitizer, UBSan and coverage on all
# code, JUCE's included) in the asan tree, which scripts/test-asan.sh has built already, replays
# every kept crash input under fuzz/regressions/, then fuzzes each target for a bounded time from
# a scratch copy of its seed corpus, in as many processes as there are jobs (libFuzzer's -fork). Any crash, timeout, out-of-memory, sanitizer report, leak or
# failed check fails the run; the input that caused it is left in the build tree.
# The state loader reads what any project file holds, so it runs until it has made a million
# runs: in the asan tree (Debug) about 10,000 runs a second on two cores. Its time limit is there
# for a slower machine. The boundary target (the instrumented VST3 and LV2 bundles, handed each
# input as hosts hand a saved state) runs until 120,000 runs, at most 240 s: about 1,000 runs a
# second on two cores there, half of what the optimised fuzz tree made, so its limit is twice
# the 120 s it was. Both counts keep the whole test command within its time on two cores; longer
# runs are for KEYPRISM_FUZZ_STATE_RUNS and KEYPRISM_FUZZ_BOUNDARY_RUNS.
# Usage: scripts/test-fuzz.sh
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core; also the number of fuzzing processes),
#              KEYPRISM_FUZZ_PRESET (default asan; fuzz builds the targets alone, optimised),
#              KEYPRISM_FUZZ_STATE_RUNS (default 1000000), KEYPRISM_FUZZ_STATE_SECONDS (its time
#              limit, default 360), KEYPRISM_FUZZ_MIDI_SECONDS (default 30),
#              KEYPRISM_FUZZ_MIDI_FILE_SECONDS (default 20), KEYPRISM_FUZZ_BOUNDARY_RUNS (default
#              120000) and KEYPRISM_FUZZ_BOUNDARY_SECONDS (its time limit, default 240).
set -euo pipefail

# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
preset=${KEYPRISM_FUZZ_PRESET:-asan}
build_dir="$root/$preset"

# The asan tree (clang, Debug) holds the fuzz targets beside the tests, so the test command
# compiles the instrumented code once; after scripts/test-asan.sh this build has nothing left to
# do. The fuzz preset is the same code in RelWithDebInfo, without JUCE_DEBUG, for long runs.
start=$SECONDS
configure_preset "$preset"
build_preset "$preset"
echo "fuzz: configure and build in $build_dir took $((SECONDS - start)) s"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:print_stacktrace=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# fuzz_target <name> <seconds> <runs, or -1 for no limit> [extra libFuzzer flags...]
fuzz_target()
{
    local name=$1 time=$2 max_runs=$3
    shift 3
    local exe="$build_dir/fuzz/$name"
    local regressions="$repo/fuzz/regressions/$name"
    local corpus="$build_dir/corpus/$name"
    local artifacts="$build_dir/artifacts/$name"
    local log="$build_dir/$name.log"

    # libFuzzer runs each file given as an argument once and stops at the first failure. A file
    # named *.pending holds a fault not fixed yet: it is listed, not replayed, until it is renamed.
    local inputs=() pending=()
    if [ -d "$regressions" ]; then
        mapfile -t inputs < <(find "$regressions" -type f ! -name '*.pending' | sort)
        mapfile -t pending < <(find "$regressions" -type f -name '*.pending' | sort)
    fi
    for file in "${pending[@]}"; do
        echo "fuzz: $name: pending, not replayed: ${file#"$repo"/}"
    done
    if [ ${#inputs[@]} -gt 0 ]; then
        if ! "$exe" "$@" "${inputs[@]}" > "$build_dir/$name-regressions.log" 2>&1; then
            tail -n 60 "$build_dir/$name-regressions.log" >&2
            echo "fuzz: $name fails on a kept regression input (log $build_dir/$name-regressions.log)" >&2
            return 1
        fi
        echo "fuzz: $name replayed ${#inputs[@]} regression inputs"
    fi

    rm -rf "$corpus" "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    cp "$repo/fuzz/corpus/$name"/* "$corpus/"

    # Fork mode would skip timeouts and running out of memory; they are findings here too.
    local status=0 start=$SECONDS
    "$exe" "$@" -fork="$jobs" -ignore_timeouts=0 -ignore_ooms=0 -runs="$max_runs" -max_total_time="$time" \
        -timeout=10 -artifact_prefix="$artifacts/" "$corpus" > "$log" 2>&1 || status=$?

    # The last progress line carries the number of runs, the coverage (cov: edges, ft: features)
    # and the corpus size.
    local last runs
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    runs=$(sed -E 's/^#([0-9]+).*/\1/' <<< "$last")
    echo "fuzz: $name: ${runs:-0} runs in $((SECONDS - start)) s on $jobs processes"
    [ -z "$last" ] || echo "fuzz: $name: $last"

    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
        tail -n 60 "$log" >&2
        echo "fuzz: $name failed (exit $status); the input is in $artifacts, the log in $log" >&2
        echo "fuzz: keep the input under fuzz/regressions/$name/ once the fault is fixed" >&2
        return 1
    fi

    if [ "$max_runs" -gt 0 ] && [ "${runs:-0}" -lt "$max_runs" ]; then
        echo "fuzz: $name: the time limit of $time s ended the run before $max_runs runs"
    fi
}

fuzz_target keyprism_fuzz_state "${KEYPRISM_FUZZ_STATE_SECONDS:-360}" "${KEYPRISM_FUZZ_STATE_RUNS:-1000000}" \
    -dict="$repo/fuzz/state.dict"
fuzz_target keyprism_fuzz_midi "${KEYPRISM_FUZZ_MIDI_SECONDS:-30}" -1
fuzz_target keyprism_fuzz_midi_file "${KEYPRISM_FUZZ_MIDI_FILE_SECONDS:-20}" -1
fuzz_target keyprism_fuzz_boundary "${KEYPRISM_FUZZ_BOUNDARY_SECONDS:-240}" "${KEYPRISM_FUZZ_BOUNDARY_RUNS:-120000}" \
    -dict="$repo/fuzz/boundary.dict"
echo "fuzz: no crash"
