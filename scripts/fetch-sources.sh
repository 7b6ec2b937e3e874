#!/usr/bin/env bash
# Fetches JUCE and the VST3 SDK as Debian source packages from trixie through a
# private apt configuration, so the system's own package state is never touched.
# Usage: scripts/fetch-sources.sh [<deps-dir>]   (default: the sources' folder)
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps).
set -euo pipefail

# A folder given as the argument is taken from where the script is called.
deps_arg=${1:+$(mkdir -p "$1" && cd "$1" && pwd)}
# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
deps=${deps_arg:-$deps}

juce_version=$(tr -d '[:space:]' < "$repo/cmake/JuceRelease.txt")
vst3_version=3.7.10

# shellcheck source=scripts/apt-private.sh
source "$(dirname "${BASH_SOURCE[0]}")/apt-private.sh"

# JUCE: Debian's patches make it link the system libpng, libjpeg and zlib; ours, under
# patches/juce/, follow in name order. The source package stays in juce-src, and the tree's
# marker names the patches applied to it (by content hash, as cmake/JucePatchSet.cmake, which
# the configure step reads too, computes it), so a tree fetched before a patch was added or
# changed is unpacked and patched again.
juce_marker="$deps/juce/.keyprism-patches"
wanted_file="$deps/.keyprism-patches-wanted"
cmake -DKEYPRISM_SOURCE_DIR="$repo" -DKEYPRISM_PATCH_SET_OUT="$wanted_file" -P "$repo/cmake/JucePatchSet.cmake"
wanted=$(cat "$wanted_file")
applied=$(cat "$juce_marker" 2> /dev/null || true)

if [ ! -f "$deps/juce/CMakeLists.txt" ] || [ "$wanted" != "$applied" ]; then
    work="$deps/juce-src"
    if ! compgen -G "$work/juce_*.dsc" > /dev/null; then
        apt_update_once
        rm -rf "$work" && mkdir -p "$work"
        (cd "$work" && apt_private -q source --download-only "juce=$juce_version+ds-2" > fetch.log 2>&1) \
            || { cat "$work/fetch.log" >&2; rm -rf "$work"; exit 1; }
    fi
    dsc=$(ls "$work"/juce_*.dsc | head -n 1)
    out="$deps/juce.tmp"
    rm -rf "$out"
    dpkg-source -q -x "$dsc" "$out" > "$work/unpack.log" 2>&1 || { cat "$work/unpack.log" >&2; exit 1; }
    for patch in "$repo"/patches/juce/*.patch; do
        [ -f "$patch" ] || continue
        if ! patch -d "$out" -p1 --forward --batch --quiet < "$patch" > "$work/patch.log" 2>&1; then
            cat "$work/patch.log" >&2
            echo "fetch-sources: ${patch#"$repo"/} does not apply to JUCE $juce_version" >&2
            rm -rf "$out"
            exit 1
        fi
        echo "fetch-sources: applied ${patch#"$repo"/}"
    done
    [ -z "$wanted" ] || cp "$wanted_file" "$out/.keyprism-patches"
    rm -rf "$deps/juce" && mv "$out" "$deps/juce"
fi

# The VST3 SDK, for its validator: the main tarball plus five component tarballs.
if [ ! -f "$deps/vst3sdk/CMakeLists.txt" ]; then
    apt_update_once
    work="$deps/vst3sdk-src"
    rm -rf "$work" && mkdir -p "$work"
    (cd "$work" && apt_private -q source --download-only --tar-only "vst3sdk=$vst3_version*" > fetch.log 2>&1) \
        || (cd "$work" && apt_private -q source --download-only --tar-only vst3sdk > fetch.log 2>&1) \
        || { cat "$work/fetch.log" >&2; exit 1; }
    out="$deps/vst3sdk.tmp"
    rm -rf "$out" && mkdir -p "$out"
    main=$(ls "$work"/vst3sdk_*.orig.tar.* | head -n 1)
    tar -xf "$main" -C "$out" --strip-components=1
    for component in base cmake pluginterfaces public-sdk vstgui4; do
        tarball=$(ls "$work"/vst3sdk_*.orig-"$component".tar.* | head -n 1)
        target=$component
        [ "$component" = public-sdk ] && target=public.sdk
        rm -rf "${out:?}/$target" && mkdir -p "$out/$target"
        tar -xf "$tarball" -C "$out/$target" --strip-components=1
    done
    rm -rf "$deps/vst3sdk" && mv "$out" "$deps/vst3sdk"
    rm -rf "$work"
fi

echo "fetch-sources: JUCE in $deps/juce, VST3 SDK in $deps/vst3sdk"
