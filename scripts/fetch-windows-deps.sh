#!/usr/bin/env bash
# The pieces of the Windows cross build that Debian 12 lacks, fetched as trixie source packages
# through the private apt configuration and built once into <deps>/mingw:
#   - MinGW-w64 12.0's headers (Debian 12's 10.0 lack the Direct2D 1.2/1.3 and composition
#     headers that JUCE 8 includes), installed into <deps>/mingw/headers;
#   - expat, libpng and libjpeg, built static for x86_64-w64-mingw32 into <deps>/mingw/<name>, so
#     each artefact stays one file.
# Usage: scripts/fetch-windows-deps.sh [<deps-dir>]
# Environment: KEYPRISM_BUILD_ROOT, KEYPRISM_DEPS_DIR, KEYPRISM_JOBS (as scripts/build-env.sh).
set -euo pipefail

deps_arg=${1:+$(mkdir -p "$1" && cd "$1" && pwd)}
# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
deps=${deps_arg:-$deps}
# shellcheck source=scripts/apt-private.sh
source "$repo/scripts/apt-private.sh"

host=x86_64-w64-mingw32
mingw_version=12.0.0-5
out="$deps/mingw"
mkdir -p "$out"

# fetch_source <package> <version or empty> <folder>: the source package's orig tarball in <folder>.
fetch_source()
{
    local package=$1 version=$2 work=$3
    if ! compgen -G "$work/${package}_*.orig.tar.*" > /dev/null; then
        apt_update_once
        rm -rf "$work" && mkdir -p "$work"
        (cd "$work" && apt_private -q source --download-only --tar-only "$package${version:+=$version}" > fetch.log 2>&1) \
            || { cat "$work/fetch.log" >&2; rm -rf "$work"; return 1; }
    fi
}

if [ ! -f "$out/headers/.done" ]; then
    fetch_source mingw-w64 "$mingw_version" "$out/mingw-w64-src"
    rm -rf "$out/headers.build" "$out/headers"
    mkdir -p "$out/headers.build"
    tar -xf "$(ls "$out"/mingw-w64-src/mingw-w64_*.orig.tar.* | head -n 1)" -C "$out/headers.build" --strip-components=1
    (cd "$out/headers.build/mingw-w64-headers" \
        && ./configure --host="$host" --prefix="$out/headers" > ../configure.log 2>&1 \
        && make install > ../install.log 2>&1) \
        || { tail -n 40 "$out/headers.build/configure.log" "$out/headers.build/install.log" >&2; exit 1; }
    # The prefix puts them under <prefix>/<host>/include or <prefix>/include, by configure's choice.
    [ -f "$out/headers/include/d2d1_3.h" ] || [ -f "$out/headers/$host/include/d2d1_3.h" ] \
        || { echo "fetch-windows-deps: the MinGW headers came without d2d1_3.h" >&2; exit 1; }
    # Only the Windows API headers are wanted: Debian's GCC and libstdc++ were built with the
    # 10.0 C runtime headers (mbstate_t differs in 12.0), so 12.0's copies of those are removed.
    (cd "$out/headers.build/mingw-w64-headers/crt" && find . -type f -name '*.h*' | sed 's#^\./##; s#\.in$##') \
        | while read -r header; do
            [ ! -f "/usr/$host/include/$header" ] || rm -f "$out/headers/include/$header"
        done
    # Its stand-ins for winpthread's headers would hide the real ones (nanosleep, for libstdc++).
    grep -l '^/\* Dummy header, which gets overridden' "$out"/headers/include/pthread_*.h 2> /dev/null | xargs -r rm -f || true
    rm -rf "$out/headers.build"
    touch "$out/headers/.done"
fi

# build_static <source package> <prefix name> [cmake arguments...]: a static Release build of a
# CMake project from Debian's source, installed into <deps>/mingw/<prefix name>.
build_static()
{
    local package=$1 name=$2
    shift 2
    [ ! -f "$out/$name/.done" ] || return 0
    fetch_source "$package" "" "$out/$name-src"
    rm -rf "$out/$name.build" "$out/$name"
    mkdir -p "$out/$name.build/src"
    tar -xf "$(ls "$out/$name-src/${package}"_*.orig.tar.* | head -n 1)" -C "$out/$name.build/src" --strip-components=1
    local src="$out/$name.build/src"
    [ -f "$src/CMakeLists.txt" ] || src="$src/$name"
    cmake -S "$src" -B "$out/$name.build/tree" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/MinGW-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out/$name" -DBUILD_SHARED_LIBS=OFF "$@" \
        > "$out/$name.build/configure.log" 2>&1 \
        || { cat "$out/$name.build/configure.log" >&2; return 1; }
    cmake --build "$out/$name.build/tree" --target install --parallel "$jobs" > "$out/$name.build/build.log" 2>&1 \
        || { tail -n 40 "$out/$name.build/build.log" >&2; return 1; }
    rm -rf "$out/$name.build"
    touch "$out/$name/.done"
}

build_static expat expat \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
# Debian's JUCE links the system's PNG and JPEG libraries instead of its own copies (zlib is
# Debian's libz-mingw-w64-dev); no SIMD code, so no assembler is needed.
build_static libpng1.6 png -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_TOOLS=OFF -DPNG_EXECUTABLES=OFF
build_static libjpeg-turbo jpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# JUCE's loader reads the decompressor's internals too, as Debian's libjpeg-dev allows.
if [ ! -f "$out/jpeg/include/jpegint.h" ]; then
    tar -xf "$(ls "$out"/jpeg-src/libjpeg-turbo_*.orig.tar.* | head -n 1)" -C "$out/jpeg/include" \
        --strip-components=1 --wildcards '*/jpegint.h'
fi

echo "fetch-windows-deps: MinGW headers, expat, libpng and libjpeg in $out"
