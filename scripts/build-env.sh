# shellcheck shell=bash disable=SC2034
# Sourced by the build and test scripts: the repository (also the working folder from here on),
# the build root, the fetched sources, the number of jobs and the compiler launchers, taken from
# KEYPRISM_BUILD_ROOT, KEYPRISM_DEPS_DIR and KEYPRISM_JOBS or their defaults.
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
repo=$(pwd)

mkdir -p "${KEYPRISM_BUILD_ROOT:-build}"
root=$(cd "${KEYPRISM_BUILD_ROOT:-build}" && pwd)
mkdir -p "${KEYPRISM_DEPS_DIR:-$root/deps}"
deps=$(cd "${KEYPRISM_DEPS_DIR:-$root/deps}" && pwd)
jobs=${KEYPRISM_JOBS:-$(nproc)}

launchers=()
if command -v ccache > /dev/null; then
    launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
