#!/usr/bin/env bash
# Builds the VST3 SDK's validator, and nothing else of the SDK, from the sources that
# fetch-sources.sh assembled. Prints the validator's path on its last line.
# Usage: scripts/build-validator.sh <deps-dir> <out-dir>
set -euo pipefail

deps=${1:?usage: build-validator.sh <deps-dir> <out-dir>}
out=${2:?usage: build-validator.sh <deps-dir> <out-dir>}
sdk="$(cd "$deps" && pwd)/vst3sdk"
[ -f "$sdk/CMakeLists.txt" ] || { echo "build-validator: no VST3 SDK in $sdk (run scripts/fetch-sources.sh first)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

find_validator()
{
    find "$out/bin" -type f -name validator -perm -u+x 2> /dev/null | head -n 1 || true
}

validator=$(find_validator)
if [ -z "$validator" ]; then
    launchers=()
    if command -v ccache > /dev/null; then
        launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    generator=()
    if command -v ninja > /dev/null; then
        generator=(-G Ninja)
    fi

    # The hosting samples other than the validator need gtkmm, the plug-in examples and
    # VSTGUI are not needed, and nothing may be linked into ~/.vst3.
    cmake -S "$sdk" -B "$out" "${generator[@]}" "${launchers[@]}" \
        -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF \
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
        -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
        -DSMTG_ADD_VST3_UTILITIES=OFF \
        -DSMTG_RUN_VST_VALIDATOR=OFF \
        -DSMTG_CREATE_PLUGIN_LINK=OFF \
        -DSMTG_CREATE_MODULE_INFO=OFF \
        > "$out/configure.log" 2>&1 \
        || { cat "$out/configure.log" >&2; exit 1; }
    cmake --build "$out" --target validator --parallel "${KEYPRISM_JOBS:-$(nproc)}" > "$out/build.log" 2>&1 \
        || { tail -n 60 "$out/build.log" >&2; exit 1; }
    validator=$(find_validator)
    [ -n "$validator" ] || { echo "build-validator: the build left no validator under $out/bin" >&2; exit 1; }
fi

echo "$validator"
