#!/bin/sh
# CPU time of the running program under Xvfb, read from /proc: idle with an
# empty project, then playing a small project (one synthesizer track with a
# pattern and two audio-free tracks), each over 10 seconds. Reports the main
# (drawing) thread and the whole process (audio mixing included) separately.
#   sh bench/idle_cpu.sh [path/to/vandrel]      (default: build/vandrel)
# Goals: idle under 1% of one core; playing under 15% of one core for drawing.
set -e
bin=$(realpath "${1:-build/vandrel}")
[ -n "$IDLE_BENCH_IN_XVFB" ] || IDLE_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24" sh "$0" "$bin"
. "$(dirname "$0")/../tests/support/journey.sh"
journey_home
hz=$(getconf CLK_TCK)

# utime + stime of the process, and of its main thread, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$JOURNEY_PID/stat"; }
main_ticks() { awk '{ print $14 + $15 }' "/proc/$JOURNEY_PID/task/$JOURNEY_PID/stat"; }
measure() {  # label
    sleep 2
    a=$(ticks); m=$(main_ticks)
    sleep 10
    b=$(ticks); n=$(main_ticks)
    awk -v l="$1" -v a="$a" -v b="$b" -v m="$m" -v n="$n" -v hz="$hz" 'BEGIN {
        printf "%-8s drawing (main thread) %5.1f%% of one core, whole process %5.1f%%\n", l, (n - m) * 100 / (hz * 10), (b - a) * 100 / (hz * 10) }'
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
