#!/usr/bin/env bash
# Packages a built tree: the Linux tarball and .deb from a Linux tree, and the Windows zip when a
# Windows build's artefacts are there. With --check it reads each package back as a user would
# get it: the .deb's control data and file list, its declared dependencies against this
# machine's packages, dpkg's install of it into a scratch root, loaded there by the VST3
# validator and read by lv2info, then removed, and the zip's listing.
# Usage: scripts/package.sh [--tree DIR] [--config NAME] [--out DIR] [--windows DIR] [--need-windows]
#                           [--no-linux] [--check] [--validator PATH]
#   --tree DIR       the Linux build tree (default <build root>/release)
#   --config NAME    the configuration its artefacts are under (default Release)
#   --out DIR        where the packages go (default dist)
#   --windows DIR    the Windows artefacts' folder, holding VST3/Keyprism.vst3 and
#                    Standalone/Keyprism.exe (default: the windows tree's,
#                    <build root>/windows/Keyprism_artefacts/RelWithDebInfo, else the first such
#                    folder in the build root; a folder named here must hold them)
#   --need-windows   fail when no Windows artefacts are found, rather than make no zip
#   --no-linux       only the Windows zip
#   --check          check every package made
#   --validator PATH the VST3 SDK's validator for --check (default: scripts/build-validator.sh's)
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps).
set -euo pipefail

# Folders named on the command line are taken from where the script was started.
here=$(pwd)
# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"

