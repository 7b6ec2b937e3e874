#!/usr/bin/env bash
# The painter tests in a Release tree built as the bundle is, with -O3 and link-time
# optimisation: every picture of the fast painters against the plain juce::Graphics painter,
# byte for byte, through the AVX2 and baseline kernels (the tests run each picture through
# AVX2 where the processor has it, and the baseline always). Only the painter tests and what
# they link are built here.
# Usage: scripts/test-release.sh
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core).
set -euo pipefail

# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
build_dir="$root/release-tests"

start=$SECONDS
configure_preset release-tests
build_preset release-tests
echo "release: configure and build took $((SECONDS - start)) s"

# The painter binary's tests, by their label; the other test binaries are not built in this tree.
start=$SECONDS
status=0
(cd "$build_dir" && xvfb-run -a ctest -L '^painter$' --no-tests=error --output-on-failure -j "$jobs") || status=$?
echo "release: painter tests took $((SECONDS - start)) s"
exit "$status"
