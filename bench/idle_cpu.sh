#!/bin/sh
# CPU time of the running program under Xvfb, read from /proc: idle with an
# empty project, then playing a small project (one synthesizer track with a
# pattern), each over 10 seconds. Reports drawing (the main thread and the GL
# rasterizer's threads), the audio device thread and the whole process.
#   sh bench/idle_cpu.sh [path/to/vandrel]      (default: build/vandrel)
# Goals: idle under 1% of one core; playing under 15% of one core for drawing.
# "whole" repeats the playing run with partial redraws turned off.
set -e
bin=$(realpath "${1:-build/vandrel}")
[ -n "$IDLE_BENCH_IN_XVFB" ] || IDLE_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24" sh "$0" "$bin"
. "$(dirname "$0")/../tests/support/journey.sh"
journey_home
hz=$(getconf CLK_TCK)

# utime + stime per thread, in clock ticks, grouped: the main thread, the GL
# rasterizer's helper threads (llvmpipe under Xvfb), the audio device thread,
# and the whole process. Drawing = main thread + rasterizer threads.
snapshot() {
    for t in /proc/"$JOURNEY_PID"/task/*; do
        printf '%s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" "$(awk '{ print $14 + $15 }' "$t/stat")"
    done | awk -v pid="$JOURNEY_PID" '
        { all += $3 }
        $1 == pid { m = $3 }
        $2 ~ /^llvmpipe|^lp_|^gallium/ { gl += $3 }
        $2 ~ /^SDLAudio/ { au += $3 }
        END { print m + 0, gl + 0, au + 0, all + 0 }'
}
measure() {  # label
    sleep 3  # let start-up and the last input's frames finish
    a=$(snapshot)
    sleep 10
    b=$(snapshot)
    echo "$a $b" | awk -v l="$1" -v hz="$hz" '{
        p = hz * 10 / 100
        printf "%-8s drawing %5.1f%% of one core (main thread %4.1f%%, GL threads %4.1f%%), audio thread %4.1f%%, whole process %5.1f%%\n",
            l, ($5 - $1 + $6 - $2) / p, ($5 - $1) / p, ($6 - $2) / p, ($7 - $3) / p, ($8 - $4) / p }'
}

journey_launch "$bin"
measure idle
journey_quit

python3 - "$JOURNEY_DIR/small.qdmp" <<'PY'
import sys
fx = "0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000"
body, nid = [], 1
tid = nid; nid += 1
body.append('track %d "Synth" 0 0 0.500 00000000 fx c:0 %s midi "Dazar" 0 0' % (tid, fx))
for n in range(16):
    body.append('note %d %d %d %.6f 0.200000 0.800' % (tid, nid, 48 + (n * 5) % 24, n * 0.25)); nid += 1
for k in range(8):
    body.append('mclip %d %d %.6f 4.000000' % (nid, tid, k * 4.0)); nid += 1
open(sys.argv[1], "w").write("\n".join(["VANDREL_PROJECT 3", "bpm 120.000", "timesig 4 4", "nextid %d" % nid] + body) + "\n")
PY
journey_launch "$bin" "$JOURNEY_DIR/small.qdmp"
journey_key space
measure playing
journey_key space
journey_quit

# The same with every frame drawn whole, as before partial redraws, for comparison.
QD_FULL_REDRAW=1 journey_launch "$bin" "$JOURNEY_DIR/small.qdmp"
journey_key space
measure whole
journey_key space
journey_quit
