#!/usr/bin/env bash
# The Windows stage: cross-builds the VST3 bundle, the app, the suites that need no Linux window,
# the VST3 boundary cases and the VST3 SDK's validator with MinGW-w64, checks that each artefact
# imports only Windows' own DLLs and that the bundle's identity is the Linux bundle's, then runs
# the validator, the suites and the boundary cases (the kept findings among them) under Wine, in a
# private prefix inside the build tree, on a virtual display.
# Usage: scripts/test-windows.sh
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core).
set -euo pipefail

# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tree="$root/windows"
artefacts="$tree/Keyprism_artefacts/RelWithDebInfo"
bundle="$artefacts/VST3/Keyprism.vst3"
app="$artefacts/Standalone/Keyprism.exe"
host=x86_64-w64-mingw32

step()
{
    echo "-- windows: $* ($SECONDS s)"
}

# The cross compiler, its zlib, and Wine; only the missing ones are installed. Under Wine JUCE's
# default typefaces are Bitstream Vera's: without them no text is drawn, and every text looked up
# in vain makes DirectWrite's system font collection anew (the painter suite took minutes).
install_missing()
{
    local packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev wine64 wine
                    xvfb xauth cmake ninja-build dpkg-dev xz-utils python3 googletest ttf-bitstream-vera)
    local missing=() package
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${db:Status-Status}' "$package" 2> /dev/null | grep -qx installed || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo > /dev/null || { echo "test-windows: missing ${missing[*]}; run as root to install them" >&2; return 1; }
        as_root=(sudo)
    fi
    echo "test-windows: installing ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q update \
        || { sleep 10; "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q update; }
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends "${missing[@]}"
}

