# Shell helpers for tests that drive the real window with X events (xdotool)
# under a private Xvfb server. Source it from a *_test.sh script:
#
#   . "$(dirname "$0")/../support/journey.sh"
#   journey_xvfb "$0" "$@"          # re-runs this script inside xvfb-run, once
#   bin="$1"; build="$2"
#   journey_home                     # private HOME with a settings file
#   journey_launch "$bin" "$project"  # starts the program, waits for its window
#   journey_click 300 200            # window coordinates
#   journey_key ctrl+s
#   journey_quit                     # Ctrl+Q, waits, sets JOURNEY_RC
#
# Coordinates are relative to the window's client area. Every helper that fails
# prints one line saying why and exits the test with 1.

JOURNEY_W=${JOURNEY_W:-1280}
JOURNEY_H=${JOURNEY_H:-820}

# Re-executes the calling script under its own X server (1400 x 900, 24 bits)
# unless it already runs there. Call it first, with "$0" "$@".
journey_xvfb() {
    [ -n "$JOURNEY_IN_XVFB" ] && return 0
    script="$1"
    shift
    # -a searches upwards from a number drawn from the process id, so that tests
    # started together (ctest -j) do not race for the same display.
    JOURNEY_IN_XVFB=1 exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1400x900x24" sh "$script" "$@"
}

# A private HOME (removed at exit) with a settings file that marks the pointer
# calibration as done, so the first-run probe does not cover the window.
# Sets JOURNEY_DIR (a scratch folder for the test) and JOURNEY_CONF.
journey_home() {
    JOURNEY_DIR=$(mktemp -d)
    trap 'journey_cleanup' EXIT
    export HOME="$JOURNEY_DIR/home"
    unset XDG_CONFIG_HOME
    mkdir -p "$HOME/.config/vandrel"
    JOURNEY_CONF="$HOME/.config/vandrel/vandrel.conf"
    cat >"$JOURNEY_CONF" <<EOF
configVersion 2
mouseScale 1.00000
mouseOffX 0.000
mouseOffY 0.000
mouseCalibSeen 1
viewW $JOURNEY_W
viewH $JOURNEY_H
viewX 0
viewY 0
EOF
    export SDL_AUDIODRIVER=dummy
}

journey_cleanup() {
    if [ -n "$JOURNEY_PID" ] && kill -0 "$JOURNEY_PID" 2>/dev/null; then
        kill -KILL "$JOURNEY_PID" 2>/dev/null
        wait "$JOURNEY_PID" 2>/dev/null
    fi
    [ -n "$JOURNEY_KEEP" ] || rm -rf "$JOURNEY_DIR"
}

journey_fail() {
    echo "$*"
    if [ -s "$JOURNEY_DIR/program.err" ]; then
        echo "program's standard error:"
        cat "$JOURNEY_DIR/program.err"
    fi
    exit 1
}

# Starts the program with the given arguments (after the binary) at
# JOURNEY_W x JOURNEY_H, waits for its window to map and draw, moves the
# pointer inside it. Sets JOURNEY_PID, JOURNEY_WIN, JOURNEY_OX, JOURNEY_OY.
journey_launch() {
    bin="$1"
    shift
    "$bin" --width "$JOURNEY_W" --height "$JOURNEY_H" "$@" \
        >"$JOURNEY_DIR/program.out" 2>"$JOURNEY_DIR/program.err" &
    JOURNEY_PID=$!
    JOURNEY_WIN=""
    n=0
    while [ -z "$JOURNEY_WIN" ]; do
        n=$((n + 1))
        kill -0 "$JOURNEY_PID" 2>/dev/null || journey_fail "the program ended before its window appeared"
        [ $n -gt 150 ] && journey_fail "no window after 15 s"
        sleep 0.1
        JOURNEY_WIN=$(xdotool search --onlyvisible --pid "$JOURNEY_PID" 2>/dev/null | head -n 1)
        [ -n "$JOURNEY_WIN" ] || JOURNEY_WIN=$(xdotool search --onlyvisible --name '^Vandrel' 2>/dev/null | head -n 1)
    done
    eval "$(xdotool getwindowgeometry --shell "$JOURNEY_WIN")"
    JOURNEY_OX=$X
    JOURNEY_OY=$Y
    xdotool mousemove "$((JOURNEY_OX + JOURNEY_W / 2))" "$((JOURNEY_OY + JOURNEY_H / 2))"
    xdotool windowfocus "$JOURNEY_WIN" 2>/dev/null
    sleep 1  # a few dozen frames: fonts, dock layout, first draw
}

# Where the piano roll's tab in the bottom node has its close box: the node
# takes 0.54 of the height under the 22 px menu bar, in the middle column that
# starts at 0.16 of the width; the tab's label "PIANO ROLL" is 88 px wide and
# the 22 px close box follows it. Sets PR_CLOSE_X, PR_CLOSE_Y.
journey_piano_roll_close_box() {
    area=$((JOURNEY_H - 22))
    PR_CLOSE_X=$((JOURNEY_W * 16 / 100 + 88 + 11))
    PR_CLOSE_Y=$((22 + area - area * 54 / 100 + 11))
}

