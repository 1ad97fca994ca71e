#!/usr/bin/env bash
# Every link of every Markdown file given, or in the folders given, resolves there: a
# relative link names a file that is present, and its #anchor a heading of
# that file. Run over the sources, an install and each unpacked release,
# where the README's links must find the docs the archive carries.
#   links.sh FILE-OR-FOLDER...
set -euo pipefail
fail() {
    echo "$*"
    exit 1
}
[ $# -gt 0 ] || fail "usage: links.sh FILE-OR-FOLDER..."

# A heading's anchor as a Markdown viewer makes it: lower case, blanks as
# hyphens, punctuation other than hyphens and underscores left out.
anchors_of() {
    sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr '[:upper:]' '[:lower:]' |
        sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

checked=0
broken=0
for folder in "$@"; do
    [ -e "$folder" ] || fail "$folder is not there"
    while IFS= read -r -d '' document; do
        while IFS= read -r link; do
            target=${link%%#*}
            anchor=
            [ "$target" = "$link" ] || anchor=${link#*#}
            case $target in http://* | https://* | mailto:*) continue ;; esac
            file=$(dirname "$document")/$target
            [ -n "$target" ] || file=$document
            checked=$((checked + 1))
            if [ ! -e "$file" ]; then
                echo "$document: $link: no $file"
                broken=$((broken + 1))
            elif [ -n "$anchor" ] && ! anchors_of "$file" | grep -qx -- "$anchor"; then
                echo "$document: $link: no heading of that anchor in $file"
                broken=$((broken + 1))
            fi
        done < <(grep -o '\]([^)]*)' "$document" | sed 's/^](\(.*\))$/\1/')
    done < <(find "$folder" -name '*.md' -print0)
done
[ "$broken" = 0 ] || fail "$broken links do not resolve"
echo "$checked links resolve in $*"
