#!/bin/sh
# Playback through a JACK server: a private `jackd -d dummy` (no sound card),
# the program on ALSA's jack plugin (Debian's SDL has no JACK driver of its
# own; libasound2-plugins), and jack_rec recording the program's output ports
# while a song plays. The recording carries the song.
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
journey_home
d="$JOURNEY_DIR"
command -v jack_rec >/dev/null || journey_fail "jack_rec is needed (Debian jackd2)"
journey_jackd

# Four bars of a note every beat.
{
    echo "VANDREL_PROJECT 3"
    echo "bpm 120.000"
    echo "timesig 4 4"
    echo "nextid 100"
    echo 'track 1 "Keys" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000 midi "Class" 0 0'
    k=0
    while [ $k -lt 32 ]; do
        echo "note 1 $((10 + k)) $((48 + k % 12)) $(echo "$k" | awk '{printf "%.6f", $1 * 0.25}') 0.200000 0.900"
        k=$((k + 1))
    done
    echo "mclip 2 1 0.000000 4.000000"
} >"$d/song.qdmp"

ls /usr/lib/*/alsa-lib/libasound_module_pcm_jack.so >/dev/null 2>&1 ||
    journey_fail "ALSA's jack plugin is needed (Debian libasound2-plugins)"
cat >"$HOME/.asoundrc" <<'EOF'
pcm.!default {
    type plug
    slave.pcm {
        type jack
        playback_ports { 0 system:playback_1 1 system:playback_2 }
    }
}
EOF
export SDL_AUDIODRIVER=alsa
journey_launch "$bin" "$d/song.qdmp"
ports=""
n=0
while [ -z "$ports" ]; do
    n=$((n + 1))
    [ $n -gt 50 ] && journey_fail "the program has no JACK output ports: $(jack_lsp 2>&1 | tr '\n' ' ')"
    sleep 0.1
    ports=$(jack_lsp 2>/dev/null | grep -v '^system:' | head -n 2 | tr '\n' ' ')
done
journey_key space
jack_rec -f "$d/take.wav" -d 2 $ports >"$d/rec.log" 2>&1 || journey_fail "jack_rec failed: $(cat "$d/rec.log")"
journey_key space
journey_quit

python3 - "$d/take.wav" <<'EOF' || journey_fail "the JACK ports carried no song"
import struct, sys, wave
w = wave.open(sys.argv[1])
frames = w.readframes(w.getnframes())
width = w.getsampwidth()
if width == 2:
    v = struct.unpack("<%dh" % (len(frames) // 2), frames)
    peak = max(abs(x) for x in v) / 32768.0
elif width == 4:
    v = struct.unpack("<%di" % (len(frames) // 4), frames)
    peak = max(abs(x) for x in v) / 2147483648.0
else:
    sys.exit("unexpected sample width %d" % width)
print("recorded %.2f s from JACK, peak %.3f" % (w.getnframes() / w.getframerate(), peak))
sys.exit(0 if peak > 0.05 else 1)
EOF
exit 0
