#!/bin/sh
# Times our SoundFont rendering of a dense minute of General MIDI notes against
# FluidSynth rendering the same notes from a MIDI file, in the same run.
# Usage: sh bench/sf2_vs_fluidsynth.sh [build dir]
set -e
BUILD=${1:-build}
SF2=/usr/share/sounds/sf2/TimGM6mb.sf2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

SF2_BENCH_MIDI="$dir/dense.mid" "$BUILD/bench/bench_soundfont" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true | tee "$dir/ours.txt"

# FluidSynth: load + render of the same file (no reverb, no chorus), best of 3.
best=""
for i in 1 2 3; do
    start=$(date +%s.%N)
    fluidsynth -ni -q -R 0 -C 0 -F "$dir/out.wav" -r 44100 "$SF2" "$dir/dense.mid" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(awk "BEGIN{print $end - $start}")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
done
len=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$dir/out.wav" 2>/dev/null || echo 60)
echo "fluidsynth: best of 3 = ${best} s for ${len} s of audio (load + render + WAV) -> $(awk "BEGIN{printf \"%.1f\", $len / $best}")x real time"
# FluidSynth's load time: start-up and exit on an empty song with and without
# the bank, best of 3 each; the difference is the bank's load.
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\004\000\377\057\000' > "$dir/empty.mid"
best_of3() {
    b=""
    for i in 1 2 3; do
        start=$(date +%s.%N)
        fluidsynth -ni -q -R 0 -C 0 -F "$dir/empty.wav" -r 44100 "$@" "$dir/empty.mid" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(awk "BEGIN{print $end - $start}")
        if [ -z "$b" ] || awk "BEGIN{exit !($t < $b)}"; then b=$t; fi
    done
    echo "$b"
}
with=$(best_of3 "$SF2")
without=$(best_of3)
echo "fluidsynth: empty song with the bank $(awk "BEGIN{printf \"%.3f\", $with}") s, without $(awk "BEGIN{printf \"%.3f\", $without}") s -> load about $(awk "BEGIN{printf \"%.1f\", ($with - $without) * 1000}") ms"
