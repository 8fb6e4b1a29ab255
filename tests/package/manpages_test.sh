#!/usr/bin/env bash
# The manual pages kartotek(1) and kartei(1) as built: man formats them
# without a warning, lexgrog finds their NAME lines (the whatis entries), and
# kartei's page holds its commands and options as the program defines them.
#
#   manpages_test.sh MANDIR KARTEI
set -u
dir="${1:?folder of the built manual pages}"
kartei="${2:?the kartei program}"
fail() { echo "FAIL [manpages]: $*" >&2; exit 1; }
for tool in man lexgrog; do
    command -v "$tool" >/dev/null || { echo "SKIP [manpages]: $tool missing (Debian package man-db)"; exit 77; }
done

for page in kartotek kartei; do
    f="$dir/$page.1"
    [[ -s "$f" ]] || fail "$f was not built"
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$f" 2>&1 >/dev/null)"
    [[ -z "$warnings" ]] || fail "$page(1): $warnings"
    whatis="$(lexgrog "$f")" || fail "lexgrog: $whatis"
    [[ "$whatis" == *"\"$page - "* ]] || fail "NAME line of $page(1): $whatis"
done

text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$dir/kartei.1" 2>/dev/null)"
# Every command and every option of kartei --help.
help="$("$kartei" --help 2>&1)"
words="$(grep -oE '^  [a-z]+ ' <<<"$help"; grep -oE -- '--[a-z]+' <<<"$help")"
[[ -n "$words" ]] || fail "no commands in kartei --help"
for cmd in $(grep -oE '^  [a-z]+ ' <<<"$help"); do
    grep -qF "kartei $cmd " <<<"$text" || fail "kartei(1) lacks the command $cmd"
    for opt in $("$kartei" "$cmd" --help 2>&1 | grep -oE -- '--[a-z]+' | sort -u); do
        grep -qF -- "$opt" <<<"$text" || fail "kartei(1) lacks $cmd $opt"
    done
done
grep -qF -- "--format csv|json" <<<"$text" || fail "kartei(1) lacks the choices of --format"
grep -qF -- "--version" <<<"$text" || fail "kartei(1) lacks --version"
echo "manpages: kartotek(1) and kartei(1) read without warnings"
