#!/bin/sh
# Renders the reference project from the command line and reports the speed
# (x real time) and peak memory of the whole process.
#   sh bench/render_cli.sh [path/to/vandrel] [minutes]   (default: build/vandrel, 3)
# With minutes (a multiple of 3) the arrangement repeats to that length, for the
# peak memory of long renders (it should not grow with the length).
# WIDE=1 writes the project as a version 6 file, whose reverbs, delays and choruses
# take their stereo form (width 1); otherwise it is a version 3 file (width 0, the
# mono effects in both channels).
# Reference project: 16 audio tracks with 200 clips over 3 minutes, 4 MIDI
# tracks with 400 notes, effect chains on half of the tracks.
set -e
bin=${1:-build/vandrel}
minutes=${2:-3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for f in 110 220 330 440; do
    ffmpeg -v error -f lavfi -i "sine=frequency=$f:duration=4:sample_rate=44100" -ac 1 -y "$dir/tone$f.wav"
done

python3 - "$dir" "$minutes" "${WIDE:-0}" <<'PY'
import sys
d = sys.argv[1]
reps = max(1, int(sys.argv[2]) // 3)
wide = sys.argv[3] == "1"
fx = "0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000"
lines = ["VANDREL_PROJECT %d" % (6 if wide else 3), "bpm 120.000", "timesig 4 4"]
body = []
nid = 1
samples = []
for f in (110, 220, 330, 440):
    body.append('sample %d "%s/tone%d.wav" 00000000 0.0000 0.0000' % (nid, d, f))
    samples.append(nid); nid += 1
tracks = []
for t in range(16):
    chain = "c:0,1,4" if t % 2 == 0 else "c:"
    body.append('track %d "Audio %d" 0 0 0.500 00000000 fx %s %s' % (nid, t, chain, fx))
    tracks.append(nid); nid += 1
midi = []
for t in range(4):
    chain = "c:6,5" if t % 2 == 0 else "c:"
    body.append('track %d "Synth %d" 0 0 0.500 00000000 fx %s %s midi "%s" %d 0' % (nid, t, chain, fx, ["Dazar", "Studio", "Mellow", "Class"][t], t))
    midi.append(nid); nid += 1
for i in range(200 * reps):
    tid = tracks[i % 16]
    start = (i % 200 // 16) * 14.4 + (i % 16) * 0.5 + 180.0 * (i // 200)
    body.append('clip %d %d %d %.6f 3.000000 0.000000 3.000000 1.000000 0 1.000 "c" 0.050000 0.050000 0 0 00000000 ""' % (nid, tid, samples[i % 4], start))
    nid += 1
for t, tid in enumerate(midi):
    for n in range(100):
        body.append('note %d %d %d %.6f 0.400000 0.800' % (tid, nid, 48 + (n * 5 + t * 7) % 24, n * 0.45))
        nid += 1
    for k in range(4 * reps):  # four instances of 45 s cover each three minutes
        body.append('mclip %d %d %.6f 22.500000' % (nid, tid, k * 45.0))
        nid += 1
lines.append("nextid %d" % nid)
open(d + "/reference.qdmp", "w").write("\n".join(lines + body) + "\n")
PY

/usr/bin/time -v "$bin" --render "$dir/reference.qdmp" "$dir/out.wav" >/dev/null 2>"$dir/time"
secs=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time" | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time")
cpu=$(awk -F': ' '/User time|System time/ { t += $2 } END { print t }' "$dir/time")
len=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$dir/out.wav")
awk -v s="$secs" -v l="$len" -v kb="$kb" -v cpu="$cpu" 'BEGIN {
    printf "reference project: %.1f s of audio rendered in %.2f s = %.0fx real time, CPU %.2f s (%.1f ms per s of audio), peak memory %.1f MB\n", l, s, (s > 0 ? l / s : 0), cpu, (l > 0 ? 1000 * cpu / l : 0), kb / 1024 }'
