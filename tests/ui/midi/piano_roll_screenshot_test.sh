#!/bin/sh
# The piano roll in the real window: open a project with one MIDI track (the
# piano roll shows it at start-up), click three notes into the grid, drag the
# first one up an octave, click an automation curve, and keep the screenshot
# piano_roll.png in the build folder. The notes must be drawn where they were
# clicked, the dragged one an octave higher.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
. "$(dirname "$0")/piano_roll_fixture.sh"
piano_roll_three_notes
# An automation curve of three points (lane 50 px high, 44 px under the grid).
autoTop=$((gridBottom + 44))
journey_click "$(x 20)" $((autoTop + 40))
journey_click "$(x 150)" $((autoTop + 10))
journey_click "$(x 300)" $((autoTop + 30))
journey_move 1200 800
shot="$build/piano_roll.png"
journey_shot "$shot"

bg=1e1e21
fail=0
note_at() {  # name time pitch
    got=$(journey_pixel "$shot" "$(x "$2")" "$(row "$3")")
    [ "$got" != "$bg" ] || { echo "no note $1 at ($(x "$2"), $(row "$3"))"; fail=1; }
}
empty_at() {
    got=$(journey_pixel "$shot" "$(x "$2")" "$(row "$3")")
    [ "$got" = "$bg" ] || { echo "unexpected $got for $1 at ($(x "$2"), $(row "$3"))"; fail=1; }
}
note_at "moved up an octave" 70 84
empty_at "where it was" 70 72
note_at "second" 120 76
note_at "third" 170 79
exit $fail
