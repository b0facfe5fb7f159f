#!/bin/sh
# The source folders form layers that include one way only:
#     model <- instruments <- audio <- export <- doc <- view <- app <- ui
# a file may include its own folder and folders to its left. Sub-folders belong
# to their top folder; src/main.cpp stands above them all. view/ holds the
# panels' state structs that App owns: below app/, and it draws nothing. Also refused: a folder
# below app/ defining members of App (a type declared higher up).
# Lists every offending line and fails when there is one.
src="$(cd "$(dirname "$0")/.." && pwd)/src"
[ -d "$src/model" ] || { echo "no source tree at $src"; exit 1; }

rank() {
    case "$1" in
        model) echo 0 ;; instruments) echo 1 ;; audio) echo 2 ;; export) echo 3 ;;
        doc) echo 4 ;; view) echo 5 ;; app) echo 6 ;; ui) echo 7 ;; *) echo -1 ;;
    esac
}

bad=0
for dir in "$src"/*/; do
    top=$(basename "$dir")
    mine=$(rank "$top")
    if [ "$mine" -lt 0 ]; then
        echo "src/$top/ is not a known layer: add it to the order in $0"
        bad=1
        continue
    fi
    # file:line:#include "folder/..."
    hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z_]+/' "$dir" \
        --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.inl' --include='*.cc' || true)
    [ -n "$hits" ] || continue
    echo "$hits" | while IFS= read -r line; do
        target=$(printf '%s\n' "$line" | sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([A-Za-z_]+)\/.*/\1/')
        theirs=$(rank "$target")
        [ "$theirs" -lt 0 ] && continue  # not a source folder (a system path such as GL/...)
        if [ "$theirs" -gt "$mine" ]; then
            echo "${line#"$src/"}    [$top -> $target]"
        fi
    done
done >"${TMPDIR:-/tmp}/layers.$$"

# Members of App defined below app/: "... App::name(" at the start of a line.
for top in model instruments audio export doc view; do
    [ -d "$src/$top" ] || continue
    grep -rnE '^([A-Za-z_][^;(]*[^A-Za-z_0-9])?App::~?[A-Za-z_][A-Za-z_0-9]*[[:space:]]*\(' "$src/$top" \
        --include='*.cpp' --include='*.h' | sed "s#^$src/##; s#\$#    [$top defines App members]#"
done >>"${TMPDIR:-/tmp}/layers.$$"

if [ -s "${TMPDIR:-/tmp}/layers.$$" ]; then
    echo "includes or definitions against the layer order (model <- instruments <- audio <- export <- doc <- view <- app <- ui):"
    cat "${TMPDIR:-/tmp}/layers.$$"
    rm -f "${TMPDIR:-/tmp}/layers.$$"
    exit 1
fi
rm -f "${TMPDIR:-/tmp}/layers.$$"
[ $bad -eq 0 ] || exit 1
echo "layers ok"
