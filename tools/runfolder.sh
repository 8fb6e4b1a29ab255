#!/bin/sh
# The working folder of `make run`, where the user's own collection lives.
#
#   tools/runfolder.sh DIST RUN
#
# The first call makes RUN a copy of the distribution folder DIST, with a
# profile that opens the example database. Later calls bring the programs and
# the shipped read-only files up to date and leave alone what the user owns:
# the databases (*.KTD, *.DAT, *.MAR in any case), the profile (*.PRO) and the
# printer file (drucker.txt), even where DIST has a newer one or RUN lacks it.
set -eu

dist="${1:?distribution folder}"
run="${2:?working folder}"
[ -d "$dist" ] || { echo "runfolder: no distribution folder $dist" >&2; exit 2; }

users_file() {
    case "$1" in
    *.[Kk][Tt][Dd] | *.[Dd][Aa][Tt] | *.[Mm][Aa][Rr] | *.[Pp][Rr][Oo] | drucker.txt) return 0 ;;
    *) return 1 ;;
    esac
}

if [ ! -d "$run" ]; then
    mkdir -p "$(dirname "$run")"
    # Made beside RUN and renamed, so a broken copy never counts as a first run.
    tmp="$run.new.$$"
    rm -rf "$tmp"
    cp -a "$dist" "$tmp"
    printf 'PX-KARTEI 1.0   Profildatei\r\n.WORKFILE:KARTOTEK.KTD\r\n.KARTE   :0\r\n.MENUFORE:0\r\n.MENUBACK:3\r\n.MSGWFORE:15\r\n.MSGWBACK:3\r\n.HELPFORE:15\r\n.HELPBACK:3\r\n.TITFORE :0\r\n.TITBACK :3\r\n.SCHATTEN:1\r\n' \
        >"$tmp/Kartotek.PRO"
    mv "$tmp" "$run"
else
    for src in "$dist"/*; do
        [ -f "$src" ] || continue
        name="$(basename "$src")"
        users_file "$name" && continue
        cmp -s "$src" "$run/$name" && continue
        # A new file renamed over the old one: a program still running from
        # RUN keeps its own copy.
        cp -p "$src" "$run/.$name.new"
        mv -f "$run/.$name.new" "$run/$name"
    done
fi
echo "Your collection lives in $(cd "$run" && pwd) (make run keeps its databases and profile)."
