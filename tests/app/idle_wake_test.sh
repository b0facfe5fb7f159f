#!/bin/sh
# With nothing moving the program waits for events instead of drawing, and a
# synthetic key press wakes it at once: a recovery copy is offered at start,
# the program falls idle with the question open, and Return (sent by xdotool)
# restores the copy, which leaves the folder.
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
journey_home
cfg="$HOME/.config/vandrel"
copy="$cfg/recovery-1-1-1.qdmp"
printf 'VANDREL_PROJECT 3\nbpm 97.000\ntimesig 4 4\n' >"$copy"

journey_launch "$bin"
sleep 2
# Idle: the main thread takes (almost) no CPU time. A loop that spins or draws
# every frame uses most of a core here; the bound is loose for a busy machine.
t0=$(awk '{ print $14 + $15 }' "/proc/$JOURNEY_PID/task/$JOURNEY_PID/stat")
sleep 2
t1=$(awk '{ print $14 + $15 }' "/proc/$JOURNEY_PID/task/$JOURNEY_PID/stat")
hz=$(getconf CLK_TCK)
[ $((t1 - t0)) -le $((hz * 2 / 5)) ] || journey_fail "idle main thread used $((t1 - t0)) ticks in 2 s"
[ -e "$copy" ] || journey_fail "the copy went before it was answered"

xdotool key Return
n=0
while [ -e "$copy" ]; do
    n=$((n + 1))
    [ $n -gt 20 ] && journey_fail "the idle program did not act on the key within 2 s"
    sleep 0.1
done
kill -TERM "$JOURNEY_PID"
journey_wait_exit 2
[ "$JOURNEY_RC" -eq 0 ] || journey_fail "exit code $JOURNEY_RC"
grep -q '^bpm 97' "$cfg"/recovery-*.qdmp || journey_fail "the restored project was not the offered one"
exit 0
