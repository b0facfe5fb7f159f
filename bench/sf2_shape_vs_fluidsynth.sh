#!/bin/sh
# Single notes of at least 12 TimGM6mb presets (piano, strings, plucked,
# percussive, a layered preset, drum kit notes with an exclusive class): our
# SoundFont voice against FluidSynth rendering the same notes (no reverb, no
# chorus). Loudness in 20 ms windows over the note and its release, peaks matched,
# FluidSynth's block of latency taken off, a layered preset's zones rendered one at
# a time and their powers added: within 3 dB where FluidSynth is above -40 dB;
# pitch within 5 cents. Exits non-zero beyond these limits.
# Usage: sh bench/sf2_shape_vs_fluidsynth.sh [build dir]
set -e
BUILD=${1:-build}
SF2=/usr/share/sounds/sf2/TimGM6mb.sf2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$BUILD/bench/sf2_shape" midi "$dir"
for mid in "$dir"/note_*.mid; do
    fluidsynth -ni -q -R 0 -C 0 -F "${mid%.mid}.wav" -r 44100 "$SF2" "$mid" >/dev/null 2>&1
done
# Layered presets, zone by zone: the bank with one zone left, the note's MIDI file.
for bank in "$dir"/note_*_z*.sf2; do
    [ -e "$bank" ] || continue
    fluidsynth -ni -q -R 0 -C 0 -F "${bank%.sf2}.wav" -r 44100 "$bank" "${bank%_z*}.mid" >/dev/null 2>&1
done
"$BUILD/bench/sf2_shape" compare "$dir"
