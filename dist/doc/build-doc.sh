#!/bin/sh
# Regenerates ../KARTOTEK.DOC and ../PROLIST.TXT (code page 437, CR LF line
# ends) from the readable UTF-8 sources beside this script (LF line ends).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tmp="$here/.build-doc.$$"
trap 'rm -f "$tmp" "$tmp.437"' EXIT

convert() {
    # iconv stops with an error on any character that code page 437 lacks.
    tr -d '\r' < "$here/$1" | iconv -f UTF-8 -t CP437 > "$tmp.437"
    LC_ALL=C sed 's/$/\r/' "$tmp.437" > "$tmp"
    mv "$tmp" "$here/../$2"
}

convert KARTOTEK.DOC.utf8 KARTOTEK.DOC
convert PROLIST.TXT.utf8 PROLIST.TXT
