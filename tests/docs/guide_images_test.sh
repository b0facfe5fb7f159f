#!/bin/sh
# The pictures of the user guide: every image docs/guide.md and README.md show
# is in docs/images, every picture there is shown somewhere, and the script that
# makes them (`make docs`) makes each one again from the program as it is now:
# the same size, and at most 5% of its pixels different.
#
# Why 5%: the pictures are taken under Xvfb with the embedded pixel font, so two
# runs draw the same text to the pixel; what differs between runs is what moves
# with time (the playhead of the playing song, a fading glow), well under 2% of
# any picture. A picture of another panel, or of a panel whose controls moved,
# differs in far more. A changed size means the panel's layout changed: run
# `make docs`, look at the pictures, and update the guide's text with them.
bin="$1"
build="$2"
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

# ![alt](path) of a Markdown file, one path a line, resolved from the file's folder.
shown() {  # file
    grep -o '!\[[^]]*\]([^)]*)' "$1" | sed 's/.*(\(.*\))$/\1/' | while read -r p; do
        echo "$(dirname "$1")/$p"
    done
}
shown "$root/docs/guide.md" >"$dir/shown"
shown "$root/README.md" >>"$dir/shown"
[ "$(grep -c . "$dir/shown")" -ge 10 ] || { echo "the guide shows fewer than 10 pictures"; fail=1; }
grep -q '](docs/guide.md)' "$root/README.md" || { echo "README.md does not link docs/guide.md"; fail=1; }
while read -r p; do
    [ -f "$p" ] || { echo "missing picture ${p#"$root"/}"; fail=1; }
done <"$dir/shown"
for p in "$root"/docs/images/*.png; do
    name=$(basename "$p")
    grep -q "/images/$name\$" "$dir/shown" || { echo "docs/images/$name is shown nowhere"; fail=1; }
done

sh "$root/tests/docs/guide_pictures.sh" "$bin" "$build" "$dir/images" || { echo "making the pictures failed"; exit 1; }
for p in "$dir"/images/*.png; do
    name=$(basename "$p")
    kept="$root/docs/images/$name"
    [ -f "$kept" ] || { echo "$name is made but not in docs/images (run make docs)"; fail=1; continue; }
    want=$(identify -format '%wx%h' "$kept")
    got=$(identify -format '%wx%h' "$p")
    if [ "$want" != "$got" ]; then
        echo "$name: made at $got, docs/images has it at $want (run make docs and check the guide)"
        fail=1
        continue
    fi
    differ=$(compare -metric AE "$kept" "$p" null: 2>&1)
    pixels=$(identify -format '%[fx:w*h]' "$kept")
    if ! awk -v d="$differ" -v n="$pixels" 'BEGIN { exit !(d + 0 <= 0.05 * n) }'; then
        echo "$name: $differ of $pixels pixels differ from docs/images (run make docs and check the guide)"
        cp "$p" "$build/guide-$name"
        fail=1
    fi
done
for p in "$root"/docs/images/*.png; do
    [ -f "$dir/images/$(basename "$p")" ] || { echo "docs/images/$(basename "$p") is no longer made"; fail=1; }
done
exit $fail
