#!/usr/bin/env bash
# The main job: installs what is missing, builds the Release VST3 and LV2 bundles, the
# standalone app and the tools, installs the bundles into ~/.vst3 and ~/.lv2 (replacing older
# copies), shows that they load, plays the demo through the installed VST3 in the live host,
# renders the demo as frames and a video, makes the Linux packages in dist/ (scripts/package.sh)
# and prints where everything is.
# Usage: scripts/main.sh
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core), KEYPRISM_INSTALL_DIR (default ~/.vst3),
#              KEYPRISM_LV2_INSTALL_DIR (default ~/.lv2).
set -euo pipefail

# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
install_dir=${KEYPRISM_INSTALL_DIR:-$HOME/.vst3}
lv2_install_dir=${KEYPRISM_LV2_INSTALL_DIR:-$HOME/.lv2}
release_dir="$root/release"
bundle="$release_dir/Keyprism_artefacts/Release/VST3/Keyprism.vst3"
lv2_bundle="$release_dir/Keyprism_artefacts/Release/LV2/Keyprism.lv2"
app="$release_dir/Keyprism_artefacts/Release/Standalone/Keyprism"
livehost="$release_dir/tools/livehost/keyprism-livehost"
soak="$release_dir/tools/soak/keyprism-soak"
demo="$release_dir/demo"
lv2_uri="urn:quillmark:keyprism"

echo "==== setup ===="
bash scripts/setup.sh

echo "==== fetch ===="
bash scripts/fetch-sources.sh "$deps"

echo "==== build ===="
configure_preset release
build_preset release
[ -f "$bundle/Contents/x86_64-linux/Keyprism.so" ] || { echo "main: the build left no bundle at $bundle" >&2; exit 1; }
[ -f "$lv2_bundle/manifest.ttl" ] || { echo "main: the build left no LV2 bundle at $lv2_bundle" >&2; exit 1; }
[ -x "$app" ] || { echo "main: the build left no app at $app" >&2; exit 1; }
for tool in "$livehost" "$soak"; do
    [ -x "$tool" ] || { echo "main: the build left no $(basename "$tool") at $tool" >&2; exit 1; }
done

echo "==== install ===="
mkdir -p "$install_dir"
rm -rf "${install_dir:?}/Keyprism.vst3"
cp -R "$bundle" "$install_dir/"
installed="$install_dir/Keyprism.vst3"
echo "installed: $installed"
mkdir -p "$lv2_install_dir"
rm -rf "${lv2_install_dir:?}/Keyprism.lv2"
cp -R "$lv2_bundle" "$lv2_install_dir/"
lv2_installed="$lv2_install_dir/Keyprism.lv2"
echo "installed: $lv2_installed"

echo "==== check ===="
# The SDK's validator loads the installed bundle as a host would.
validator=$(bash scripts/build-validator.sh "$deps" "$root/validator" | tail -n 1)
log="$root/validator-installed.log"
status=0
"$validator" -e "$installed" > "$log" 2>&1 || status=$?
result=$(grep -a 'Result: ' "$log" | tail -n 1 | sed 's/^[[:space:]]*//' || true)
echo "validator: ${result:-no result line (see $log)}"
if [ "$status" -ne 0 ] || ! grep -q 'Result: [1-9][0-9]* tests passed, 0 tests failed' <<< "$result"; then
    echo "main: the validator rejected the installed bundle (exit $status, log $log)" >&2
    exit 1
fi

# lilv, the library LV2 hosts share, must find the plug-in in the installed bundle.
lv2_log="$root/lv2info-installed.log"
LV2_PATH="$lv2_install_dir" lv2info "$lv2_uri" > "$lv2_log" 2>&1 || { cat "$lv2_log" >&2; echo "main: lv2info cannot read $lv2_uri" >&2; exit 1; }
grep -q "Bundle: *file://$lv2_installed/" "$lv2_log" || { echo "main: lv2info finds $lv2_uri elsewhere than in $lv2_installed (log $lv2_log)" >&2; exit 1; }
lv2_ports=$(grep -c '^[[:space:]]*Port [0-9]*:' "$lv2_log")
echo "lv2info:   $lv2_uri in $lv2_installed, $lv2_ports ports"

# The live host plays the demo song in real time through the installed VST3, as a DAW would,
# and grabs its editor's window from a virtual display.
capture="$release_dir/livehost-capture.png"
rm -f "$capture"
livehost_log="$root/livehost-installed.log"
xvfb-run -a "$livehost" --bundle "$installed" --midi "$demo/keyprism-demo.mid" --state "$demo/keyprism-demo.state" \
    --capture 4 --capture-out "$capture" > "$livehost_log" 2>&1 || { cat "$livehost_log" >&2; echo "main: the live host could not play the installed bundle" >&2; exit 1; }
[ -s "$capture" ] || { echo "main: the live host left no capture at $capture (log $livehost_log)" >&2; exit 1; }
echo "livehost:  played the demo through $installed for 4 s, window captured"

echo "==== demo ===="
# The demo song played through the processor and painted by the editor, frame by frame, in both
# views, and the note view as a video too.
build_preset release --target keyprism-render-demo
render="$release_dir/render"
video="$render/keyprism-demo.mp4"
for view in note chord; do
    [ -f "$render/$view/contact-sheet.png" ] || { echo "main: the demo render left no $view contact sheet" >&2; exit 1; }
done
# The video holds one frame for each PNG frame of the note view, as ffprobe counts them.
frames=$(find "$render/note" -name 'frame-?????.png' | wc -l)
probed=$(ffprobe -v error -select_streams v:0 -count_packets \
    -show_entries stream=codec_name,width,height,pix_fmt,nb_read_packets -of csv=p=0 "$video" 2> /dev/null || true)
IFS=, read -r codec width height pix_fmt packets <<< "$probed"
if [ "$codec/$pix_fmt/$packets" != "h264/yuv420p/$frames" ]; then
    echo "main: the demo video $video is not H.264 yuv420p with $frames frames (ffprobe: ${probed:-nothing})" >&2
    exit 1
fi

echo "==== package ===="
# The tarball and the .deb from this tree, each read back; the .deb's copy is loaded by the
# validator and lv2info. The Windows zip too when a Windows build is in the build root.
bash scripts/package.sh --tree "$release_dir" --config Release --out "$repo/dist" --check --validator "$validator"
version=$(tr -d '[:space:]' < VERSION)

echo "==== done ===="
echo "bundle:    $installed"
echo "binary:    $installed/Contents/x86_64-linux/Keyprism.so"
echo "validator: $result"
echo "lv2:       $lv2_installed ($lv2_uri)"
echo "app:       $app"
echo "renderer:  $release_dir/tools/renderer/keyprism-render"
echo "livehost:  $livehost (capture: $capture)"
echo "soak:      $soak"
echo "demo:      $demo/keyprism-demo.mid, $demo/keyprism-demo.state"
echo "frames:    $render/note/frame-*.png, $render/chord/frame-*.png"
echo "contact:   $render/note/contact-sheet.png, $render/chord/contact-sheet.png"
echo "video:     $video (${width}x$height, $packets frames, $(du -h "$video" | cut -f1))"
echo "packages:  $repo/dist/keyprism-$version-linux-x86_64.tar.gz, $repo/dist/keyprism_${version}_amd64.deb"
