# shellcheck shell=bash disable=SC2034
# Sourced by every build and test script: the repository (also the working folder from here on),
# the build root, the fetched sources, the number of jobs and the compiler launchers, taken from
# KEYPRISM_BUILD_ROOT, KEYPRISM_DEPS_DIR and KEYPRISM_JOBS or their defaults. The three are
# exported as absolute values, for the scripts this one calls and for CMakePresets.json, whose
# trees lie under the build root.
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
repo=$(pwd)

mkdir -p "${KEYPRISM_BUILD_ROOT:-build}"
root=$(cd "${KEYPRISM_BUILD_ROOT:-build}" && pwd)
mkdir -p "${KEYPRISM_DEPS_DIR:-$root/deps}"
deps=$(cd "${KEYPRISM_DEPS_DIR:-$root/deps}" && pwd)
jobs=${KEYPRISM_JOBS:-$(nproc)}
export KEYPRISM_BUILD_ROOT=$root KEYPRISM_DEPS_DIR=$deps KEYPRISM_JOBS=$jobs
# JUCE builds its juceaide helper inside the configure step; this keeps that build to the same jobs.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}

# find_launchers: sets launchers to ccache's when it is installed, else to nothing.
find_launchers()
{
    launchers=()
    if command -v ccache > /dev/null; then
        launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
}
find_launchers

# configure_preset <preset> [cmake arguments...]: configures $root/<preset> from CMakePresets.json,
# with the sources in $deps (the presets alone use build/ and build/deps). The launchers are looked
# for again, since setup.sh may have installed ccache in the meantime.
configure_preset()
{
    local preset=$1
    shift
    find_launchers
    cmake --preset "$preset" -B "$root/$preset" -DKEYPRISM_DEPS_DIR="$deps" "${launchers[@]}" "$@"
}

# build_preset <preset> [cmake --build arguments...]: builds $root/<preset> with $jobs jobs, the
# build preset's targets unless the arguments name others.
build_preset()
{
    local preset=$1
    shift
    local targets=()
    if [[ " $* " != *" --target "* ]]; then
        read -r -a targets < <(cmake -DKEYPRISM_PRESET="$preset" -P "$repo/cmake/PresetTargets.cmake")
    fi
    if [ ${#targets[@]} -gt 0 ]; then
        set -- --target "${targets[@]}" "$@"
    fi
    cmake --build "$root/$preset" --parallel "$jobs" "$@"
}

# build_sdk_validator <sdk> <out> <logs> [cmake arguments...]: configures the VST3 SDK in <out> for
# its validator alone and builds that, with $jobs jobs. The hosting samples other than the
# validator need gtkmm, the plug-in examples, VSTGUI and the module-info tool are not needed, and
# nothing may be linked into ~/.vst3. The output goes to <logs>.configure.log and <logs>.build.log,
# shown when a step fails (then it returns 1). The Linux validator and the Windows one share it.
build_sdk_validator()
{
    local sdk=$1 out=$2 logs=$3
    shift 3
    local generator=()
    if command -v ninja > /dev/null; then
        generator=(-G Ninja)
    fi
    cmake -S "$sdk" -B "$out" "${generator[@]}" "${launchers[@]}" \
        -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF \
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
        -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
        -DSMTG_ADD_VST3_UTILITIES=OFF \
        -DSMTG_RUN_VST_VALIDATOR=OFF \
        -DSMTG_CREATE_PLUGIN_LINK=OFF \
        -DSMTG_CREATE_MODULE_INFO=OFF \
        "$@" > "$logs.configure.log" 2>&1 \
        || { cat "$logs.configure.log" >&2; return 1; }
    cmake --build "$out" --target validator --parallel "$jobs" > "$logs.build.log" 2>&1 \
        || { tail -n 60 "$logs.build.log" >&2; return 1; }
}
