#!/bin/sh
# A song with two patterns and a volume ramp made by hand. The project opened
# holds a tone on "Guitar" (panned left) and, on "Keys" (panned right), two
# instances of one pattern (C4 at 0 and 1 s of the bar). In the window: the
# second instance's menu gives it a copy of the pattern, whose notes are raised
# an octave in the piano roll; the first track's arrow opens its automation rows, the foot row's "+ Lane" menu adds a
# Volume lane, two clicks in the row draw a ramp from low at 1 s to high at 3 s
# (the rows are kept as lanes.png in the build folder and the curve between the
# points is checked in the picture). Ctrl+S and Ctrl+Q; the saved project is
# rendered with --render: the left channel's level per 100 ms follows the lane
# saved, and the right channel holds each instance's own pattern's notes.
#
# At 1280 x 820 the first track's header starts at about (205, 99), its lane is 46
# px high; the arrow sits at (207..219, 113..125) of the header. Expanded, the
# rows start under the lane (y 146); each automation row is 34 px, the foot
# row 20 px; a row maps its lowest value to 5 px above its bottom and its
# highest to 5 px below its top. Time 0 is at x 372, 52 px a second.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
project="$JOURNEY_DIR/lanes.qdmp"
python3 - "$JOURNEY_DIR/tone.wav" <<'EOF2' || journey_fail "could not write the tone"
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(16384 * math.sin(2 * math.pi * 440 * i / 44100)))
                           for i in range(44100 * 4)))
EOF2
cat >"$project" <<EOF2
VANDREL_PROJECT 8
bpm 120.000
timesig 4 4
nextid 30
sample 3 "tone.wav" 00000000 0.0000 0.0000
track 1 "Guitar" 0 0 1.000 00000000 fx c:
pan 1 -1
track 2 "Keys" 0 0 1.000 00000000 fx c: midi "Dazar" 0 0
pan 2 1
pattern 2 0 "Verse"
note 2 11 60 0.000000 0.200000 0.800
note 2 12 60 1.000000 0.200000 0.800
clip 20 1 3 0.000000 4.000000 0.000000 4.000000 1.000000 0 1.000 "" 0.000000 0.000000 0 0 00000000 ""
mclip 21 2 0.000000 1.000000
mclip 22 2 2.000000 1.000000
EOF2
journey_launch "$bin" "$project"
# The second instance (2..4 s on "Keys", y 145..191) gets a pattern of its own: its
# menu's "New Pattern Here (Copy)"; clicked, it is the one the piano roll edits
# (docked at the bottom: grid from x 273, ending at y 704), where a band takes
# its notes and Shift+Up raises them an octave.
journey_click 528 168 3
journey_shot "$build/lanes_instance_menu.png"
journey_click 580 224
journey_click 528 168
journey_settle
xdotool keydown shift
journey_drag 278 494 430 700
xdotool keyup shift
journey_settle
journey_key shift+Up
journey_settle
journey_shot "$build/lanes_pattern.png"
journey_click 217 349             # back to the start: no playhead across the rows
journey_click 213 119             # the arrow: rows shown, only the foot row yet
journey_click 236 156             # "+ Lane" in the foot row
journey_shot "$JOURNEY_DIR/menu.png"
journey_click 262 172             # "Volume", the menu's first entry
# Volume spans 0 .. 1.6 over y 175 (lowest) .. 151 (highest) of the row.
journey_click 426 172             # 1 s, 0.2
journey_click 530 160             # 3 s, 1.0
journey_move 700 600
shot="$JOURNEY_DIR/window.png"
journey_shot "$shot"
convert "$shot" -crop "640x150+$((JOURNEY_OX + 206))+$((JOURNEY_OY + 100))" +repage "$build/lanes.png" ||
    journey_fail "cannot crop lanes.png"
# The ramp: at 2 s (x 478) the line crosses the row half way between the points.
hit=$(journey_column_run "$shot" 478 150 30 "$(journey_pixel "$shot" 426 172)" 1)
[ -n "$hit" ] || { cp "$JOURNEY_DIR/menu.png" "$build/lanes_menu_failed.png"; journey_fail "no ramp drawn at 2 s in the Volume row (see lanes.png)"; }
[ "$hit" -ge 162 ] && [ "$hit" -le 170 ] || journey_fail "the ramp crosses 2 s at y $hit, expected about 166"
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"
grep -q '^track 1 "Guitar"' "$project" || journey_fail "the saved project lost the track: $(cat "$project")"
grep -q '^lane 1 track.volume ' "$project" || journey_fail "the saved project holds no volume lane: $(cat "$project")"
[ "$(grep -c '^pattern 2 ' "$project")" = 2 ] && grep -q '^mclip 22 2 [0-9.]* [0-9.]* [1-9][0-9]*$' "$project" ||
    journey_fail "the saved project lacks the second pattern or the instance playing it: $(cat "$project")"
