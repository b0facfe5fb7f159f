#!/bin/sh
# The export dialog and its file browser as a user meets them: File > Export
# Mixdown... on a small project, "[ EXPORT... ]", an absolute path typed over
# the suggested name in "Save as:" (a folder other than the one listed),
# "[ OK ]"; the mixdown must
# appear at that path and decode as a nine-second stereo WAV at 44100 Hz. The
# browser is kept as browser.png in the build folder. Then File > Import MIDI...
# with a typed path and Ctrl+S: the saved project holds the imported track.
#
# At 1280 x 820 the export dialog (640 px wide, WAV form) is centred: x 320..960,
# "[ EXPORT... ]" at its bottom right near (898, 642). The browser is 560 x 400,
# centred: x 360..920, y 210..610, its "Save as:" row at y 574 with the name
# field from x 434 to 763 and "[ OK ]" at x 793.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
. "$(dirname "$0")/../arrangement/arrangement_fixture.sh"
arrangement_fixture "$JOURNEY_DIR"
mkdir -p "$JOURNEY_DIR/elsewhere"
target="$JOURNEY_DIR/elsewhere/mix.wav"

cd "$JOURNEY_DIR" || exit 1  # the browser starts in the current folder
journey_launch "$bin" "$JOURNEY_DIR/song.qdmp"
close_piano_roll
journey_click 20 11    # File
journey_click 60 193   # Export Mixdown...
journey_click 898 642  # [ EXPORT... ]
journey_move 640 700
journey_shot "$build/browser.png"

journey_click 600 574  # the name field, which suggests "song.wav"
journey_key ctrl+a     # replaced by the typed path
journey_type "$target"
journey_click 793 574  # [ OK ]

# The export runs in the background; its file appears when it is complete.
n=0
while [ ! -s "$target" ] && [ $n -lt 100 ]; do
    n=$((n + 1))
    sleep 0.2
done
[ -s "$target" ] || journey_fail "no file at $target"
others=$(find "$JOURNEY_DIR" -name '*.wav' -newer "$JOURNEY_DIR/song.qdmp" ! -path "$target")
[ -z "$others" ] || journey_fail "the mixdown was also written elsewhere: $others"
info=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format=duration -of default=nw=1 "$target") ||
    journey_fail "ffprobe cannot read $target"
echo "$info" | grep -qx "codec_name=pcm_s16le" || journey_fail "not 16-bit PCM: $info"
echo "$info" | grep -qx "sample_rate=44100" || journey_fail "not 44100 Hz: $info"
echo "$info" | grep -qx "channels=2" || journey_fail "not stereo: $info"
# The last clip ends at 9 s.
echo "$info" | awk -F= '$1 == "duration" { exit !($2 > 8.9 && $2 < 9.2) }' || journey_fail "not nine seconds long: $info"

# The result dialog (centred, 640 px wide; its height depends on when it first
# showed) closes with its "[ OK ]": the first button face (1c1c1a) below the
# progress bar (c8c846) in the column at x 330, two lines of text lower (a
# running job has "[ CANCEL ]" right under its bar). The pointer moves between
# the looks, so that the window draws the finished job.
ok=""
n=0
while [ -z "$ok" ] && [ $n -lt 10 ]; do
    n=$((n + 1))
    journey_move $((630 + n)) 700
    journey_settle 0.3
    journey_shot "$JOURNEY_DIR/done.png"
    bar=$(journey_column_run "$JOURNEY_DIR/done.png" 330 200 400 c8c846 10)
    [ -n "$bar" ] && ok=$(journey_column_run "$JOURNEY_DIR/done.png" 330 "$bar" 150 1c1c1a 15)
    [ -n "$ok" ] && [ $((ok - bar)) -lt 40 ] && ok=""
done
[ -n "$ok" ] || { cp "$JOURNEY_DIR/done.png" "$build/browser_failed.png"; journey_fail "no [ OK ] below the progress bar (browser_failed.png)"; }
journey_click 340 $((ok + 8))

# ---- File > Import MIDI... through the browser, then Ctrl+S ----------------------------
# A format-0 file with one track named "Tune" holding one note; "Import MIDI..."
# is the File menu's item under "Export Mixdown...".
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\024\000\377\003\004Tune\000\220<d\203`<\000\000\377/\000' \
    >"$JOURNEY_DIR/elsewhere/tune.mid"
journey_click 20 11    # File
journey_click 60 212   # Import MIDI...
journey_click 600 574  # the name field
journey_type "$JOURNEY_DIR/elsewhere/tune.mid"
journey_click 793 574  # [ OK ]
journey_settle 0.3
journey_key ctrl+s
n=0
while ! grep -q '"Tune"' "$JOURNEY_DIR/song.qdmp" && [ $n -lt 25 ]; do
    n=$((n + 1))
    sleep 0.2
done
grep -q '"Tune"' "$JOURNEY_DIR/song.qdmp" || {
    journey_shot "$build/import_midi_failed.png"
    journey_fail "the saved project has no track \"Tune\" from the imported .mid (import_midi_failed.png)"
}
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"
exit 0
