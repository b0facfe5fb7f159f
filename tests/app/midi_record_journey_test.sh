#!/bin/sh
# Recording from a MIDI keyboard in the window: a private `jackd -d dummy`
# (no sound card) with jack_midiseq playing C4 for 0.1 s every half second;
# the port is chosen in Options > MIDI Input (and remembered in the settings
# file) and the program plays through SDL's disk driver. The record button is
# clicked, then Play, three seconds later Stop, Ctrl+S: the saved pattern holds
# the notes played, half a second apart.
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
d="$JOURNEY_DIR"
command -v jack_midiseq >/dev/null || journey_fail "jack_midiseq is needed (Debian jackd2)"
journey_jackd
jack_midiseq keyseq 22050 0 60 4410 >"$d/midiseq.log" 2>&1 &
JOURNEY_JACK_KILL=$!
n=0
until jack_lsp 2>/dev/null | grep -q '^keyseq:out$'; do
    n=$((n + 1))
    [ $n -gt 50 ] && journey_fail "jack_midiseq did not start: $(cat "$d/midiseq.log")"
    sleep 0.1
done

# The disk driver waits whole milliseconds per block: 1024 frames (23.2 ms)
# make it keep 23.2 / 23 of real time, close enough for the spacing below.
echo "audioBuffer 1024" >>"$JOURNEY_CONF"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$d/take.raw"
cat >"$d/keys.qdmp" <<'EOF2'
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 10
track 1 "Keys" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000 midi "Dazar" 0 0
note 1 3 48 7.000000 0.500000 0.800
mclip 2 1 0.000000 8.000000
EOF2
journey_launch "$bin" "$d/keys.qdmp"
# Options (100, 11) > MIDI Input (row at y 53) > the port, second row of the submenu (400, 73).
journey_click 100 11
journey_move 120 53
journey_move 340 53
journey_move 400 73
journey_shot "$d/ports.png"
convert "$d/ports.png" -crop "500x200+$JOURNEY_OX+$JOURNEY_OY" +repage "$build/midi_input_menu.png"
journey_click 400 73
# At 1280 x 820 the transport bar's Play button is centred at (244, 349), the record button at (296, 349).
journey_click 296 349
journey_move 600 250
journey_shot "$d/armed.png"
convert "$d/armed.png" -crop "784x50+$((JOURNEY_OX + 206))+$((JOURNEY_OY + 336))" +repage "$build/record_armed.png"
journey_click 244 349
sleep 3
journey_click 244 349
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"
grep -q '^midiInput JACK:%20keyseq:out$' "$JOURNEY_CONF" || journey_fail "the chosen port is not remembered: $(cat "$JOURNEY_CONF")"

python3 - "$d/keys.qdmp" <<'EOF2' || journey_fail "the recorded notes are not as played"
import sys
starts = sorted(float(f[4]) for f in (l.split() for l in open(sys.argv[1]))
                if f and f[0] == "note" and f[3] == "60")
lengths = [float(f[5]) for f in (l.split() for l in open(sys.argv[1])) if f and f[0] == "note" and f[3] == "60"]
print("recorded C4 at", ", ".join("%.3f" % s for s in starts))
if len(starts) < 4:
    sys.exit("%d notes recorded, 5 or 6 played" % len(starts))
gaps = [b - a for a, b in zip(starts, starts[1:])]
print("gaps", ["%.3f" % g for g in gaps])
# jackd's dummy driver and SDL's disk driver each keep their own pace, and a
# busy machine can hold back a cycle of either: most notes, not every one,
# must come half a second apart by the song's clock. (Timing to the
# millisecond is the JACK unit test's.)
good = [g for g in gaps if abs(g - 0.5) <= 0.03]
if len(good) < max(2, len(gaps) // 2):
    sys.exit("notes not half a second apart: %s" % gaps)
if sum(1 for n in lengths if abs(n - 0.1) <= 0.03) < len(good):
    sys.exit("lengths not 0.1 s: %s" % lengths)
EOF2