"$bin" --render "$project" "$JOURNEY_DIR/song.wav" >/dev/null 2>"$JOURNEY_DIR/render.err" ||
    journey_fail "--render failed: $(cat "$JOURNEY_DIR/render.err")"
python3 - "$project" "$JOURNEY_DIR/song.wav" <<'EOF2' || journey_fail "the render does not follow the song (above)"
import math, struct, sys, wave
points = []
for line in open(sys.argv[1]):
    f = line.split()
    if f[:3] == ["lane", "1", "track.volume"]:
        for p in f[3:]:
            q = p.split(":")
            points.append((float(q[0]), float(q[1]), len(q) > 2 and q[2] == "1"))
points.sort()
def lane(t):
    if t <= points[0][0]: return points[0][1]
    if t >= points[-1][0]: return points[-1][1]
    for (t0, v0, hold), (t1, v1, _) in zip(points, points[1:]):
        if t0 <= t < t1: return v0 if hold else v0 + (v1 - v0) * (t - t0) / (t1 - t0)
w = wave.open(sys.argv[2])
assert w.getnchannels() == 2, "the render is not stereo"
rate, n = w.getframerate(), w.getnframes()
raw = w.readframes(n)
width = w.getsampwidth()
fmt = {2: "h", 4: "i"}[width] if width != 3 else None
if width == 3:
    vals = [int.from_bytes(raw[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, len(raw), 3)]
else:
    vals = [v / float(1 << (8 * width - 1)) for v in struct.unpack("<%d%s" % (len(raw) // width, fmt), raw)]
left, right = vals[0::2], vals[1::2]
def rms(x, a, b):
    a, b = int(a * rate), int(b * rate)
    s = x[a:b]
    return math.sqrt(sum(v * v for v in s) / max(1, len(s)))
print("lane points", points)
bad = 0
for k in range(1, 39):  # 100 ms windows inside the 4 s tone
    t = k * 0.1
    want = 0.5 / math.sqrt(2) * lane(t + 0.05)
    got = rms(left, t, t + 0.1)
    if want < 0.01: continue
    db = 20 * math.log10(max(got, 1e-9) / want)
    if abs(db) > 0.5:
        bad += 1
        print("at %.1f s the left is %.2f dB off the lane" % (t, db))
rise = lambda t: 20 * math.log10(max(rms(right, t, t + 0.05), 1e-9) / max(rms(right, t - 0.06, t - 0.01), 1e-9))
played = [1.0, 2.0, 3.0]
print("right channel rises (dB) at the notes:", ["%.1f" % rise(t) for t in played])
for t in played:
    if rise(t) < 10: bad += 1; print("no note starts at %.1f s" % t)
if rms(right, 0.0, 0.05) < 0.01: bad += 1; print("no note at 0 s")
def tone(a, hz):  # level of one frequency over a stretch (Goertzel)
    a0, a1 = int(a * rate), int((a + 0.15) * rate)
    c, s1, s2 = 2 * math.cos(2 * math.pi * hz / rate), 0.0, 0.0
    for v in right[a0:a1]:
        s1, s2 = v + c * s1 - s2, s1
    return 10 * math.log10(max(s1 * s1 + s2 * s2 - c * s1 * s2, 1e-12))
c4, c5 = 261.63, 523.25
levels = [(t, tone(t + 0.02, c4), tone(t + 0.02, c5)) for t in (0.0, 1.0, 2.0, 3.0)]
print("C4 and C5 levels (dB) of each note:", ["%.1f s: %.1f %.1f" % x for x in levels])
for t, low, high in levels:
    # C4 has its own octave as an overtone; C5 has nothing at C4.
    ok = low > high if t < 2 else high > low + 20
    if not ok: bad += 1; print("the note at %.1f s is not the octave its instance's pattern holds" % t)
sys.exit(1 if bad else 0)
EOF2
exit 0
