#!/bin/sh
# The program answers --help and --version like any command-line tool and
# refuses an unknown option instead of ignoring it; none of these opens a window.
bin="$1"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export HOME="$out/home"
unset DISPLAY WAYLAND_DISPLAY  # a window attempt would fail loudly

"$bin" --help >"$out/help" 2>"$out/help.err"
rc=$?
[ $rc -eq 0 ] || { echo "--help exited $rc"; exit 1; }
grep -q '^usage: vandrel' "$out/help" || { echo "--help printed no usage on standard output"; exit 1; }
for opt in --render --import --export-package --portable --version; do
    grep -q -- "$opt" "$out/help" || { echo "the usage does not mention $opt"; exit 1; }
done
[ -s "$out/help.err" ] && { echo "--help wrote to standard error"; exit 1; }
tail -n 1 "$out/help" | grep -q '^User guide: /.*/share/doc/vandrel/guide\.md$' ||
    { echo "--help does not end with the guide's path: $(tail -n 1 "$out/help")"; exit 1; }

v=$("$bin" --version)
rc=$?
[ $rc -eq 0 ] || { echo "--version exited $rc"; exit 1; }
[ "$v" = "Vandrel v0.0.1.12" ] || { echo "--version printed '$v'"; exit 1; }

"$bin" --frobnicate >"$out/bad" 2>"$out/bad.err"
rc=$?
[ $rc -eq 2 ] || { echo "an unknown option exited $rc, not 2"; exit 1; }
[ -s "$out/bad" ] && { echo "an unknown option wrote to standard output"; exit 1; }
[ "$(wc -l <"$out/bad.err")" -eq 1 ] || { echo "expected one line on standard error:"; cat "$out/bad.err"; exit 1; }
grep -q '^vandrel: unknown option --frobnicate' "$out/bad.err" || { echo "wrong message:"; cat "$out/bad.err"; exit 1; }
[ -e "$HOME/.config/vandrel/vandrel.conf" ] && { echo "a settings file was written"; exit 1; }
echo ok
