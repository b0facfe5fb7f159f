#!/bin/sh
# The demo song renders from the command line to every format, with no warning
# (every sample it names was made by the build and is found), and no output is
# silent: ffmpeg decodes each file and measures its loudest sample.
bin="$1"
build="$2"
song="$build/examples/demo/demo.qdmp"
cover="$build/generated/icons/hicolor/256x256/apps/vandrel.png"
[ -f "$song" ] || { echo "no demo song at $song (the build makes it)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir"
fail=0
for fmt in wav flac mp3 ogg mp4; do
    out="$dir/demo.$fmt"
    extra=""
    [ "$fmt" = mp4 ] && extra="--cover $cover"
    # shellcheck disable=SC2086
    "$bin" --render "$song" "$out" --format "$fmt" --title "Demo" $extra >"$dir/out.txt" 2>"$dir/err.txt"
    rc=$?
    if [ $rc -ne 0 ] || [ -s "$dir/err.txt" ]; then
        echo "$fmt: exit $rc, standard error:"
        cat "$dir/err.txt"
        fail=1
        continue
    fi
    [ -s "$out" ] || { echo "$fmt: no file"; fail=1; continue; }
    # Loudest sample in dB (0 is full scale); silence reads -91 or lower.
    peak=$(ffmpeg -v info -nostats -i "$out" -map 0:a -af volumedetect -f null - 2>&1 |
        sed -n 's/.*max_volume: \([-0-9.]*\) dB.*/\1/p')
    len=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
    echo "$fmt: peak $peak dB, $len s"
    awk -v p="$peak" 'BEGIN { exit !(p != "" && p > -30) }' || { echo "$fmt: silent or nearly so"; fail=1; }
    awk -v l="$len" 'BEGIN { exit !(l != "" && l >= 15.9) }' || { echo "$fmt: shorter than the song's 16 s"; fail=1; }
done
exit $fail
