#!/usr/bin/env bash
# kartei's bash completion as built: commands, options, the choices of an
# option, and the databases of the current folder where a database goes.
#
#   completion_test.sh COMPLETION
set -u
completion="${1:?the built completion file}"
fail() { echo "FAIL [completion]: $*" >&2; exit 1; }
[[ -s "$completion" ]] || fail "$completion was not built"
# shellcheck disable=SC1090
source "$completion" || fail "cannot source $completion"

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
touch AUTOS.KTD AUTOS.DAT AUTOS.MAR bahn.ktd notiz.txt
mkdir ordner.KTD  # a folder is no database

# words LINE: what completing the last word of LINE offers, sorted, one line.
words() {
    read -ra COMP_WORDS <<<"$1"
    [[ "$1" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kartei
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

fails=0
while IFS='|' read -r line want; do
    got="$(words "$line")"
    if [[ "$got" != "$want" ]]; then
        echo "FAIL [completion]: '$line' offers '$got', expected '$want'" >&2
        fails=$((fails + 1))
    fi
done <<'CASES'
kartei |check export html import list repair
kartei ex|export
kartei --v|--version
kartei export |AUTOS bahn
kartei export b|bahn
kartei export AUTOS --f|--format
kartei export AUTOS --format |csv json
kartei export AUTOS --format j|json
kartei export AUTOS -o no|notiz.txt
kartei export AUTOS --format csv |
kartei list --marked |AUTOS bahn
kartei list AUTOS --field |
kartei list AUTOS --field Farbe --word rot --m|--marked
kartei import |AUTOS.DAT AUTOS.KTD AUTOS.MAR bahn.ktd notiz.txt ordner.KTD
kartei import notiz.txt |
kartei check AUTOS |
CASES
((fails == 0)) || exit 1
echo "completion: every case offers what it should"
