#!/bin/sh
# The self-test passes with nothing but its documented lines, reports exactly
# one broken check, and two runs at once do not disturb each other.
bin="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir"
unset DISPLAY WAYLAND_DISPLAY
fail() { echo "$*"; exit 1; }

# Only the verdict and the documented diagnostic lines may appear.
allowed='^(Vandrel self-test: |  \[[^]]*\] pitch crossings=|  \[[^]]*\] encode err: |  \[sf2\] |self-test: mp4 mux|  mp4 selftest detail: )'

"$bin" --selftest >"$dir/a.out" 2>"$dir/a.err" &
pa=$!
"$bin" --selftest >"$dir/b.out" 2>"$dir/b.err" &
pb=$!
wait $pa; ra=$?
wait $pb; rb=$?
for r in a b; do
    tail -n 1 "$dir/$r.out" | grep -qx 'Vandrel self-test: PASS (0 failures)' || { cat "$dir/$r.out"; fail "run $r did not pass"; }
    grep -Ev "$allowed" "$dir/$r.out" && fail "run $r printed undocumented lines"
    [ -s "$dir/$r.err" ] && { cat "$dir/$r.err"; fail "run $r wrote to standard error"; }
done
[ $ra -eq 0 ] && [ $rb -eq 0 ] || fail "exit codes $ra $rb"
[ -e "$dir/.config/vandrel/vandrel.conf" ] && fail "self-test wrote the settings file"

VANDREL_SELFTEST_BREAK_GRID=1 "$bin" --selftest >"$dir/c.out" 2>"$dir/c.err"
rc=$?
[ $rc -eq 1 ] || fail "broken check exited $rc"
[ "$(grep -c '^SELF-TEST FAIL: ' "$dir/c.out")" -eq 1 ] || { cat "$dir/c.out"; fail "expected exactly one failure line"; }
grep -qx 'SELF-TEST FAIL: auto unit is 16th at 200px/s' "$dir/c.out" || fail "wrong failure line"
tail -n 1 "$dir/c.out" | grep -qx 'Vandrel self-test: FAIL (1 failures)' || fail "wrong verdict"
exit 0