absolute()
{
    case $1 in
        /*) echo "$1" ;;
        *) echo "$here/$1" ;;
    esac
}

tree="$root/release"
config=Release
out="$repo/dist"
windows=""
windows_default="$root/windows/Keyprism_artefacts/RelWithDebInfo"
linux=1
need_windows=0
check=0
validator=""

die()
{
    echo "package: $*" >&2
    exit 1
}

while [ $# -gt 0 ]; do
    case $1 in
        --tree) tree=$(absolute "$2"); shift 2 ;;
        --config) config=$2; shift 2 ;;
        --out) out=$(absolute "$2"); shift 2 ;;
        --windows) windows=$(absolute "$2"); shift 2 ;;
        --no-linux) linux=0; shift ;;
        --need-windows) need_windows=1; shift ;;
        --check) check=1; shift ;;
        --validator) validator=$(absolute "$2"); shift 2 ;;
        -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -n 's/^# \{0,1\}//p'; exit 0 ;;
        *) die "unknown option $1 (see the usage at the top of scripts/package.sh)" ;;
    esac
done

version=$(tr -d '[:space:]' < "$repo/VERSION")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "VERSION holds '$version', not a version"
lv2_uri="urn:quillmark:keyprism"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work="$out/.work"
rm -rf "$work"
mkdir -p "$work"

# The packages' files get the last commit's time, so the same commit packs the same way twice.
epoch=$(git -C "$repo" log -1 --format=%ct 2> /dev/null || date +%s)

# pack_tar <archive> <folder> <top>: a gzip'd tarball of <folder>/<top>, owned by root.
pack_tar()
{
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
        -C "$2" -czf "$1" "$3"
}

# elf_files <folder>: every ELF file under it, one a line.
elf_files()
{
    local file
    find "$1" -type f | sort | while read -r file; do
        if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then
            echo "$file"
        fi
    done
}

# The files a user installs: the bundles and the programs as built, less their symbols (a Debian
# package strips them too; the build tree keeps them).
stage_linux()
{
    local into=$1 artefacts="$tree/Keyprism_artefacts/$config"
    local vst3="$artefacts/VST3/Keyprism.vst3" lv2="$artefacts/LV2/Keyprism.lv2"
    local app="$artefacts/Standalone/Keyprism"
    local render="$tree/tools/renderer/keyprism-render" livehost="$tree/tools/livehost/keyprism-livehost"
    [ -f "$vst3/Contents/x86_64-linux/Keyprism.so" ] || die "no VST3 bundle at $vst3"
    [ -f "$lv2/manifest.ttl" ] || die "no LV2 bundle at $lv2"
    local program
    for program in "$app" "$render" "$livehost"; do
        [ -x "$program" ] || die "no program at $program"
    done
    mkdir -p "$into/vst3" "$into/lv2" "$into/bin"
    cp -R "$vst3" "$into/vst3/"
    cp -R "$lv2" "$into/lv2/"
    cp "$app" "$into/bin/keyprism"
    cp "$render" "$livehost" "$into/bin/"
    local file
    elf_files "$into" | while read -r file; do
        strip --strip-unneeded "$file"
    done
}

# The run-time dependencies of the programs and bundles, as dpkg-shlibdeps derives them from the
# libraries they link and the packages that hold those libraries.
linux_depends()
{
    local files=("$@") scratch="$work/shlibdeps"
    mkdir -p "$scratch/debian"
    printf 'Source: keyprism\n\nPackage: keyprism\nArchitecture: amd64\n' > "$scratch/debian/control"
    local linked
    linked=$(cd "$scratch" && dpkg-shlibdeps -O "${files[@]}" | sed -n 's/^shlibs:Depends=//p')
    [ -n "$linked" ] || return 0
    # JUCE opens the X11 libraries itself (dlopen) when a window opens, so no link shows them:
    # their packages are the ones that hold those libraries here.
    local library package opened=()
    for library in libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrender.so.1 libXrandr.so.2; do
        package=$(dpkg -S "*/$library" 2> /dev/null | head -n 1 | cut -d: -f1)
        [ -n "$package" ] || die "no package here holds $library, which the editor opens"
        [[ ", $linked, " == *", $package"[\ ,]* ]] || opened+=("$package")
    done
    printf '%s' "$linked"
    [ ${#opened[@]} -eq 0 ] || printf ', %s' "${opened[@]}"
    echo
}

make_linux()
{
    local staged="$work/staged"
    stage_linux "$staged"

    # The tarball: the bundles, the programs and the README in one folder named after the release.
    local name="keyprism-$version-linux-x86_64" top="$work/tar"
    mkdir -p "$top/$name"
    cp -R "$staged/vst3/Keyprism.vst3" "$staged/lv2/Keyprism.lv2" "$staged/bin/"* "$top/$name/"
    cp "$repo/README.md" "$top/$name/"
    tarball="$out/$name.tar.gz"
    pack_tar "$tarball" "$top" "$name"
    echo "package: $tarball"

    # The .deb: the bundles where hosts look for system-wide plug-ins, the programs in /usr/bin.
    local root_dir="$work/deb"
    mkdir -p "$root_dir/DEBIAN" "$root_dir/usr/lib/vst3" "$root_dir/usr/lib/lv2" "$root_dir/usr/bin" \
        "$root_dir/usr/share/doc/keyprism"
    cp -R "$staged/vst3/Keyprism.vst3" "$root_dir/usr/lib/vst3/"
    cp -R "$staged/lv2/Keyprism.lv2" "$root_dir/usr/lib/lv2/"
    cp "$staged/bin/"* "$root_dir/usr/bin/"
    cp "$repo/README.md" "$root_dir/usr/share/doc/keyprism/"
    find "$root_dir" -type d -exec chmod 755 {} +
    find "$root_dir/usr" -type f -exec chmod 644 {} +
    chmod 755 "$root_dir/usr/bin/"*

    local elves depends size
    mapfile -t elves < <(elf_files "$root_dir/usr")
    depends=$(linux_depends "${elves[@]}")
    [ -n "$depends" ] || die "dpkg-shlibdeps found no dependencies for ${elves[*]}"
    size=$(du -sk --apparent-size "$root_dir/usr" | cut -f1)
    cat > "$root_dir/DEBIAN/control" << EOF
Package: keyprism
Version: $version
Architecture: amd64
Maintainer: Quillmark <keyprism@quillmark.invalid>
Installed-Size: $size
Depends: $depends
Recommends: ffmpeg, fonts-dejavu-core
Section: sound
Priority: optional
Description: MIDI visualiser effect plug-in (VST3 and LV2) and standalone app
 Keyprism passes a track's audio and MIDI through and draws the MIDI: an
 88-key keyboard whose held notes light up, note bars, sparks and a chord
 view that scrolls a typed chord list past the host's playhead.
 .
 The VST3 bundle goes to /usr/lib/vst3, the LV2 bundle to /usr/lib/lv2; the
 standalone app is keyprism, with keyprism-render (MIDI to frames and video)
 and keyprism-livehost (plays a MIDI file through a VST3 bundle).
EOF
    deb="$out/keyprism_${version}_amd64.deb"
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root_dir" "$deb" > /dev/null
    echo "package: $deb"
}

# is_pe_x64 <file>: whether the file is a PE image for x86-64: "MZ", the PE header's offset at
# 0x3c, "PE\0\0" there and the machine 0x8664 after it.
is_pe_x64()
{
    [ "$(head -c 2 "$1")" = MZ ] || return 1
    local offset
    offset=$(od -An -t u4 -j 60 -N 4 "$1" 2> /dev/null | tr -d ' ')
    [ -n "$offset" ] || return 1
    [ "$(od -An -t x1 -j "$offset" -N 6 "$1" 2> /dev/null | tr -d ' \n')" = 504500006486 ]
}

# The Windows zip: the VST3 bundle, the app and how to install them, in Windows line endings.
make_windows()
{
    local from=$1
    local name="keyprism-$version-windows-x64" top="$work/zip"
    [ -f "$from/VST3/Keyprism.vst3/Contents/x86_64-win/Keyprism.vst3" ] \
        || die "no Windows VST3 bundle at $from/VST3/Keyprism.vst3"
    [ -f "$from/Standalone/Keyprism.exe" ] || die "no Windows app at $from/Standalone/Keyprism.exe"
    local binary
    for binary in "$from/VST3/Keyprism.vst3/Contents/x86_64-win/Keyprism.vst3" "$from/Standalone/Keyprism.exe"; do
        is_pe_x64 "$binary" || die "$binary is not a 64-bit Windows (PE x86-64) binary"
    done
    mkdir -p "$top/$name"
    cp -R "$from/VST3/Keyprism.vst3" "$top/$name/"
    cp "$from/Standalone/Keyprism.exe" "$top/$name/"
    sed 's/$/\r/' > "$top/$name/INSTALL.txt" << EOF
Keyprism $version for 64-bit Windows

VST3 plug-in: copy the folder Keyprism.vst3 (the whole folder, as it is) into
C:\\Program Files\\Common Files\\VST3, then let your host rescan its plug-ins.
Keyprism is an effect ("Fx"): put it on a track that carries MIDI.

Standalone app: Keyprism.exe runs from any folder. It plays the MIDI
keyboard chosen in its settings, without a host.

Both are single files with no DLL beside them.
EOF
    find "$top/$name" -exec touch -d "@$epoch" {} +
    zipfile="$out/$name.zip"
    rm -f "$zipfile"
    (cd "$top" && find "$name" | sort | zip -q -X "$zipfile" -@)
    echo "package: $zipfile"
}

check_linux()
{
    echo "---- $(basename "$tarball") ----"
    tar tzvf "$tarball"
    local listed
    listed=$(tar tzf "$tarball")
    local name="keyprism-$version-linux-x86_64" entry
    for entry in Keyprism.vst3/Contents/x86_64-linux/Keyprism.so Keyprism.vst3/Contents/Resources/moduleinfo.json \
        Keyprism.lv2/manifest.ttl Keyprism.lv2/libKeyprism.so keyprism keyprism-render keyprism-livehost README.md; do
        grep -qx "$name/$entry" <<< "$listed" || die "$tarball lacks $name/$entry"
    done

    echo "---- $(basename "$deb") ----"
    dpkg-deb --info "$deb"
    dpkg-deb --contents "$deb"
    local outside
    outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v -E '^\./(usr/((lib|share|share/doc)/)?|usr/(lib/vst3|lib/lv2|bin|share/doc/keyprism)/.*)?$' || true)
    [ -z "$outside" ] || die "$deb installs files outside its places: $outside"

    # Every dependency names a package this machine has, at the version asked for or later.
    local depends dep package op wanted have
    depends=$(dpkg-deb --field "$deb" Depends)
    IFS=',' read -r -a deps_list <<< "$depends"
    for dep in "${deps_list[@]}"; do
        read -r package op wanted <<< "$(sed -E 's/[()]//g' <<< "$dep")"
        have=$(dpkg-query -W -f='${Version}' "$package" 2> /dev/null || true)
        [ -n "$have" ] || die "$deb depends on $package, which this machine does not have"
        if [ -n "${op:-}" ]; then
            dpkg --compare-versions "$have" "$op" "$wanted" \
                || die "$deb depends on $package $op $wanted; this machine has $have"
        fi
    done
    echo "package: the .deb's dependencies are met here: $depends"

    # Installed by dpkg into a scratch root with a database of its own. That database holds no
    # other package, so the dependencies, checked against this machine's above, are forced there.
    local scratch="$work/scratch-root" dpkg_log="$work/dpkg.log" not_root=()
    [ "$(id -u)" -eq 0 ] || not_root=(--force-not-root)
    rm -rf "$scratch"
    mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates" "$scratch/var/lib/dpkg/triggers"
    : > "$scratch/var/lib/dpkg/status"
    : > "$scratch/var/lib/dpkg/available"
    scratch_dpkg()
    {
        dpkg --root="$scratch" "${not_root[@]}" --force-depends --force-script-chrootless --log=/dev/null "$@"
    }
    scratch_dpkg -i "$deb" > "$dpkg_log" 2>&1 || { cat "$dpkg_log" >&2; die "dpkg could not install $deb into $scratch"; }
    [ "$(scratch_dpkg -s keyprism 2> /dev/null | sed -n 's/^Status: //p')" = "install ok installed" ] \
        || die "dpkg does not list keyprism as installed in $scratch"
    echo "package: dpkg installed $(basename "$deb") into a scratch root, $(scratch_dpkg -L keyprism | wc -l) paths"

    # No file may point into a build tree.
    local file rpath
    while read -r file; do
        rpath=$(objdump -p "$file" | awk '$1 == "RPATH" || $1 == "RUNPATH" {print $2}')
        [ -z "$rpath" ] || die "${file#"$scratch"} carries a library path: $rpath"
    done < <(elf_files "$scratch/usr")
    if grep -rlF -e "$repo" -e "$root" "$scratch/usr" --exclude='*.so' --exclude-dir=bin; then
        die "the files above name the build tree"
    fi
    local so
    for so in "$scratch/usr/lib/vst3/Keyprism.vst3/Contents/x86_64-linux/Keyprism.so" "$scratch/usr/lib/lv2/Keyprism.lv2/libKeyprism.so" \
        "$scratch/usr/bin/keyprism" "$scratch/usr/bin/keyprism-render" "$scratch/usr/bin/keyprism-livehost"; do
        local linked
        linked=$(LD_LIBRARY_PATH='' ldd "$so" 2>&1) || die "ldd cannot read ${so#"$scratch"}: $linked"
        if grep -q 'not found' <<< "$linked"; then
            die "${so#"$scratch"} needs a library this machine lacks: $(grep 'not found' <<< "$linked")"
        fi
    done

    if [ -z "$validator" ]; then
        validator=$(bash "$repo/scripts/build-validator.sh" "$deps" "$root/validator" | tail -n 1)
    fi
    local vst3="$scratch/usr/lib/vst3/Keyprism.vst3" log="$root/validator-deb.log" status=0 result
    "$validator" -e "$vst3" > "$log" 2>&1 || status=$?
    result=$(grep -a 'Result: ' "$log" | tail -n 1 | sed 's/^[[:space:]]*//' || true)
    echo "package: validator on the .deb's VST3: ${result:-no result line (see $log)}"
    if [ "$status" -ne 0 ] || ! grep -q 'Result: [1-9][0-9]* tests passed, 0 tests failed' <<< "$result"; then
        die "the validator rejected the .deb's VST3 (exit $status, log $log)"
    fi

    local lv2="$scratch/usr/lib/lv2" lv2_log="$root/lv2info-deb.log"
    LV2_PATH="$lv2" lv2info "$lv2_uri" > "$lv2_log" 2>&1 || { cat "$lv2_log" >&2; die "lv2info cannot read $lv2_uri from the .deb's LV2"; }
    grep -q "Bundle: *file://$lv2/Keyprism.lv2/" "$lv2_log" || die "lv2info finds $lv2_uri elsewhere than in the .deb's copy (log $lv2_log)"
    echo "package: lv2info reads $lv2_uri from the .deb's LV2, $(grep -c '^[[:space:]]*Port [0-9]*:' "$lv2_log") ports"

    # Removing the package takes every file it installed.
    scratch_dpkg -r keyprism > "$dpkg_log" 2>&1 || { cat "$dpkg_log" >&2; die "dpkg could not remove keyprism from $scratch"; }
    local left=""
    [ ! -d "$scratch/usr" ] || left=$(find "$scratch/usr" -mindepth 1 | head -n 5)
    [ -z "$left" ] || die "removing keyprism left files behind: $left"
    echo "package: dpkg removed keyprism from the scratch root and left nothing"
}

check_windows()
{
    echo "---- $(basename "$zipfile") ----"
    unzip -l "$zipfile"
    local name="keyprism-$version-windows-x64" entry listed
    listed=$(unzip -Z1 "$zipfile")
    for entry in Keyprism.vst3/Contents/x86_64-win/Keyprism.vst3 Keyprism.vst3/Contents/Resources/moduleinfo.json \
        Keyprism.exe INSTALL.txt; do
        grep -qx "$name/$entry" <<< "$listed" || die "$zipfile lacks $name/$entry"
    done
    local text lines crlf
    text=$(unzip -p "$zipfile" "$name/INSTALL.txt" | od -An -c | tr -d ' \n')
    lines=$(unzip -p "$zipfile" "$name/INSTALL.txt" | grep -c '' || true)
    crlf=$(unzip -p "$zipfile" "$name/INSTALL.txt" | grep -c $'\r$' || true)
    if [ "$lines" -eq 0 ] || [ "$crlf" -ne "$lines" ]; then
        die "$name/INSTALL.txt has $crlf of its $lines lines ended by CR LF"
    fi
    [[ $text != *'\r\r'* ]] || die "$name/INSTALL.txt has doubled carriage returns"
    echo "package: the zip holds the bundle, the app and INSTALL.txt ($lines lines, CR LF)"
}

tarball="" deb="" zipfile=""
[ "$linux" -eq 0 ] || make_linux

# find_windows: the folder of a Windows build's artefacts in the build root, the default one
# first, else any that holds both the app and the bundle's binary.
find_windows()
{
    local exe folder
    if [ -f "$windows_default/Standalone/Keyprism.exe" ]; then
        echo "$windows_default"
        return
    fi
    while read -r exe; do
        folder=$(dirname "$(dirname "$exe")")
        if [ -f "$folder/VST3/Keyprism.vst3/Contents/x86_64-win/Keyprism.vst3" ]; then
            echo "$folder"
            return
        fi
    done < <(find "$root" -maxdepth 6 -path "$deps" -prune -o -path '*/Standalone/Keyprism.exe' -print 2> /dev/null | sort)
}

# older_than_sources <artefacts folder>: true when a file of the plug-in's sources is newer than
# that Windows build's bundle, whose code is then not the code the Linux packages hold.
older_than_sources()
{
    local binary="$1/VST3/Keyprism.vst3/Contents/x86_64-win/Keyprism.vst3"
    [ -f "$binary" ] || return 1
    [ -n "$(find "$repo/plugin" "$repo/CMakeLists.txt" "$repo/VERSION" "$repo/patches" -newer "$binary" -print -quit 2> /dev/null)" ]
}

if [ -z "$windows" ]; then
    windows=$(find_windows)
    # A build found rather than named is left out when it is of older sources than the tree's.
    if [ -n "$windows" ] && older_than_sources "$windows"; then
        [ "$need_windows" -eq 0 ] || die "the Windows build in $windows is older than the sources: run scripts/test-windows.sh"
        echo "package: the Windows build in $windows is older than the sources, so no Windows zip"
        windows=""
    fi
fi
if [ -n "$windows" ]; then
    make_windows "$windows"
elif [ "$need_windows" -eq 1 ]; then
    die "no Windows artefacts in $root (a folder holding Standalone/Keyprism.exe and VST3/Keyprism.vst3)"
else
    echo "package: no Windows artefacts in $root: no zip"
fi

if [ "$check" -eq 1 ]; then
    [ -z "$deb" ] || check_linux
    [ -z "$zipfile" ] || check_windows
fi
rm -rf "$work"
echo "package: done (${tarball:+$(basename "$tarball") }${deb:+$(basename "$deb") }${zipfile:+$(basename "$zipfile")})"
