#!/bin/sh
# Without a usable output device the program runs on silently and prints
# nothing: the ALSA driver on a machine without a card, and the default driver
# choice, each for a few frames of the real window.
bin="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir"
for driver in alsa default; do
    if [ "$driver" = default ]; then unset SDL_AUDIODRIVER; else export SDL_AUDIODRIVER="$driver"; fi
    xvfb-run -a "$bin" --frames 3 >"$dir/out" 2>"$dir/err"
    rc=$?
    [ $rc -eq 0 ] || { echo "$driver: exited $rc"; cat "$dir/err"; exit 1; }
    [ -s "$dir/err" ] && { echo "$driver: unexpected standard error:"; cat "$dir/err"; exit 1; }
    [ -s "$dir/out" ] && { echo "$driver: unexpected standard output:"; cat "$dir/out"; exit 1; }
done
exit 0
