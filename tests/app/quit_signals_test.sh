#!/bin/sh
# SIGTERM, SIGINT and SIGHUP end the running program through its orderly quit:
# exit code 0 within a second, settings written. A modified project is kept in
# the recovery copy; after SIGKILL the copy written within the interval is
# offered at the next start, and Enter restores it.
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
journey_home
cp "$JOURNEY_CONF" "$JOURNEY_DIR/conf.orig"
cfg="$HOME/.config/vandrel"

for sig in TERM INT HUP; do
    cp "$JOURNEY_DIR/conf.orig" "$JOURNEY_CONF"
    journey_launch "$bin"
    sleep 1
    kill -"$sig" "$JOURNEY_PID"
    journey_wait_exit 1
    [ "$JOURNEY_RC" -eq 0 ] || journey_fail "SIG$sig: exit code $JOURNEY_RC"
    grep -q '^zoom ' "$JOURNEY_CONF" || journey_fail "SIG$sig: settings not written"
    ls "$cfg"/recovery-* >/dev/null 2>&1 && journey_fail "SIG$sig: recovery file left by an unmodified project"
done

# A project with an unsaved change (a sample imported into its pool) and SIGTERM: kept at once.
python3 - "$JOURNEY_DIR/kick.wav" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(i / 20.0))) for i in range(4410))); w.close()
PY
printf 'VANDREL_PROJECT 3\nbpm 120.000\ntimesig 4 4\n' >"$JOURNEY_DIR/song.qdmp"
journey_launch "$bin" "$JOURNEY_DIR/song.qdmp" --import "$JOURNEY_DIR/kick.wav"
kill -TERM "$JOURNEY_PID"
journey_wait_exit 1
[ "$JOURNEY_RC" -eq 0 ] || journey_fail "modified project, SIGTERM: exit code $JOURNEY_RC"
copy=$(ls "$cfg"/recovery-*.qdmp 2>/dev/null)
[ -n "$copy" ] || journey_fail "SIGTERM did not write the recovery copy"
grep -q 'kick.wav' "$copy" || journey_fail "the recovery copy lacks the imported sample"
rm -f "$cfg"/recovery-*

# The same edit and SIGKILL after the interval: the copy was written on time.
journey_launch "$bin" "$JOURNEY_DIR/song.qdmp" --import "$JOURNEY_DIR/kick.wav"
sleep 32
kill -KILL "$JOURNEY_PID"
wait "$JOURNEY_PID" 2>/dev/null
JOURNEY_PID=""
copy=$(ls "$cfg"/recovery-*.qdmp 2>/dev/null)
[ -n "$copy" ] || journey_fail "no recovery copy 32 s after a change"
grep -q 'kick.wav' "$copy" || journey_fail "the recovery copy lacks the imported sample"

# Next start: the offer; Enter restores. The restored project is modified and keeps
# its path, so a quit signal puts it into this instance's own copy.
journey_launch "$bin"
journey_shot "$2/recovery_offer.png"
journey_key Return
n=0
while [ -e "$copy" ]; do  # a busy machine may take a while to act on the answer
    n=$((n + 1))
    [ $n -gt 50 ] && journey_fail "the offered copy was not taken over"
    sleep 0.1
done
kill -TERM "$JOURNEY_PID"
journey_wait_exit 1
now=$(ls "$cfg"/recovery-*.qdmp 2>/dev/null)
[ -n "$now" ] || journey_fail "the restored project was not modified"
grep -q 'kick.wav' "$now" || journey_fail "the restored project lacks the edit"
grep -q "recoveryOf \"$JOURNEY_DIR/song.qdmp\"" "$now" || journey_fail "the restored project lost its path"
exit 0
