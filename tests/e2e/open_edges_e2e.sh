#!/usr/bin/env bash
# The card screen's edges in a real terminal: a file that is no card file is
# not opened from the picker (and stays as it was); a database that cannot be
# opened leaves the open one, and the next card typed is saved; a folder that
# may only be read shows its cards and says so before a form opens; a
# database replaced from outside by `kartei import --force` is seen by the
# next key (a card past the last goes to the last, a changed card is drawn
# anew before the form); the information window cuts a long name.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# csv FILE PREFIX N: N cards PREFIX-1 ... PREFIX-N with "Werk PREFIX-n" as maker.
csv() {
    { printf 'Modell-Nr,Hersteller\r\n'; for ((i = 1; i <= $3; i++)); do printf '%s-%d,Werk %s-%d\r\n' "$2" $i "$2" $i; done; } >"$1"
}
# db NAME PREFIX N: a database made by the companion program.
db() {
    csv "$1.csv" "$2" "$3"
    ./kartei import --force "$1.csv" "$1" >/dev/null 2>&1 || fail "cannot make $1"
}

# --- 1: the picker steps into a folder and is given the manual ------------------------
mkdir SUB.KTD
cp KARTOTEK.KTD KARTOTEK.DAT KARTOTEK.MAR KARTOTEK.DOC SUB.KTD/
doc_before="$(md5sum <SUB.KTD/KARTOTEK.DOC)"
start_main_screen
send F3
wait_row 1 "DATEI AUSWÄHLEN"
# KARTOTEK.KTD, SUB.KTD (the bar); in it "..", KARTOTEK.DAT (the bar), KARTOTEK.DOC.
wait_row 7 "►SUB.KTD"
send Enter
wait_row 7 "►KARTOTEK.DAT◄"
send Right
wait_row 7 "►KARTOTEK.DOC◄"
send Enter
wait_row 12 "KARTOTEK.DOC ist keine Kartei-Datei (.KTD) !"
send Enter
wait_row_gone 12 "keine Kartei-Datei"
send F2
wait_row 12 "Keine Datei definiert."
send Enter
wait_row_gone 12 "Keine Datei definiert."
end_program "after the manual was refused"
[[ "$(md5sum <SUB.KTD/KARTOTEK.DOC)" == "$doc_before" ]] || fail "the manual was changed"
rm -rf SUB.KTD

# --- 2: a database without its count file; then the next card is saved ----------------
db AUTOS A 3
db LKW L 2
rm LKW.DAT
profile AUTOS.KTD 1 >Kartotek.PRO
stop
start_main_screen
wait_row 10 "A-2"
send F3
wait_row 1 "DATEI AUSWÄHLEN"
# AUTOS.KTD, KARTOTEK.KTD (the bar), LKW.KTD.
wait_row 7 "►KARTOTEK.KTD◄"
send Right
wait_row 7 "►LKW.KTD"
send Enter
wait_row 12 "Datei konnte nicht gefunden werden !"
send Enter
wait_row_gone 12 "nicht gefunden"
wait_row 10 "A-2"
send F4
wait_row 8 " Neue Karte"
send_text "NEU-4"
send Escape
wait_row_gone 1 "ERFASSEN"
wait_row 6 "4 von allen"
wait_row 10 "NEU-4"
end_program "after the failed open"
[[ "$(tr -d '\r\n' <AUTOS.DAT)" == 3 ]] || fail "the new card was not saved: count $(cat AUTOS.DAT)"
grep -qaF ".WORKFILE:AUTOS.KTD" Kartotek.PRO || fail "the open database changed"

# --- 2: a folder the user may read but not write ---------------------------------------
if [[ "$(id -u)" == 0 ]]; then
    mkdir RO
    cp AUTOS.KTD AUTOS.DAT AUTOS.MAR RO/
    chmod 755 RO && chmod 644 RO/*
    chmod 555 RO
    chmod 777 "$WORK"
    rm -f Kartotek.PRO
    profile RO/AUTOS.KTD 0 >Kartotek.PRO
    chmod 666 Kartotek.PRO
    ro_before="$(cat RO/* | md5sum)"
    stop
    start_main_screen setpriv --reuid=65534 --regid=65534 --clear-groups
    wait_row 10 "A-1"
    send F4
    wait_row 12 "Kein Schreibzugriff auf das Verzeichnis !"
    send Enter
    wait_row_gone 12 "Kein Schreibzugriff"
    send F2
    wait_row 12 "Kein Schreibzugriff auf das Verzeichnis !"
    send Enter
    wait_row_gone 12 "Kein Schreibzugriff"
    end_program "in a folder that may only be read"
    [[ "$(cat RO/* | md5sum)" == "$ro_before" ]] || fail "the read-only folder's database changed"
    chmod 755 RO
else
    echo "SKIP [$E2E_NAME] the read-only folder: needs root to run the program as another user"
fi

# --- 4 and the outside import: shrunk under card 50, then changed under card 10 ---------
db BIG B 50
csv small.csv K 10
csv other.csv L 10
profile BIG.KTD 49 >Kartotek.PRO
stop
start_main_screen
wait_row 6 "50 von allen"
wait_row 10 "B-50"
./kartei import --force small.csv BIG >/dev/null 2>&1 || fail "the outside import failed"
send Up
wait_row 6 "10 von allen"
wait_row 10 "K-10"
wait_row 19 "Werk K-10"
send DC
wait_for " Aktuelle Karte löschen ? "
send N
wait_gone " Aktuelle Karte löschen ? "
# The same count, other cards: F2 edits the card as the files hold it.
./kartei import --force other.csv BIG >/dev/null 2>&1 || fail "the second outside import failed"
send F2
wait_row 8 " Editieren"
wait_row 10 "L-10"
wait_row 19 "Werk L-10"
send Escape
wait_for " Datensatz überschreiben ? "
send N
wait_row_gone 8 " Editieren"
wait_row 10 "L-10"
end_program "after the outside import"

# --- 6: the information window with long names ------------------------------------------
for name in "Müller Straße" "$(printf 'N%.0s' {1..196})"; do
    db "$name" M 2
    printf '%s\r\n' "PX-KARTEI 1.0   Profildatei" ".WORKFILE:$(printf '%s.KTD' "$name" | iconv -f UTF-8 -t CP437)" \
        ".KARTE   :0" ".MENUFORE:0" ".MENUBACK:3" ".MSGWFORE:15" ".MSGWBACK:3" ".HELPFORE:15" \
        ".HELPBACK:3" ".TITFORE :0" ".TITBACK :3" ".SCHATTEN:1" >Kartotek.PRO
    stop
    start_main_screen
    wait_row 10 "M-1"
    before="$(screen)"
    send d
    wait_for "OS Shell"
    send i
    wait_for "DATEI-INFORMATIONEN"
    cut="${name:0:10}..."
    wait_row 10 "Name..............: $cut│"
    wait_row 11 "│ Letzte Bearbeitung:"
    # Nothing is drawn outside the window (columns 22-59, rows 7-18) but the legend.
    diff <(echo "$before" | sed -n '1,6p;19,24p') <(screen | sed -n '1,6p;19,24p') >/dev/null ||
        fail "the information window wrote outside itself"
    send Enter
    wait_gone "DATEI-INFORMATIONEN"
    end_program "after the information window"
done

echo "PASS [$E2E_NAME]"
