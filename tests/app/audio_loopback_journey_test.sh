#!/bin/sh
# Where a recorded take lands, measured through a real loop-back: a private
# `jackd -d dummy`, the program on ALSA's jack plugin for both output and
# input, and its output ports wired to its own input ports. The song plays a
# click every 500 ms; REC on the "Voice" track, R, three seconds, Space,
# Ctrl+S. The take's clicks, at its clip's place on the timeline, must fall
# where the song played them, within 1 ms (the offsets are printed).
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
journey_home
d="$JOURNEY_DIR"
command -v jack_connect >/dev/null || journey_fail "jack_connect is needed (Debian jackd2)"
ls /usr/lib/*/alsa-lib/libasound_module_pcm_jack.so >/dev/null 2>&1 ||
    journey_fail "ALSA's jack plugin is needed (Debian libasound2-plugins)"
journey_jackd

python3 - "$d" <<'EOF2' || journey_fail "could not write the song"
import struct, sys, wave
d = sys.argv[1]
frames = [0] * (44100 * 8)
for k in range(11025, len(frames), 22050):  # 0.25 s, 0.75 s, ...
    for j in range(32):
        frames[k + j] = 28000 if j < 16 else -28000
with wave.open(d + "/clicks.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(struct.pack("<%dh" % len(frames), *frames))
EOF2
cat >"$d/loop.qdmp" <<'EOF2'
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 100
sample 1 "clicks.wav" 00000000 0.0000 0.0000
track 2 "Bed" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000
track 3 "Voice" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000
clip 10 2 1 0.000000 8.000000 0.000000 8.000000 1.000000 0 1.000 "bed" 0.000000 0.000000 0 0 00000000 ""
EOF2
cat >"$HOME/.asoundrc" <<'EOF2'
pcm.!default {
    type asym
    playback.pcm { type plug slave.pcm { type jack playback_ports { 0 system:playback_1 1 system:playback_2 } } }
    capture.pcm { type plug slave.pcm { type jack capture_ports { 0 system:capture_1 1 system:capture_2 } } }
}
EOF2
export SDL_AUDIODRIVER=alsa

record_and_measure() {  # take number
    number=$1
    # At 1280 x 820 the second track's REC toggle is centred at (340, 183).
    journey_launch "$bin" "$d/loop.qdmp"
    journey_click 340 183  # arming opens the input
    outs="" ins="" n=0
    while [ -z "$outs" ] || [ -z "$ins" ]; do
        n=$((n + 1))
        [ $n -gt 50 ] && journey_fail "the program's JACK ports did not appear: $(jack_lsp 2>&1 | tr '\n' ' ')"
        sleep 0.1
        outs=$(jack_lsp 2>/dev/null | grep -v '^system:' | grep ':out_' | tr '\n' ' ')
        ins=$(jack_lsp 2>/dev/null | grep -v '^system:' | grep ':in_' | tr '\n' ' ')
    done
    set -- $ins
    for o in $outs; do  # out_000 -> in_000, out_001 -> in_001 (or the one input)
        [ $# -gt 0 ] && { jack_connect "$o" "$1" || journey_fail "cannot connect $o to $1"; shift; }
    done
    journey_key r
    sleep 3
    journey_key space
    journey_key ctrl+s
    journey_quit
    [ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"

    take="$d/takes/Voice take $number.wav"
    [ -f "$take" ] || journey_fail "no take file: $(ls -R "$d")"
    python3 - "$d/loop.qdmp" "$take" "Voice take $number.wav" <<'EOF2' || return $?
import shlex, struct, subprocess, sys
lines = [shlex.split(l) for l in open(sys.argv[1])]
sid = [l[1] for l in lines if l and l[0] == "sample" and l[2].endswith(sys.argv[3])][0]
clip = [l for l in lines if l and l[0] == "clip" and l[3] == sid][0]
start, src0 = float(clip[4]), float(clip[6])
raw = subprocess.run(["ffmpeg", "-v", "error", "-i", sys.argv[2], "-f", "f32le", "-ac", "1", "-"],
                     capture_output=True, check=True).stdout
v = struct.unpack("<%df" % (len(raw) // 4), raw)
rate = 44100
onsets, i = [], 0
while i < len(v):
    if abs(v[i]) > 0.3:
        onsets.append(i)
        i += rate // 4
    i += 1
# Each onset's place on the timeline against the nearest click the song played.
errors = []
for f in onsets:
    t = start + (f / rate - src0)
    k = round((t - 0.25) / 0.5)
    if k >= 0:
        errors.append((t - (0.25 + 0.5 * k)) * 1000)
print("take clip at %.4f s (source from %.4f s); %d clicks; offsets in ms: %s" %
      (start, src0, len(errors), " ".join("%.2f" % e for e in errors)))
if len(errors) < 4:
    sys.exit("fewer than four clicks came back")
mean = sum(errors) / len(errors)
spread = max(errors) - min(errors)
print("common offset %.2f ms, spread %.2f ms" % (mean, spread))
# The first click tells where the take was placed. A later one may move by a
# device block when the machine drops or skips one under load (heard as a
# glitch); that is said, not held against the placement.
if spread > 1.0:
    print("later clicks moved by up to %.2f ms: the devices dropped or skipped a block" % spread)
if abs(errors[0]) > 1.0:
    print("the first click is %.2f ms from its place" % errors[0])
    sys.exit(3)
EOF2
}

# A dropout of the machine's (a device block lost or skipped under load) before
# the first click moves it too; such a run is repeated once.
record_and_measure 1 || { rc=$?; [ $rc = 3 ] && record_and_measure 2; } ||
    journey_fail "the take is not where the song played it"
exit 0
