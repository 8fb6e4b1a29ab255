#!/bin/sh
# Regenerates ../KARTOTEK.HLP (code page 437, CR LF line ends) from the
# readable UTF-8 source KARTOTEK.HLP.utf8 (LF line ends) beside this script.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src="$here/KARTOTEK.HLP.utf8"
out="$here/../KARTOTEK.HLP"
tmp="$out.tmp.$$"
trap 'rm -f "$tmp" "$tmp.437"' EXIT

# iconv stops with an error on any character that code page 437 lacks.
tr -d '\r' < "$src" | iconv -f UTF-8 -t CP437 > "$tmp.437"
LC_ALL=C sed 's/$/\r/' "$tmp.437" > "$tmp"
mv "$tmp" "$out"
