#!/usr/bin/env bash
# The unit and integration tests, and the tools, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (JUCE's module sources included) and run under a virtual display.
# Any sanitizer report, a leak among them, fails the run. The VST3 validator is not added in
# this tree: it is not sanitized, and the default build already runs it. The same tree holds the
# libFuzzer targets (everything carries the fuzzer's coverage instrumentation), so that
# scripts/test-fuzz.sh, which runs them, builds nothing of its own.
# Usage: scripts/test-asan.sh
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core), KEYPRISM_STRESS_SECONDS (stress test, default 2).
set -euo pipefail

# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
build_dir="$root/asan"

# The asan preset is Debug, which keeps JUCE's assertions and leak detector, at -O1: a little
# more compile time than -O0, but painting fast enough for the window tests, which wait for
# real repaints. clang, because the fuzz targets need it; GCC built this tree before.
start=$SECONDS
configure_preset asan
build_preset asan
echo "asan: configure and build took $((SECONDS - start)) s"

# A report stops the process with a non-zero exit, which fails its test.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:print_stacktrace=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# tests/support/lsan.supp says why TLS is not taken as a root.
export LSAN_OPTIONS="use_tls=0:suppressions=$repo/tests/support/lsan.supp"
# The window tests wait for real repaints, which take several times longer in this build.
export KEYPRISM_TEST_TIME_SCALE=${KEYPRISM_TEST_TIME_SCALE:-4}

start=$SECONDS
status=0
(cd "$build_dir" && xvfb-run -a ctest --output-on-failure -j "$jobs" --timeout 900) || status=$?
echo "asan: tests took $((SECONDS - start)) s"

# The stress test's counts of blocks, ticks and state calls, for the record.
grep -h '^\[ stress' "$build_dir/Testing/Temporary/LastTest.log" || true
exit "$status"
