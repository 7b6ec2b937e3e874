#!/usr/bin/env bash
# package.sh must not zip a Windows build it finds that is older than the plug-in's sources: the
# zip would hold other code than the Linux packages beside it. Fake artefacts, dated first long
# ago and then now; with --need-windows the old one fails on its age, the new one gets past the
# age check and fails only on not being a real Windows binary.
set -euo pipefail
repo=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
artefacts="$root/windows/Keyprism_artefacts/RelWithDebInfo"
bundle="$artefacts/VST3/Keyprism.vst3/Contents/x86_64-win/Keyprism.vst3"
mkdir -p "$artefacts/Standalone" "$(dirname "$bundle")"
echo fake > "$artefacts/Standalone/Keyprism.exe"
echo fake > "$bundle"

package()
{
    KEYPRISM_BUILD_ROOT="$root" KEYPRISM_DEPS_DIR="$root/deps" \
        bash "$repo/scripts/package.sh" --no-linux --need-windows --out "$root/dist" 2>&1 || true
}

touch -d 2000-01-01 "$bundle"
old=$(package)
grep -q "is older than the sources" <<< "$old" || { echo "an old Windows build was not refused for its age: $old"; exit 1; }

touch "$bundle"
new=$(package)
if grep -q "older than the sources" <<< "$new"; then
    echo "a Windows build newer than the sources was refused for its age: $new"
    exit 1
fi
grep -q "is not a 64-bit Windows" <<< "$new" || { echo "a new Windows build did not reach the binary check: $new"; exit 1; }
echo "package-windows-age: the old build refused, the new one past the age check"
