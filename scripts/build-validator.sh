#!/usr/bin/env bash
# Builds the VST3 SDK's validator, and nothing else of the SDK, from the sources that
# fetch-sources.sh assembled. Prints the validator's path on its last line.
# Usage: scripts/build-validator.sh [<deps-dir> [<out-dir>]]
#        (default: the sources' folder, and <build root>/validator)
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core).
set -euo pipefail

# Folders given as arguments are taken from where the script is called.
deps_arg=${1:+$(cd "$1" && pwd)}
out_arg=${2:+$(mkdir -p "$2" && cd "$2" && pwd)}
# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
sdk="${deps_arg:-$deps}/vst3sdk"
out=${out_arg:-$root/validator}
[ -f "$sdk/CMakeLists.txt" ] || { echo "build-validator: no VST3 SDK in $sdk (run scripts/fetch-sources.sh first)" >&2; exit 1; }
mkdir -p "$out"

find_validator()
{
    find "$out/bin" -type f -name validator -perm -u+x 2> /dev/null | head -n 1 || true
}

validator=$(find_validator)
if [ -z "$validator" ]; then
    build_sdk_validator "$sdk" "$out" "$out/validator" || exit 1
    validator=$(find_validator)
    [ -n "$validator" ] || { echo "build-validator: the build left no validator under $out/bin" >&2; exit 1; }
fi

echo "$validator"