# check_imports <file>...: fails when a file imports a DLL that Windows itself does not ship.
check_imports()
{
    local file dll bad=0
    # Windows' own libraries (msvcrt is the system C runtime MinGW links against).
    local system=" advapi32.dll comctl32.dll comdlg32.dll d2d1.dll d3d11.dll dbghelp.dll dcomp.dll
        dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll
        oleaut32.dll rpcrt4.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll
        wininet.dll winmm.dll ws2_32.dll setupapi.dll winspool.drv opengl32.dll "
    for file in "$@"; do
        local dlls
        dlls=$("$host-objdump" -p "$file" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
        [ -n "$dlls" ] || { echo "test-windows: $file imports nothing (not a Windows binary?)" >&2; bad=1; continue; }
        echo "imports of ${file#"$root"/}: $(tr '\n' ' ' <<< "$dlls")"
        for dll in $dlls; do
            if ! grep -qwF -- "$dll" <<< "$system"; then
                echo "test-windows: ${file#"$root"/} imports $dll, which Windows does not ship" >&2
                bad=1
            fi
        done
    done
    return "$bad"
}

# The bundle's moduleinfo.json says what the Linux bundle's says (line ends aside); without a
# Linux tree beside it, its names, version and class ids are checked against the project's.
check_identity()
{
    local info="$bundle/Contents/Resources/moduleinfo.json" linux=""
    [ -f "$info" ] || { echo "test-windows: the bundle has no Contents/Resources/moduleinfo.json" >&2; return 1; }
    linux=$(find "$root/debug" "$root/release" -path '*/VST3/Keyprism.vst3/Contents/Resources/moduleinfo.json' 2> /dev/null | head -n 1 || true)
    python3 - "$info" "$linux" "$(tr -d '[:space:]' < "$repo/VERSION")" << 'EOF'
import re, sys
windows_path, linux_path, version = sys.argv[1:4]
windows = open(windows_path, encoding="utf-8").read().replace("\r\n", "\n")
if linux_path:
    linux = open(linux_path, encoding="utf-8").read().replace("\r\n", "\n")
    if windows != linux:
        sys.exit(f"test-windows: moduleinfo.json differs from the Linux bundle's ({linux_path})")
    print(f"moduleinfo.json: the same as {linux_path}")
    sys.exit(0)
wanted = {'"Name": "Keyprism"', '"Vendor": "Quillmark"', f'"Version": "{version}"'}
missing = [w for w in wanted if w not in windows]
cids = re.findall(r'"CID": "([0-9A-F]{32})"', windows)
if missing or len(cids) != 3 or any(not c.endswith("516D726B4B507273") for c in cids):
    sys.exit(f"test-windows: moduleinfo.json has not Keyprism's identity (missing {missing}, ids {cids})")
print("moduleinfo.json: Keyprism by Quillmark", version, "with the classes", " ".join(cids))
EOF
}

# The SDK's validator, cross-built with the same toolchain (the plug-in examples and VSTGUI left out).
# The SDK tells Linux from Windows before its project() call, from the build machine, so the
# platform is set again at project(); its main() is the wide one.
build_windows_validator()
{
    local out="$root/windows-validator"
    validator=$(find "$out/bin" -type f -name validator.exe 2> /dev/null | head -n 1 || true)
    [ -z "$validator" ] || return 0
    build_sdk_validator "$deps/vst3sdk" "$out" "$out" \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/MinGW-w64.cmake" \
        -DCMAKE_PROJECT_TOP_LEVEL_INCLUDES="$repo/cmake/Vst3SdkOnWindows.cmake" \
        -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-municode || return 1
    validator=$(find "$out/bin" -type f -name validator.exe | head -n 1)
    [ -n "$validator" ] || { echo "test-windows: the SDK build left no validator.exe" >&2; return 1; }
}

wine_run()
{
    bash "$repo/scripts/wine-run.sh" "$tree/wine" "$@"
}

# Every Wine process of the prefix ends with the stage, whatever happened.
stop_wine()
{
    WINEPREFIX="$tree/wine" wineserver -k 2> /dev/null || true
}
trap stop_wine EXIT

step "packages"
install_missing
step "sources"
bash scripts/fetch-sources.sh "$deps" > /dev/null
bash scripts/fetch-windows-deps.sh "$deps"
step "configure"
configure_preset windows -DKEYPRISM_MINGW_DIR="$deps/mingw" > "$root/windows-configure.log" 2>&1 \
    || { cat "$root/windows-configure.log" >&2; exit 1; }
step "build"
build_preset windows
validator=""
step "validator build"
build_windows_validator

step "imports"
check_imports "$bundle/Contents/x86_64-win/Keyprism.vst3" "$app" "$validator"
check_identity

# The editor test compares its grab with a Linux tree's live host's picture of the same scene.
linux_livehost=$(find "$root/debug" "$root/release" -path '*/tools/livehost/keyprism-livehost' -type f 2> /dev/null | head -n 1 || true)

# Wine's windows need a display; the whole run shares one virtual display and one Wine server.
step "wine"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -u
    repo=$1 tree=$2 validator=$3 bundle=$4 jobs=$5 linux_livehost=$6
    status=0
    picture="$tree/test-pictures/linux-editor-scene.png"
    mkdir -p "$tree/test-pictures"
    rm -f "$picture"
    if [ -n "$linux_livehost" ]; then
        "$linux_livehost" --midi "$repo/tests/host/scenes/held-notes.mid" --capture 4 --capture-out "$picture" \
            > "$tree/linux-livehost.log" 2>&1 || { cat "$tree/linux-livehost.log" >&2; status=1; }
        echo "the Linux picture of the editor scene: ${picture#"$repo"/} (from ${linux_livehost#"$repo"/})"
    else
        echo "no Linux tree with a live host: the editor test checks the keys but compares no Linux picture"
    fi
    log="$tree/validator.log"
    bash "$repo/scripts/wine-run.sh" "$tree/wine" "$validator" -e "$bundle" > "$log" 2>&1 || status=$?
    summary=$(grep -a "Result: [0-9]* tests passed" "$log" | tail -n 1 | tr -d "\r")
    echo "validator under Wine: ${summary:-no summary (exit $status)}"
    if [ "$status" -ne 0 ] || ! grep -Eq "Result: [1-9][0-9]* tests passed, 0 tests failed" <<< "$summary"; then
        tail -n 40 "$log" >&2
        status=1
    fi
    # One program at a time: two in one Wine prefix at once have hung at exit.
    (cd "$tree" && ctest --output-on-failure -j 1) || status=1
    grep -a "^compared [0-9]* pixels" "$tree/Testing/Temporary/LastTest.log" | tr -d "\r" || true
    WINEPREFIX="$tree/wine" wineserver -w
    exit "$status"
' windows-stage "$repo" "$tree" "$validator" "$bundle" "$jobs" "$linux_livehost" || status=$?
step "done"
exit "$status"
