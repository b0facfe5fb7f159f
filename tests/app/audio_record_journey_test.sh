#!/bin/sh
# Recording from the sound card in the window, through SDL's disk driver (it
# reads a file as the input: a click every 500 ms). REC on the "Voice" track's
# header, R (record: the song starts), three seconds, Space, Ctrl+S: the saved
# project holds the take as a sample and a clip on that track, and the take's
# WAV beside it (read by ffprobe) holds the clicks 22050 frames apart. Then a
# second take is killed (SIGKILL) after three seconds: its file is still
# readable and holds all but at most the last second.
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
d="$JOURNEY_DIR"
python3 - "$d" <<'EOF2' || journey_fail "could not write the input and the project"
import struct, sys, wave
d = sys.argv[1]
with wave.open(d + "/bed.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"\0\0" * 44100 * 8)
frames = [0.0] * (44100 * 30)
for k in range(0, len(frames), 22050):
    frames[k] = 0.9
open(d + "/in.raw", "wb").write(struct.pack("<%df" % len(frames), *frames))
EOF2
cat >"$d/rec.qdmp" <<'EOF2'
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 100
sample 1 "bed.wav" 00000000 0.0000 0.0000
track 2 "Bed" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000
track 3 "Voice" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000
clip 10 2 1 0.000000 8.000000 0.000000 8.000000 1.000000 0 1.000 "bed" 0.000000 0.000000 0 0 00000000 ""
EOF2
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$d/out.raw" SDL_DISKAUDIOFILEIN="$d/in.raw"

# At 1280 x 820 the second track's REC toggle is centred at (340, 183).
journey_launch "$bin" "$d/rec.qdmp"
journey_click 340 183
journey_move 700 500
journey_shot "$d/armed.png"
convert "$d/armed.png" -crop "380x110+$((JOURNEY_OX + 206))+$((JOURNEY_OY + 100))" +repage "$build/audio_record_armed.png"
journey_key r
sleep 3
journey_shot "$d/recording.png"
convert "$d/recording.png" -crop "784x300+$((JOURNEY_OX + 206))+$((JOURNEY_OY + 80))" +repage "$build/audio_recording.png"
journey_key space
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"

take="$d/takes/Voice take 1.wav"
[ -f "$take" ] || journey_fail "no take file: $(ls -R "$d")"
ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 "$take" >"$d/probe" 2>&1 ||
    journey_fail "ffprobe cannot read the take: $(cat "$d/probe")"
python3 - "$d/rec.qdmp" "$take" <<'EOF2' || journey_fail "the take is not in the project as recorded"
import struct, sys
lines = [l.split() for l in open(sys.argv[1])]
samples = [l for l in lines if l and l[0] == "sample" and "take" in " ".join(l)]
if not samples:
    sys.exit("no take sample in the project")
sid = samples[0][1]
clips = [l for l in lines if l and l[0] == "clip" and l[3] == sid]
if not clips or clips[0][2] != "3":
    sys.exit("no clip of the take on the Voice track: %s" % clips)
import subprocess
raw = subprocess.run(["ffmpeg", "-v", "error", "-i", sys.argv[2], "-f", "f32le", "-ac", "1", "-"],
                     capture_output=True, check=True).stdout
v = struct.unpack("<%df" % (len(raw) // 4), raw)
clicks = [i for i, x in enumerate(v) if x > 0.5]
print("take: %.2f s, clicks at frames %s" % (len(v) / 44100, clicks[:8]))
if len(clicks) < 4 or any(b - a != 22050 for a, b in zip(clicks, clicks[1:])):
    sys.exit("clicks not 22050 frames apart")
EOF2

# A take cut short by a kill keeps what was written up to a second before.
journey_launch "$bin" "$d/rec.qdmp"
journey_click 340 183
journey_key r
sleep 3
kill -KILL "$JOURNEY_PID"
wait "$JOURNEY_PID" 2>/dev/null
JOURNEY_PID=""
part="$d/takes/Voice take 2.wav.part"
[ -f "$part" ] || journey_fail "no partial take: $(ls "$d/takes")"
secs=$(ffprobe -v error -show_entries format=duration -of csv=p=0 -f wav "$part") ||
    journey_fail "ffprobe cannot read the partial take"
echo "killed after 3 s of recording: the take holds $secs s"
python3 -c "import sys; sys.exit(0 if float('$secs') >= 2.0 else 1)" ||
    journey_fail "the killed take holds only $secs s"

# The next start offers it: Enter adds it to the pool.
journey_launch "$bin" "$d/rec.qdmp"
journey_shot "$d/offer.png"
convert "$d/offer.png" -crop "$JOURNEY_W"x"$JOURNEY_H"+"$JOURNEY_OX"+"$JOURNEY_OY" +repage "$build/audio_take_offer.png"
journey_key Return
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"
grep -q '"takes/Voice take 2.wav"' "$d/rec.qdmp" || journey_fail "the offered take is not in the saved pool: $(grep '^sample' "$d/rec.qdmp")"
[ ! -e "$part" ] || journey_fail "the partial take's file is still there"
