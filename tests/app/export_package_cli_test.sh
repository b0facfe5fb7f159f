#!/bin/sh
# The program opens the project named on its command line and then writes the
# package asked for with "--export-package" (window under Xvfb, one frame).
bin="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir"
mkdir "$dir/.config"
printf 'VANDREL_PROJECT 3\ntrack 7 "From the command line"\n' > "$dir/start.qdmp"

xvfb-run -a "$bin" "$dir/start.qdmp" --export-package "$dir/out" --frames 1 >"$dir/log" 2>&1
rc=$?
[ $rc -eq 0 ] || { echo "run exited $rc"; cat "$dir/log"; exit 1; }
[ -f "$dir/out.vdp" ] || { echo "no package written"; exit 1; }
unzip -tq "$dir/out.vdp" >/dev/null || { echo "package does not test clean"; exit 1; }
unzip -p "$dir/out.vdp" out/project.qdmp | grep -q '^track 7 "From the command line"' || {
    echo "package does not hold the opened project"; exit 1; }
exit 0
