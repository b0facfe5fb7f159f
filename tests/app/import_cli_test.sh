#!/bin/sh
# "--import" in the real program: each of the five audio extensions joins the pool
# (seen in the package exported right after it), a .mid file's track joins the
# project, a broken file does not, and the decoders print nothing on the standard
# streams.
bin="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir"
mkdir "$dir/.config"

ffmpeg -v error -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=2" -ac 2 -c:a pcm_s16le "$dir/tone.wav" &&
    cp "$dir/tone.wav" "$dir/tone.wave" &&
    flac -s -o "$dir/tone.flac" "$dir/tone.wav" &&
    lame --quiet "$dir/tone.wav" "$dir/tone.mp3" &&
    oggenc -Q -o "$dir/tone.ogg" "$dir/tone.wav" || { echo "could not make the fixtures"; exit 1; }
printf 'RIFF\004\000\000\000WAVEjunk' >"$dir/broken.wav"

run() {  # run FILE PACKAGE
    xvfb-run -a "$bin" --import "$1" --export-package "$2" --frames 2 >"$dir/out" 2>"$dir/err"
    rc=$?
    [ $rc -eq 0 ] || { echo "run with $1 exited $rc"; cat "$dir/err"; exit 1; }
    [ -s "$dir/out" ] || [ -s "$dir/err" ] && { echo "output on the standard streams for $1:"; cat "$dir/out" "$dir/err"; exit 1; }
    [ -f "$2" ] || { echo "no package for $1"; exit 1; }
}

for ext in wav wave flac mp3 ogg; do
    run "$dir/tone.$ext" "$dir/p_$ext.vdp"
    unzip -l "$dir/p_$ext.vdp" | grep -q "samples/tone\.$ext\$" || {
        echo "tone.$ext is not in the pool"; unzip -l "$dir/p_$ext.vdp"; exit 1; }
done

# A .mid file's tracks join the project (a format-0 file with one track "Tune").
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\024\000\377\003\004Tune\000\220<d\203`<\000\000\377/\000' \
    >"$dir/tune.mid"
run "$dir/tune.mid" "$dir/p_mid.vdp"
unzip -p "$dir/p_mid.vdp" '*.qdmp' | grep -q '"Tune"' || { echo "tune.mid's track is not in the project"; exit 1; }

run "$dir/broken.wav" "$dir/p_broken.vdp"
unzip -l "$dir/p_broken.vdp" | grep -q 'samples/' && { echo "a broken file joined the pool"; exit 1; }
exit 0
