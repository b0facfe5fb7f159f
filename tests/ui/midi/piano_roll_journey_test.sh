#!/bin/sh
# The piano roll journey: open a project with one MIDI track (the piano roll
# shows it at start-up), click three notes into the grid, drag the first one up
# an octave, save with Ctrl+S, quit with Ctrl+Q, and read the saved notes back:
# pitches and snapped starts.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
. "$(dirname "$0")/piano_roll_fixture.sh"
piano_roll_three_notes
journey_settle 0.5
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"

notes=$(awk '$1 == "note" && $2 == 1 {print $4, $5, $6}' "$project" | sort)
want="76 1.000000 0.500000
79 1.500000 0.500000
84 0.500000 0.500000"
[ "$notes" = "$want" ] || journey_fail "saved notes (pitch start length):
$notes
expected:
$want"
exit 0
