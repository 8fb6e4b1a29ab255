#!/usr/bin/env bash
# Choosing a database in a real terminal: F3 opens the file picker over the
# main screen, the bar starts on the second entry, Left and Enter choose a
# database made here, and its card 0 shows. Then the information box for it,
# and the OS shell: the terminal is handed to /bin/sh and taken back.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

MENU_BAR="Datei  Karteikarte  Suchfunktionen  Markieren  Ausdrucken  Config  Ende"

# card FILE N TEXT OFFSET: writes TEXT as a length-prefixed field at OFFSET of slot N.
field() {
    local file="$1" n="$2" text="$3" offset="$4"
    printf "\\x$(printf %02x "${#text}")%s" "$text" |
        dd of="$file" bs=1 seek=$((n * 1024 + offset)) conv=notrunc status=none ||
        fail "cannot write $file"
}

# A database of two cards, E2E-1 and E2E-2, unmarked.
rm -f E2ETEST.*
truncate -s 2048 E2ETEST.KTD
field E2ETEST.KTD 0 "E2E-1" 0
field E2ETEST.KTD 0 "Erste Testkarte" 26
field E2ETEST.KTD 1 "E2E-2" 0
field E2ETEST.KTD 1 "Zweite Testkarte" 26
printf '1\r\n' >E2ETEST.DAT
truncate -s 256 E2ETEST.MAR

start env COMSPEC=/bin/sh ./ktmain
wait_row 24 "$MENU_BAR"

# --- F3: the picker lists the card files of the folder -----------------------------
send F3
wait_row 1 "DATEI AUSWÄHLEN"
wait_for "E2ETEST.KTD"
row 25 | grep -qF "=Wählen" || fail "no key legend on row 25: '$(row 25)'"
row 5 | grep -qF " Directory $WORK/*.KTD " || fail "title of the picker: '$(row 5)'"
# Sorted by name: E2ETEST.KTD, KARTOTEK.KTD; the bar starts on the second.
row 7 | grep -qF "►KARTOTEK.KTD◄" || fail "the bar is not on the second entry: '$(row 7)'"
send Left
wait_row 7 "►E2ETEST.KTD ◄"
row 6 | grep -qF "E2ETEST.KTD  2048  " || fail "info line of the file: '$(row 6)'"
send Enter

# --- card 0 of the chosen database --------------------------------------------------
wait_row 10 "E2E-1"
row 11 | grep -qF "Erste Testkarte" || fail "card 0 not shown: '$(row 11)'"
row 6 | grep -qF "1 von allen" || fail "card counter: '$(row 6)'"
row 1 | grep -qF "AUSWÄHLEN" && fail "the picker's title stayed on row 1: '$(row 1)'"

# --- the information box ------------------------------------------------------------
send d
wait_for "OS Shell"
send i
wait_for "DATEI-INFORMATIONEN"
screen | grep -qF "Name..............: E2ETEST.KTD" || fail "name in the info box"
screen | grep -qF "Anzahl der Karten.:      2" || fail "card count in the info box"
send Enter
wait_gone "DATEI-INFORMATIONEN"
wait_row 10 "E2E-1"

# --- the OS shell ---------------------------------------------------------------------
send d
wait_for "OS Shell"
send o
wait_for '[Geben Sie "EXIT" ein um das Shell zu verlassen]'
[[ "$(pane_format '#{alternate_on}')" == 0 ]] || fail "the shell runs on the program's screen"
send_text "echo im-shell >shell.txt"
send Enter
send_text "exit"
send Enter
wait_row 24 "$MENU_BAR"
wait_row 10 "E2E-1"
[[ "$(cat shell.txt 2>/dev/null)" == "im-shell" ]] || fail "the shell did not run the command"
[[ "$(pane_format '#{alternate_on}')" == 1 ]] || fail "the program's screen did not come back"

# --- the regular end ------------------------------------------------------------------
send E
wait_for "Sie beenden"
send J
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "regular end: exit code $EXIT_CODE"
grep -qaF "E2ETEST.KTD" Kartotek.PRO 2>/dev/null || grep -qaiF "E2ETEST.KTD" ./*.PRO ||
    fail "the profile does not name the chosen database"
echo "PASS [$E2E_NAME]"
