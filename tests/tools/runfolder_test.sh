#!/usr/bin/env bash
# tools/runfolder.sh, the working folder of make run: the first call copies the
# distribution folder and writes a profile opening the example database; a
# second call after the user worked there keeps the databases (any case), the
# profile and the printer file, and brings programs and shipped files up to date.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
script="$root/tools/runfolder.sh"
fails=0
bad() { echo "FAIL [runfolder]: $*" >&2; fails=$((fails + 1)); }

tmp="$(mktemp -d "${TMPDIR:-/tmp}/kt_runfolder.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
dist="$tmp/dist" run="$tmp/build/run"
mkdir "$dist"
for f in KARTOTEK.KTD KARTOTEK.DAT KARTOTEK.MAR KARTOTEK.HLP KARTOTEK.DOC PROLIST.TXT liesdoc; do
    echo "$f v1" >"$dist/$f"
done
printf '#!/bin/sh\necho v1\n' >"$dist/ktmain"
chmod +x "$dist/ktmain" "$dist/liesdoc"

# First call: a copy, and a profile that opens the example database on card 0.
out="$(sh "$script" "$dist" "$run")" || bad "first call failed"
[[ "$out" == "Your collection lives in $run (make run keeps its databases and profile)." ]] ||
    bad "first call says '$out'"
for f in KARTOTEK.KTD KARTOTEK.DAT KARTOTEK.MAR KARTOTEK.HLP ktmain; do
    cmp -s "$dist/$f" "$run/$f" || bad "$f not copied"
done
[[ -x "$run/ktmain" ]] || bad "ktmain lost its execute bit"
tr -d '\r' <"$run/Kartotek.PRO" | grep -qx ".WORKFILE:KARTOTEK.KTD" || bad "profile: $(cat "$run/Kartotek.PRO")"

# The user works: a card typed, a database of their own (lower case too), the
# example database deleted, colours changed, something printed.
echo "mit neuer Karte" >>"$run/KARTOTEK.KTD"
echo 7 >"$run/KARTOTEK.DAT"
for f in AUTOS.KTD AUTOS.DAT AUTOS.MAR bahn.ktd bahn.dat bahn.mar; do echo "own $f" >"$run/$f"; done
rm "$run/KARTOTEK.MAR"
printf 'eigenes Profil\r\n' >"$run/Kartotek.PRO"
echo "gedruckt" >"$run/drucker.txt"
before="$(cd "$run" && md5sum KARTOTEK.KTD KARTOTEK.DAT AUTOS.* bahn.* Kartotek.PRO drucker.txt)"

# A new build: every shipped file changes, and a new program comes along.
for f in "$dist"/*; do echo "$(basename "$f") v2" >"$f"; done
printf '#!/bin/sh\necho v2\n' >"$dist/ktmain"
printf '#!/bin/sh\necho kartei\n' >"$dist/kartei"
chmod +x "$dist/ktmain" "$dist/kartei"
out="$(sh "$script" "$dist" "$run")" || bad "second call failed"
[[ "$out" == "Your collection lives in $run (make run keeps its databases and profile)." ]] ||
    bad "second call says '$out'"
[[ "$(cd "$run" && md5sum KARTOTEK.KTD KARTOTEK.DAT AUTOS.* bahn.* Kartotek.PRO drucker.txt)" == "$before" ]] ||
    bad "the user's files changed"
[[ ! -e "$run/KARTOTEK.MAR" ]] || bad "a database the user deleted came back"
for f in KARTOTEK.HLP KARTOTEK.DOC PROLIST.TXT liesdoc ktmain kartei; do
    cmp -s "$dist/$f" "$run/$f" || bad "$f not brought up to date"
done
[[ -x "$run/ktmain" && -x "$run/kartei" ]] || bad "programs not executable after the update"
[[ -z "$(find "$run" -name '.*.new')" ]] || bad "temporary files left"

((fails == 0)) || exit 1
echo "PASS [runfolder]"
