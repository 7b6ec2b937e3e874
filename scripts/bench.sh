#!/usr/bin/env bash
# Builds the Release benchmarks and the renderer, runs them pinned to one core (the noteLock
# measurements on two, since they time one thread against another) and writes a short markdown
# report: each picture's time with the fast painters and with the plain juce::Graphics painter
# from the same run, their ratio, the renderer's frames per second on the demo song, the first
# frames of a window opened after 2,000 releases and what long chord lists cost.
# Usage: scripts/bench.sh
# Environment: KEYPRISM_BUILD_ROOT (default build), KEYPRISM_DEPS_DIR (default <root>/deps),
#              KEYPRISM_JOBS (default: every core), KEYPRISM_BENCH_CORE (the core to run on,
#              default the last one; the core before it is the second).
set -euo pipefail

# shellcheck source=scripts/build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tree="$root/bench"
cores=$(nproc)
core=${KEYPRISM_BENCH_CORE:-$((cores - 1))}
second=$(((core + cores - 1) % cores))
[ "$second" -eq "$core" ] && second=$(((core + 1) % cores))

configure_preset bench > "$tree.configure.log"
build_preset bench > "$tree.build.log"

bench="$tree/benchmarks/keyprism_benchmarks"
out="$tree/results"
mkdir -p "$out"

# Repetitions give medians: the machines these run on are shared and their speed wanders for
# seconds at a time. Interleaved at random, the repetitions of a picture and of its plain
# painter meet the slow stretches alike, so that their ratio wanders much less than either.
taskset -c "$core" "$bench" --benchmark_filter='^(processBlock|frameTick|paint)' \
    --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/timings.json" --benchmark_out_format=json > "$out/timings.txt"
taskset -c "$core,$second" "$bench" --benchmark_filter='^(noteLockHold|audioThreadWait)' \
    --benchmark_repetitions=3 \
    --benchmark_out="$out/notelock.json" --benchmark_out_format=json > "$out/notelock.txt"
taskset -c "$core" "$bench" --benchmark_filter='^(openAfterReleases|chordList)' \
    --benchmark_out="$out/session.json" --benchmark_out_format=json > "$out/session.txt"

# The renderer on the demo song's note view, on the same core; it prints its frames per second.
demo="$tree/demo"
taskset -c "$core" "$tree/tools/renderer/keyprism-render" --midi "$demo/keyprism-demo.mid" --state "$demo/keyprism-demo.state" \
    --out "$out/render" > "$out/render.txt" 2> /dev/null

report="$tree/benchmark-report.md"
python3 - "$out/timings.json" "$out/notelock.json" "$core" "$second" "$out/render.txt" "$out/session.json" > "$report" << 'PY'
import json, re, statistics, sys

