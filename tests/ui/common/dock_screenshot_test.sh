#!/bin/sh
# The real window under Xvfb: start the program at 1280 x 820, let it draw,
# take a screenshot of the screen (kept as dock_screenshot.png in the build
# folder) and check that the menu bar, the tab strips of the left and right
# columns and the borders between top bar, centre, bottom bar and the side
# columns are where the dock layout puts them.
#
# Layout at 1280 x 820 with the 16 px font: menu bar 22 px, so the dock area is
# (0, 22, 1280, 798): left column 204 px, right column 290 px from x 990, middle
# column 786 px from x 204 with the top bar at y 22 (30 px), the centre at y 52
# (690 px) and the bottom bar at y 742 (78 px). Without a project there is no
# MIDI track, so the piano roll stays closed and its node under the bottom bar
# is folded away.
bin="$1"
build="$2"
shot="$build/dock_screenshot.png"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir"
rm -f "$shot"
# The pointer calibration counts as done, so the first-run probe stays away.
mkdir -p "$dir/.config/vandrel"
printf 'configVersion 2\nmouseCalibSeen 1\n' >"$dir/.config/vandrel/vandrel.conf"

cat >"$dir/inner.sh" <<'EOF'
bin="$1"; shot="$2"; dir="$3"
title="Vandrel v0.0.1.12 - Sampler DAW"
"$bin" --width 1280 --height 820 >"$dir/out" 2>&1 &
pid=$!
n=0
until xwininfo -name "$title" >/dev/null 2>&1; do
    n=$((n + 1))
    if [ $n -gt 100 ] || ! kill -0 $pid 2>/dev/null; then echo "no window"; cat "$dir/out"; exit 1; fi
    sleep 0.1
done
xwininfo -name "$title" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}' >"$dir/origin"
read ox oy <"$dir/origin"
# Screenshots until the menu bar and the left column's border are drawn (a busy
# machine may take several seconds for the first frames), at most ten.
at() { convert "$shot" -crop "1x1+$(($1 + ox))+$(($2 + oy))" -depth 8 rgb:- | od -An -tx1 | tr -d ' \n'; }
n=0
rc=1
while [ $n -lt 10 ]; do
    n=$((n + 1))
    sleep 1
    import -window root "$shot" || continue
    rc=0
    [ "$(at 600 10)" = 121211 ] && [ "$(at 203 300)" = 3a3a32 ] && break
done
kill -KILL $pid  # SDL turns TERM into a quit event the loop does not read
wait $pid 2>/dev/null
exit $rc
EOF

xvfb-run -a -s "-screen 0 1400x900x24" sh "$dir/inner.sh" "$bin" "$shot" "$dir" || { echo "screenshot failed"; exit 1; }
[ -s "$shot" ] || { echo "no screenshot"; exit 1; }

read ox oy <"$dir/origin"
width=$(identify -format '%w' "$shot")
stream -map rgb -storage-type char "$shot" "$dir/shot.rgb" || { echo "cannot read the screenshot"; exit 1; }

# Colour at window coordinates (x, y) as six hex digits.
px() {
    off=$(( (($2 + oy) * width + $1 + ox) * 3 ))
    od -An -tx1 -j "$off" -N 3 "$dir/shot.rgb" | tr -d ' \n'
}
fail=0
is() {  # name x y colour
    got=$(px "$2" "$3")
    [ "$got" = "$4" ] || { echo "$1 at ($2, $3): $got, expected $4"; fail=1; }
}
isnt() {  # name x y colour
    got=$(px "$2" "$3")
    [ "$got" != "$4" ] || { echo "$1 at ($2, $3): unexpected $got"; fail=1; }
}

border=3a3a32
is "menu bar" 600 10 121211
is "left column's front tab" 3 35 282820
is "right column's front tab" 993 35 282820
is "left column's right border" 203 300 $border
is "centre's left border" 204 300 $border
isnt "inside the left column" 202 300 $border
isnt "inside the centre" 205 300 $border
is "bottom bar's right border" 989 816 $border
is "right column's left border" 990 816 $border
isnt "inside the bottom bar" 988 816 $border
isnt "inside the right column" 991 816 $border
is "top bar's bottom border" 600 51 $border
is "centre's top border" 600 52 $border
isnt "inside the top bar" 600 50 $border
isnt "inside the centre" 600 53 $border
is "centre's bottom border" 220 741 $border
is "bottom bar's top border" 220 742 $border
is "bottom bar's bottom border" 220 819 $border
isnt "inside the bottom bar" 600 816 $border
exit $fail