# Starts a private JACK server (`jackd -d dummy`, no sound card) for this test,
# stopped at exit with whatever JOURNEY_JACK_KILL names (process ids) too.
# Needs journey_home first. Sets JACK_DEFAULT_SERVER for the program.
journey_jackd() {
    command -v jackd >/dev/null && command -v jack_lsp >/dev/null || journey_fail "jackd and jack_lsp are needed (Debian jackd2)"
    export JACK_DEFAULT_SERVER="vandrel-test-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -d dummy -r 44100 -p 256 >"$JOURNEY_DIR/jackd.log" 2>&1 &
    JOURNEY_JACKD=$!
    trap 'kill $JOURNEY_JACK_KILL $JOURNEY_JACKD 2>/dev/null; wait $JOURNEY_JACK_KILL $JOURNEY_JACKD 2>/dev/null; journey_cleanup' EXIT
    n=0
    until jack_lsp >/dev/null 2>&1; do
        n=$((n + 1))
        [ $n -gt 50 ] && journey_fail "jackd did not start: $(cat "$JOURNEY_DIR/jackd.log")"
        sleep 0.1
    done
}

# Lets the program draw a few frames (seconds, default 0.3).
journey_settle() { sleep "${1:-0.3}"; }

journey_move() {  # x y
    xdotool mousemove "$((JOURNEY_OX + $1))" "$((JOURNEY_OY + $2))"
    journey_settle 0.1
}

journey_click() {  # x y [button]
    journey_move "$1" "$2"
    xdotool mousedown "${3:-1}"
    journey_settle 0.1
    xdotool mouseup "${3:-1}"
    journey_settle
}

journey_double_click() {  # x y
    journey_move "$1" "$2"
    xdotool click --repeat 2 --delay 80 1
    journey_settle
}

# Press the left button (or button $5) at (x1, y1) and move to (x2, y2) in
# steps, so the program sees the pointer move while the button is held; the
# button stays down (for a picture of a drag in progress).
journey_drag_held() {  # x1 y1 x2 y2 [button]
    journey_move "$1" "$2"
    xdotool mousedown "${5:-1}"
    journey_settle 0.1
    i=1
    while [ $i -le 8 ]; do
        xdotool mousemove "$((JOURNEY_OX + $1 + ($3 - $1) * i / 8))" "$((JOURNEY_OY + $2 + ($4 - $2) * i / 8))"
        sleep 0.05
        i=$((i + 1))
    done
}

# A whole drag: journey_drag_held, then the release.
journey_drag() {  # x1 y1 x2 y2 [button]
    journey_drag_held "$@"
    journey_settle 0.1
    xdotool mouseup "${5:-1}"
    journey_settle
}

# Wheel at (x, y): direction up or down, n notches; mods like "ctrl" held.
journey_wheel() {  # x y up|down n [modifier]
    journey_move "$1" "$2"
    b=4
    [ "$3" = down ] && b=5
    [ -n "$5" ] && xdotool keydown "$5"
    xdotool click --repeat "$4" --delay 60 $b
    [ -n "$5" ] && xdotool keyup "$5"
    journey_settle
}

# Keys in xdotool's names: ctrl+s, Delete, space, Escape, Return...
# Each chord is held for a few frames: a press and release that reach the
# program between two frames would be seen as no press at all.
journey_key() {
    for chord in "$@"; do
        xdotool keydown "$chord"
        sleep 0.15
        xdotool keyup "$chord"
        sleep 0.05
    done
    journey_settle
}

journey_type() {  # text
    xdotool type --delay 40 "$1"
    journey_settle
}

# Screenshot of the whole screen into $1 (PNG); the window sits at its origin.
journey_shot() {
    import -window root "$1" || journey_fail "screenshot $1 failed"
}

# Colour of the last screenshot $1 at window coordinates (x, y) as six hex digits.
journey_pixel() {  # png x y
    convert "$1" -crop "1x1+$((JOURNEY_OX + $2))+$((JOURNEY_OY + $3))" -depth 8 rgb:- | od -An -tx1 | tr -d ' \n'
}

# First window y at or below y0 (within h px) where the column x of screenshot
# $1 shows `colour` (six hex digits) for at least n pixels in a row; empty when none.
journey_column_run() {  # png x y0 h colour n
    convert "$1" -crop "1x$4+$((JOURNEY_OX + $2))+$((JOURNEY_OY + $3))" -depth 8 rgb:- | od -An -v -tx1 -w3 | tr -d ' ' |
        awk -v c="$5" -v n="$6" -v y0="$3" '$0 == c { if (run == 0) start = NR - 1; run++; if (run >= n) { print y0 + start; exit } next } { run = 0 }'
}

# Waits up to $1 seconds (default 5) for the program to end; JOURNEY_RC gets
# its exit code, or the test fails when it does not end.
journey_wait_exit() {
    n=0
    limit=$(( ${1:-5} * 10 ))
    while kill -0 "$JOURNEY_PID" 2>/dev/null; do
        n=$((n + 1))
        [ $n -gt $limit ] && journey_fail "the program did not end within ${1:-5} s"
        sleep 0.1
    done
    wait "$JOURNEY_PID"
    JOURNEY_RC=$?
    JOURNEY_PID=""
}

# Ctrl+Q, then waits for the exit (JOURNEY_RC).
journey_quit() {
    journey_key ctrl+q
    journey_wait_exit "${1:-5}"
}