timings = json.load (open (sys.argv[1]))
locks = json.load (open (sys.argv[2]))
frame_ms = 16.7
scale = { "ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3 }

medians = {}
for b in timings["benchmarks"]:
    if b.get ("aggregate_name") == "median":
        medians[b["run_name"]] = b["real_time"] * scale[b["time_unit"]]

def time (ms):
    return f"{ms * 1000:.1f} µs" if ms < 0.1 else f"{ms:.2f} ms"

print ("# Keyprism benchmarks\n")
print (f"Release build, one core (core {sys.argv[3]}), medians of 9 repetitions interleaved at random. Frame budget {frame_ms} ms.\n")
print ("## Painters: the fast paths against the plain juce::Graphics painter, same run\n")
print ("| picture | current | plain | current / plain | share of 16.7 ms |")
print ("|---|---|---|---|---|")
# Each picture's current and plain runs. The held notes' bars are copied from the frame before
# while they stay the same; the frame after they change draws them, against the same plain time.
pictures = [("note view, empty", "paintNoteView/{}/empty"),
            ("note view, typical (10 held, 300 sparks)", "paintNoteView/{}/typical"),
            ("note view, worst (88 held, 88 fading, 1502 sparks)", "paintNoteView/{}/worst")]
for chords in (0, 100):
    for panel in (0, 1):
        pictures.append ((f"chord view, {chords} chords" + (", panel open" if panel else ""),
                          f"paintChordView/{{}}/chords:{chords}/panel:{panel}"))
pictures = [(label, key.format ("current"), key.format ("reference")) for label, key in pictures]
pictures.insert (3, ("note view, worst, the held notes changed since the frame before",
                     "paintNoteView/current/worstHeldChanged", "paintNoteView/reference/worst"))
pictures.insert (4, ("the 1502 sparks alone", "paintSparks/reference:0", "paintSparks/reference:1"))
for label, current_key, plain_key in pictures:
    current, plain = medians.get (current_key), medians.get (plain_key)
    if current is None or plain is None:
        continue
    print (f"| {label} | {time (current)} | {time (plain)} | {100 * current / plain:.1f} % | {100 * current / frame_ms:.1f} % |")

print ("\n## Frame tick\n")
print ("| case | time | share of 16.7 ms |")
print ("|---|---|---|")
for name, ms in medians.items():
    if name.startswith ("frameTick"):
        print (f"| {name} | {time (ms)} | {100 * ms / frame_ms:.2f} % |")

render = open (sys.argv[5]).read()
speed = re.search (r"([0-9.]+) frames per second \(([0-9]+) frames painted and written in ([0-9.]+) s\)", render)
print ("\n## Renderer\n")
if speed:
    print (f"`keyprism-render` on the demo song's note view: {speed.group (1)} frames per second "
           f"({speed.group (2)} frames painted and written as PNG in {speed.group (3)} s).")
else:
    print ("`keyprism-render` printed no speed; see render.txt.")

print ("\n## processBlock against an empty processor\n")
print ("| block | Keyprism, fading list full (no editor) | Keyprism, fading list drained | empty processor | ratio full / drained to empty |")
print ("|---|---|---|---|---|")
for samples in (64, 512):
    for events in (0, 8, 64):
        key = f"samples:{samples}/events:{events}"
        full = medians.get (f"processBlockKeyprism/fadingFull/{key}")
        drained = medians.get (f"processBlockKeyprism/fadingDrained/{key}")
        empty = medians.get (f"processBlockEmpty/drained/{key}")
        if None in (full, drained, empty):
            continue
        print (f"| {samples} samples, {events} events | {full * 1e6:.0f} ns | {drained * 1e6:.0f} ns | {empty * 1e6:.1f} ns | {full / empty:.0f} / {drained / empty:.0f} |")

print (f"\n## noteLock (88 held notes, 2048 fading records; cores {sys.argv[3]} and {sys.argv[4]})\n")
print ("| measurement | median | high percentile | longest |")
print ("|---|---|---|---|")
holds = [b for b in locks["benchmarks"] if b["name"].startswith ("noteLockHold")]
waits = [b for b in locks["benchmarks"] if b["name"].startswith ("audioThreadWait")]
if holds:
    med = lambda k: statistics.median (b[k] for b in holds)
    print (f"| tick's hold of noteLock, timed from outside | {med ('hold_median_us'):.1f} µs | p99 {med ('hold_p99_us'):.1f} µs | {max (b['hold_max_us'] for b in holds):.1f} µs |")
if waits:
    med = lambda k: statistics.median (b[k] for b in waits)
    print (f"| processBlock on the audio thread while the editor ticks | {med ('call_median_us'):.2f} µs | p99.9 {med ('call_p99_9_us'):.1f} µs | {max (b['call_max_us'] for b in waits):.1f} µs |")

session = { b["name"]: b for b in json.load (open (sys.argv[6]))["benchmarks"] }
opened = next ((b for name, b in session.items() if name.startswith ("openAfterReleases")), None)
print (f"\n## A long session (core {sys.argv[3]}, one run)\n")
if opened:
    print (f"A window opened after 2,000 releases, its first 90 frames: the first took {opened['firstFrameMs']:.2f} ms, "
           f"the slowest {opened['slowestFrameMs']:.2f} ms, and {opened['framesOver16.7ms']:g} ran over {frame_ms} ms.\n")
print ("| chords | save | load | Add and Del in the store | a Del click in the open panel | opening and closing the panel |")
print ("|---|---|---|---|---|---|")
def ms (name):
    b = session.get (name)
    return time (b["real_time"] * scale[b["time_unit"]]) if b else "-"
for count in (1000, 10000, 100000):
    print (f"| {count:,} | {ms (f'chordListSave/chords:{count}')} | {ms (f'chordListLoad/chords:{count}')} | {ms (f'chordListAddAndRemove/chords:{count}')} "
           f"| {ms (f'chordListDelClick/chords:{count}/manual_time')} | {ms (f'chordListPanelOpenClose/chords:{count}')} |")
print ("\nA list past 10,000 chords is set in place, as none of the plug-in's writers can; a restore keeps the first 10,000.")
PY

echo "$report"
