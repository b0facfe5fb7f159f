# Window y of the first sample row in screenshot $1: an uncoloured sample's
# miniature waveform is the accent colour laid translucently over the row
# (2f5f5f); the first such pixel down the column at window x 24, below the
# import line, lies inside the first row. Sets ROW_Y. Sourced after journey.sh.
sample_row() {
    ROW_Y=$(journey_column_run "$1" 24 60 540 2f5f5f 1)
    [ -n "$ROW_Y" ] || journey_fail "no sample row with a waveform in the samples panel of $1"
}
