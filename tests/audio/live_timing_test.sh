#!/bin/sh
# Live playback in time: the real window plays a project with a drum hit every
# 250 ms and a sample clip every 500 ms (between the hits) through SDL's disk
# driver, which writes exactly what a sound card would play. Every onset lands
# within 1 ms of its place on the grid, and the take equals the offline render
# once the first hits are aligned.
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
journey_home
echo "master 1.000" >>"$JOURNEY_CONF"  # the monitor volume at unity, as the export
d="$JOURNEY_DIR"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$d/take.raw"

python3 - "$d" <<'EOF' || journey_fail "could not write the project"
import math, struct, sys, wave
d = sys.argv[1]
with wave.open(d + "/blip.wav", "wb") as w:  # 30 ms of 880 Hz
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 880 * i / 44100)))
                           for i in range(1323)))
lines = ["VANDREL_PROJECT 3", "bpm 120.000", "timesig 4 4", "nextid 1000",
         'sample 1 "blip.wav" 00000000 0.0000 0.0000',
         'track 2 "Drums" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000'
         ' 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000 midi "Studio" 5 0',
         'track 3 "Blips" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000'
         ' 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000']
for k in range(48):
    lines.append("note 2 %d 38 %.6f 0.050000 1.000" % (10 + k, 0.25 * k))
for k in range(24):
    lines.append('clip %d 3 1 %.6f 0.030000 0.000000 0.030000 1.000000 0 1.000 "blip" 0.000000 0.000000 0 0 00000000 ""'
                 % (100 + k, 0.125 + 0.5 * k))
lines.append("mclip 200 2 0.000000 6.000000")
open(d + "/hits.qdmp", "w").write("\n".join(lines) + "\n")
EOF

journey_launch "$bin" "$d/hits.qdmp"
journey_key space
sleep 8.5
journey_key space
journey_quit
"$bin" --render "$d/hits.qdmp" "$d/render.wav" >/dev/null 2>"$d/render.err" || journey_fail "render failed: $(cat "$d/render.err")"

python3 - "$d" <<'EOF'
import math, struct, sys
d = sys.argv[1]
raw = open(d + "/take.raw", "rb").read()
take = struct.unpack("<%df" % (len(raw) // 4), raw[: len(raw) // 8 * 8])
left = take[0::2]
if take[0::2] != take[1::2]:
    sys.exit("the channels differ")

def read_wav(path):
    b = open(path, "rb").read()
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(b):
        cid, n = b[pos:pos + 4], struct.unpack("<I", b[pos + 4:pos + 8])[0]
        body = b[pos + 8:pos + 8 + n]
        if cid == b"fmt ": fmt = struct.unpack("<HHIIHH", body[:16])
        if cid == b"data": data = body
        pos += 8 + n + (n & 1)
    tag, ch, rate, _, _, bits = fmt
    if tag == 3 and bits == 32: v = struct.unpack("<%df" % (len(data) // 4), data)
    elif bits == 16: v = [x / 32768.0 for x in struct.unpack("<%dh" % (len(data) // 2), data)]
    else: sys.exit("unexpected WAV format %d/%d" % (tag, bits))
    return list(v[0::ch])

ref = read_wav(d + "/render.wav")

def onsets(x):
    out, quiet = [], 0
    for i, v in enumerate(x):
        if abs(v) > 1e-3:
            if quiet >= 200: out.append(i)
            quiet = 0
        else:
            quiet += 1
    return out

on = onsets([0.0] * 200 + list(left))
on = [i - 200 for i in on]
if len(on) < 30:
    sys.exit("only %d onsets in the take" % len(on))
grid = sorted([0.25 * k for k in range(48)] + [0.125 + 0.5 * k for k in range(24)])
worst = 0.0
for i in on:
    t = (i - on[0]) / 44100.0
    worst = max(worst, min(abs(t - g) for g in grid))
intervals = sorted(set(round((b - a) / 44.1, 3) for a, b in zip(on, on[1:])))
print("onsets %d, intervals (ms) %s, worst distance from the grid %.3f ms" % (len(on), intervals, worst * 1000))
if worst > 0.001:
    sys.exit("an onset is %.3f ms off the grid" % (worst * 1000))

r0 = onsets([0.0] * 200 + ref)[0] - 200
n = min(len(left) - on[0], len(ref) - r0, 44100 * 7)
diff = sum((left[on[0] + k] - ref[r0 + k]) ** 2 for k in range(n))
power = sum(ref[r0 + k] ** 2 for k in range(n))
db = 10 * math.log10(diff / power + 1e-30)
print("take vs render over %.2f s: %.1f dB" % (n / 44100.0, db))
if db > -60:
    sys.exit("the take differs from the render by %.1f dB" % db)
EOF
rc=$?
[ $rc -eq 0 ] || journey_fail "live timing check failed"
exit 0
