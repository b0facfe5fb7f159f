#!/bin/sh
# The real window under Xvfb runs three frames and exits 0; with no display at
# all the program prints the fatal line on standard error and exits 1.
bin="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir"
mkdir "$dir/.config"

xvfb-run -a "$bin" --frames 3 >"$dir/out" 2>"$dir/err"
rc=$?
[ $rc -eq 0 ] || { echo "window run exited $rc"; cat "$dir/err"; exit 1; }
[ -f "$dir/.config/vandrel/vandrel.conf" ] || { echo "settings not written on quit"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --frames 3 >"$dir/out" 2>"$dir/err"
rc=$?
[ $rc -eq 1 ] || { echo "headless run exited $rc, expected 1"; exit 1; }
printf 'Vandrel: fatal init error (no GL context).\n' | cmp -s - "$dir/err" || {
    echo "unexpected standard error:"; cat "$dir/err"; exit 1; }
[ -s "$dir/out" ] && { echo "unexpected standard output"; exit 1; }
exit 0
