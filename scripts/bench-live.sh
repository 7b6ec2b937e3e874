#!/usr/bin/env bash
# What open windows cost in a live session: the Release live host plays for a fixed time a song
# of silence, the demo song, and the demo song in 4 instances at once, each run once as built and
# once with repaints forced every tick (KEYPRISM_REPAINT_EVERY_TICK=1, the same build) and once
# with no window open, the runs of a case back to back. Reports each run's share of a core: the
# host's user + system time over the measured stretch (after 2 s of start-up), and the X
# server's, which runs on a core of its own (Xvfb here); the windows' own share is the host's
# as built less its share with no window. Not part of the test command: it needs quiet cores to
# mean anything. Machines differ by a factor of two here, so a figure from another day says
# little: KEYPRISM_LIVE_BASELINE runs an earlier build's bundle in the same run, in the same host,
# as a fourth run of each case.
# Usage: scripts/bench-live.sh
# Environment: KEYPRISM_BUILD_ROOT, KEYPRISM_DEPS_DIR, KEYPRISM_JOBS as for the other scripts;
#              KEYPRISM_LIVE_SECONDS (the measured stretch of each run, default 16);
#              KEYPRISM_LIVE_BASELINE (a Keyprism.vst3 of another build, for instance an earlier
#              commit's Release bundle, measured as built; default none);
#              KEYPRISM_BENCH_CORE (the host's first core, default the last one; the host also
#              gets the core before it, Xvfb the one before that).
set -euo pipefail

# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tree="$root/release"
baseline=${KEYPRISM_LIVE_BASELINE:-}
if [ -n "$baseline" ] && [ ! -d "$baseline" ]; then
    echo "bench-live.sh: KEYPRISM_LIVE_BASELINE is not a bundle's folder: $baseline" >&2
    exit 2
fi
seconds=${KEYPRISM_LIVE_SECONDS:-16}
cores=$(nproc)
core=${KEYPRISM_BENCH_CORE:-$((cores - 1))}
second=$(((core + cores - 1) % cores))
xcore=$(((core + cores - 2) % cores))

configure_preset release > "$root/bench-live.configure.log"
build_preset release --target Keyprism_VST3 keyprism-livehost keyprism-demo > "$root/bench-live.build.log"

out="$root/bench-live"
mkdir -p "$out"
livehost="$tree/tools/livehost/keyprism-livehost"
demo="$tree/demo"

# A song of silence: one track with the tempo, 4/4 and nothing else for four minutes.
python3 - "$out/silence.mid" << 'PY'
import struct, sys
def vlq (n):
    out = [n & 0x7f]
    n >>= 7
    while n:
        out.insert (0, 0x80 | (n & 0x7f))
        n >>= 7
    return bytes (out)
events = b"\x00\xff\x51\x03\x07\xa1\x20" + b"\x00\xff\x58\x04\x04\x02\x18\x08" + vlq (480 * 4 * 120) + b"\xff\x2f\x00"
with open (sys.argv[1], "wb") as f:
    f.write (b"MThd" + struct.pack (">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack (">I", len (events)) + events)
PY

# A display of our own, on its own core, big enough for four windows side by side.
display=":$((90 + RANDOM % 400))"
taskset -c "$xcore" Xvfb "$display" -screen 0 2300x1200x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null || true' EXIT

for _ in $(seq 50); do
    [ -S "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# run <name> <forced 0|1> <livehost arguments...>: prints "<host share> <X share>" in % of a core.
run()
{
    local name=$1 forced=$2
    shift 2
    local env=()
    [ "$forced" -eq 1 ] && env=(KEYPRISM_REPAINT_EVERY_TICK=1)
    env DISPLAY="$display" "${env[@]}" taskset -c "$core,$second" "$livehost" --duration $((seconds + 4)) "$@" \
        > "$out/$name-$forced.log" 2>&1 &
    local host=$!
    sleep 2
    local h0 x0 t0 h1 x1 t1
    h0=$(ticks "$host") x0=$(ticks "$xvfb") t0=$(date +%s.%N)
    sleep "$seconds"
    h1=$(ticks "$host") x1=$(ticks "$xvfb") t1=$(date +%s.%N)
    wait "$host"
    python3 -c "import sys; h0, h1, x0, x1, t0, t1, hz = map (float, sys.argv[1:]); \
print (f'{100 * (h1 - h0) / hz / (t1 - t0):.1f} {100 * (x1 - x0) / hz / (t1 - t0):.1f}')" "$h0" "$h1" "$x0" "$x1" "$t0" "$t1" "$hz"
}

report="$root/bench-live-report.md"
{
    echo "# Keyprism in a live host"
    echo
    echo "Release build, the live host on cores $core and $second, Xvfb on core $xcore; each run measured over $seconds s after 2 s of start-up."
    echo "Share of one core: user + system time over the stretch. \"Forced\" is the same build with a repaint every tick."
    if [ -n "$baseline" ]; then
        echo "\"Baseline\" is $baseline, as built, in the same host."
    fi
    echo
    header="| case | host, as built | host, forced | host, no window | the windows, as built | the windows, forced | X server, as built | X server, forced |"
    rule="| --- | --- | --- | --- | --- | --- | --- | --- |"
    if [ -n "$baseline" ]; then
        header="$header host, baseline | the windows, baseline |"
        rule="$rule --- | --- |"
    fi
    echo "$header"
    echo "$rule"
} > "$report"

for case in idle demo four; do
    case $case in
        idle) args=(--midi "$out/silence.mid") label="silence, 1 window" ;;
        demo) args=(--midi "$demo/keyprism-demo.mid" --state "$demo/keyprism-demo.state") label="the demo, 1 window" ;;
        four) args=(--midi "$demo/keyprism-demo.mid" --state "$demo/keyprism-demo.state" --instances 4) label="the demo, 4 instances" ;;
    esac
    read -r built xbuilt < <(run "$case" 0 "${args[@]}")
    read -r forced xforced < <(run "$case" 1 "${args[@]}")
    read -r bare _ < <(run "$case-bare" 0 "${args[@]}" --no-window)
    own=$(python3 -c "import sys; print (f'{float (sys.argv[1]) - float (sys.argv[3]):.1f} {float (sys.argv[2]) - float (sys.argv[3]):.1f}')" "$built" "$forced" "$bare")
    read -r ownbuilt ownforced <<< "$own"
    row="| $label | $built % | $forced % | $bare % | $ownbuilt % | $ownforced % | $xbuilt % | $xforced % |"
    if [ -n "$baseline" ]; then
        read -r before _ < <(run "$case-baseline" 0 "${args[@]}" --bundle "$baseline")
        ownbefore=$(python3 -c "import sys; print (f'{float (sys.argv[1]) - float (sys.argv[2]):.1f}')" "$before" "$bare")
        row="$row $before % | $ownbefore % |"
    fi
    echo "$row" >> "$report"
done

cat "$report"
