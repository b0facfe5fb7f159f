#!/bin/sh
# Time-stretch in the window: Alt-drag on the right edge of a 2 s clip to 3 s
# (the grid snaps it), Ctrl+S: the saved project holds the clip at 3 s with a
# "stretch" line of ratio 1.5 and the same source section, its pitch kept
# (speed 1).
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
d="$JOURNEY_DIR"
python3 - "$d" <<'EOF2' || journey_fail "could not write the sample"
import math, struct, sys, wave
with wave.open(sys.argv[1] + "/loop.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 44100))) for i in range(88200)))
EOF2
cat >"$d/stretch.qdmp" <<'EOF2'
VANDREL_PROJECT 5
bpm 120.000
timesig 4 4
nextid 100
sample 1 "loop.wav" 00000000 0.0000 0.0000
track 2 "Loop" 0 0 1.000 00000000 fx c:
clip 10 2 1 0.000000 2.000000 0.000000 2.000000 1.000000 0 1.000 "loop" 0.000000 0.000000 0 0 00000000 ""
EOF2

# At 1280 x 820 the arrangement's time 0 is at x = EDGE_X0 and the first lane's
# clip body below its fade band at y = LANE_Y; 52 px a second.
EDGE_X0=372
LANE_Y=138
journey_launch "$bin" "$d/stretch.qdmp"
x=$((EDGE_X0 + 2 * 52 - 2))
journey_move "$x" "$LANE_Y"
xdotool keydown alt
journey_drag "$x" "$LANE_Y" $((x + 52)) "$LANE_Y"
xdotool keyup alt
journey_shot "$d/stretched.png"
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"
python3 - "$d/stretch.qdmp" <<'EOF2' || { cp "$d/stretched.png" "$build/stretch_journey_failed.png"; journey_fail "the saved project does not hold the stretch"; }
import sys
lines = [l.split() for l in open(sys.argv[1])]
head = lines[0]
clip = [l for l in lines if l and l[0] == "clip" and l[1] == "10"][0]
st = [l for l in lines if l and l[0] == "stretch" and l[1] == "10"]
print("saved:", " ".join(head), "|", " ".join(clip[:9]), "|", " ".join(st[0]) if st else "no stretch line")
if int(head[1]) < 6 or not st:
    sys.exit("no stretch line in a version-6 file")
if abs(float(st[0][2]) - 1.5) > 1e-4 or abs(float(clip[5]) - 3.0) > 1e-4:
    sys.exit("ratio %s, length %s: expected 1.5 and 3" % (st[0][2], clip[5]))
if float(clip[6]) != 0 or abs(float(clip[7]) - 2.0) > 1e-6 or abs(float(clip[8]) - 1.0) > 1e-4:
    sys.exit("the source section or the speed changed")
EOF2
echo ok
