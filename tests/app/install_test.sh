#!/bin/sh
# The install rules (what `make install PREFIX=... DESTDIR=...` runs) put the
# program, a valid desktop entry, the icons and a valid MIME description under
# DESTDIR + PREFIX; the installed program runs its self-test.
bin="$1"
build="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "$*"; exit 1; }

prefix=/opt/vandrel-test
DESTDIR="$dir/stage" cmake --install "$build" --prefix "$prefix" >"$dir/log" 2>&1 || { cat "$dir/log"; fail "install failed"; }
root="$dir/stage$prefix"
for f in bin/vandrel share/applications/vandrel.desktop share/mime/packages/vandrel.xml; do
    [ -f "$root/$f" ] || fail "missing $f"
done
[ -x "$root/bin/vandrel" ] || fail "the installed program is not executable"
for s in 16 24 32 48 64 128 256; do
    png="$root/share/icons/hicolor/${s}x${s}/apps/vandrel.png"
    [ -f "$png" ] || fail "missing icon ${s}x${s}"
    size=$(identify -format '%wx%h' "$png") || fail "icon ${s}x${s} is no image"
    [ "$size" = "${s}x${s}" ] || fail "icon ${s}x${s} is $size"
done
# Nothing lands outside DESTDIR + PREFIX.
[ "$(ls -A "$dir/stage")" = opt ] || fail "files outside the prefix"

desktop-file-validate "$root/share/applications/vandrel.desktop" || fail "desktop entry rejected"
grep -q '^MimeType=.*application/x-vandrel-project' "$root/share/applications/vandrel.desktop" || fail "entry does not open projects"
xmllint --noout "$root/share/mime/packages/vandrel.xml" || fail "MIME description rejected"
for glob in '\*.qdmp' '\*.vdp'; do
    grep -q "pattern=\"$glob\"" "$root/share/mime/packages/vandrel.xml" || fail "no glob $glob"
done
# The description compiles into a MIME database that knows both extensions.
if command -v update-mime-database >/dev/null; then
    mkdir -p "$dir/mime/packages"
    cp "$root/share/mime/packages/vandrel.xml" "$dir/mime/packages/"
    update-mime-database "$dir/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
    grep -q 'application/x-vandrel-project:\*\.qdmp' "$dir/mime/globs" || fail "projects not in the MIME globs"
    grep -q 'application/x-vandrel-package:\*\.vdp' "$dir/mime/globs" || fail "packages not in the MIME globs"
fi

# The user guide and every picture it shows; the installed program's --help
# ends with the guide's path in this tree.
guide="$root/share/doc/vandrel/guide.md"
[ -f "$guide" ] || fail "missing share/doc/vandrel/guide.md"
n=0
for p in $(grep -o '!\[[^]]*\]([^)]*)' "$guide" | sed 's/.*(\(.*\))$/\1/'); do
    [ -f "$root/share/doc/vandrel/$p" ] || fail "the installed guide shows $p, which is not installed"
    n=$((n + 1))
done
[ $n -ge 10 ] || fail "the installed guide shows only $n pictures"
last=$("$root/bin/vandrel" --help | tail -n 1)
[ "$last" = "User guide: $(realpath "$guide")" ] || fail "--help of the installed program ends with '$last'"

HOME="$dir" SDL_AUDIODRIVER=dummy "$root/bin/vandrel" --selftest >"$dir/out" || { cat "$dir/out"; fail "installed program failed its self-test"; }
exit 0
