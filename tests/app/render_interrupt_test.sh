#!/bin/sh
# `vandrel --render` interrupted by SIGINT or SIGTERM stops, exits 130 / 143,
# leaves no file at OUTPUT and no temporary file beside it; an OUTPUT that
# existed before stays byte-identical.
bin="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Ten minutes of eight synthesizer tracks with effect chains: a render of several seconds.
python3 - "$dir/long.qdmp" <<'PY'
import sys
fx = "0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000"
body, nid = [], 1
for t in range(8):
    tid = nid; nid += 1
    body.append('track %d "Synth %d" 0 0 0.500 00000000 fx c:0,1,4,6,5 %s midi "Dazar" %d 0' % (tid, t, fx, t))
    for n in range(16):
        body.append('note %d %d %d %.6f 0.400000 0.800' % (tid, nid, 48 + (n * 5 + t * 7) % 24, n * 0.5))
        nid += 1
    body.append('mclip %d %d 0.000000 600.000000' % (nid, tid)); nid += 1
open(sys.argv[1], "w").write("\n".join(["VANDREL_PROJECT 3", "bpm 120.000", "timesig 4 4", "nextid %d" % nid] + body) + "\n")
PY

mkdir "$dir/out"
fail() { echo "$*"; ls -la "$dir/out"; exit 1; }
for case in "INT 130 new" "TERM 143 new" "INT 130 existing"; do
    set -- $case
    rm -f "$dir/out/"* "$dir/out/".[!.]* 2>/dev/null
    [ "$3" = existing ] && printf 'an earlier mix\n' >"$dir/out/mix.wav"
    "$bin" --render "$dir/long.qdmp" "$dir/out/mix.wav" >/dev/null 2>"$dir/err" &
    pid=$!
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "SIG$1: the render ended before the signal"
    kill -"$1" "$pid"
    n=0
    while kill -0 "$pid" 2>/dev/null; do
        n=$((n + 1))
        # generous: the test machine may be busy; a stuck render never ends at all
        [ $n -gt 200 ] && { kill -KILL "$pid"; fail "SIG$1: render still running 20 s after the signal"; }
        sleep 0.1
    done
    wait "$pid"
    rc=$?
    [ "$rc" -eq "$2" ] || fail "SIG$1: exit code $rc, expected $2"
    if [ "$3" = existing ]; then
        printf 'an earlier mix\n' | cmp -s - "$dir/out/mix.wav" || fail "SIG$1: the existing output changed"
        [ "$(ls -A "$dir/out")" = mix.wav ] || fail "SIG$1: files left beside the output"
    else
        [ -z "$(ls -A "$dir/out")" ] || fail "SIG$1: files left behind"
    fi
done

# Not interrupted, the same command writes the file and nothing else.
"$bin" --render "$dir/long.qdmp" "$dir/out/mix.wav" --end 2 >/dev/null 2>"$dir/err" || fail "render failed: $(cat "$dir/err")"
[ "$(ls -A "$dir/out")" = mix.wav ] || fail "unexpected files after a render"
exit 0
