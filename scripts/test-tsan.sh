#!/usr/bin/env bash
# The concurrency stress test built with ThreadSanitizer (JUCE's module sources included):
# audio blocks, the editor and state saves and loads on three threads for
# KEYPRISM_STRESS_SECONDS (default 20). A race or lock-order report fails the run.
# Usage: scripts/test-tsan.sh
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core), KEYPRISM_STRESS_SECONDS (default 20).
set -euo pipefail

# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
build_dir="$root/tsan"

start=$SECONDS
configure_preset tsan
build_preset tsan
echo "tsan: configure and build took $((SECONDS - start)) s"

export KEYPRISM_STRESS_SECONDS=${KEYPRISM_STRESS_SECONDS:-20}
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

start=$SECONDS
status=0
(cd "$build_dir" && ctest -R '^ConcurrencyStress\.' --output-on-failure --timeout 600) || status=$?
echo "tsan: stress test took $((SECONDS - start)) s"

# The stress test's counts of blocks, ticks and state calls, for the record.
grep -h '^\[ stress' "$build_dir/Testing/Temporary/LastTest.log" || true
exit "$status"
