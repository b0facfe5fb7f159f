#!/bin/sh
# Pitch of single SoundFont notes from TimGM6mb: our player against FluidSynth
# rendering the same notes (no reverb, no chorus), fundamentals estimated on the
# steady part of each note. Prints per note both frequencies and the difference in
# cents, then the largest difference. Exits non-zero when it exceeds 5 cents.
# Usage: sh bench/sf2_pitch_vs_fluidsynth.sh [build dir]
set -e
BUILD=${1:-build}
SF2=/usr/share/sounds/sf2/TimGM6mb.sf2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$BUILD/bench/sf2_pitch" midi "$dir"
for mid in "$dir"/note_*.mid; do
    fluidsynth -ni -q -R 0 -C 0 -F "${mid%.mid}.wav" -r 44100 "$SF2" "$mid" >/dev/null 2>&1
done
"$BUILD/bench/sf2_pitch" compare "$dir"
