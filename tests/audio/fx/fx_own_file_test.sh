#!/bin/sh
# An effect is its own file and one registry line: for every effect under
# src/audio/fx/, no other source file names its struct, its id constant, its
# plug-in id or name, or one of its parameter keys. Allowed besides its own
# .h/.cpp: the registry (its include and its line), the reader's frozen table
# of the keys older files list by place (model/project_file.cpp), and the
# self-test (app/selftest/), which is test code.
# Comments may name effects as examples. Lists every offending line and fails
# when there is one.
src="$(cd "$(dirname "$0")/../../.." && pwd)/src"
fx="$src/audio/fx"
[ -f "$fx/registry.h" ] || { echo "no effects at $fx"; exit 1; }

# file:line:text hits of the fixed string $1 in code (not in a // comment).
inCode() {
    grep -rnF --include='*.cpp' --include='*.h' -e "$1" "$src" |
        awk -v s="$1" '{ t = $0; sub(/^[^:]*:[0-9]+:/, "", t); sub(/\/\/.*/, "", t); if (index(t, s)) print }'
}

out="${TMPDIR:-/tmp}/fx_own_file.$$"
: >"$out"
units=0
for h in "$fx"/*.h; do
    base=$(basename "$h" .h)
    type=$(sed -nE 's/^struct ([A-Za-z0-9_]+Fx) \{.*/\1/p' "$h" | head -n 1)
    [ -n "$type" ] || continue  # a shared piece (fx_unit.h, fx_tanh.h, registry.h)
    units=$((units + 1))
    grep -q "^    $type,\$\|^    $type>;\$" "$fx/registry.h" || echo "$type is not a line of the registry" >>"$out"
    idconst=$(sed -nE 's/^inline constexpr int (kFx[A-Za-z0-9_]+) = [0-9]+;.*/\1/p' "$h")
    info=$(sed -nE 's/.*kInfo = \{"([^"]+)", "([^"]+)".*/\1|\2/p' "$h")
    keys=$(sed -nE 's/.*\{"([a-z0-9_]+\.[a-z0-9_.]+)", "##.*/\1/p' "$h")
    [ -n "$idconst" ] && [ -n "$info" ] && [ -n "$keys" ] ||
        echo "$base.h: id constant, kInfo or parameter keys not found" >>"$out"
    names="$type
$idconst
${info%%|*}
${info#*|}"
    # Names: only its own files and the registry.
    echo "$names" | while IFS= read -r name; do
        [ -n "$name" ] || continue
        inCode "$name" |
            grep -v "^$fx/$base\.\(h\|cpp\):" | grep -v "^$fx/registry\.h:" | grep -v "^$src/app/selftest/" |
            sed "s#^$src/##; s#\$#    [names $base's $name]#"
    done >>"$out"
    # Keys: also the reader's table of older files.
    for key in $keys; do
        inCode "\"$key\"" |
            grep -v "^$fx/$base\.\(h\|cpp\):" | grep -v "^$src/model/project_file\.cpp:" |
            grep -v "^$src/app/selftest/" | sed "s#^$src/##; s#\$#    [names $base's key $key]#"
    done >>"$out"
done
[ "$units" -ge 7 ] || echo "found $units effects, expected at least 7: has the file layout changed?" >>"$out"

if [ -s "$out" ]; then
    echo "effects named outside their own files:"
    cat "$out"
    rm -f "$out"
    exit 1
fi
rm -f "$out"
echo "$units effects, each named only in its own files and its registry line"
