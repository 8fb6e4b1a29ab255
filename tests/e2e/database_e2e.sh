#!/usr/bin/env bash
# Choosing a database in a real terminal: F3 opens the file picker over the
# main screen, the bar starts on the second entry, Left and Enter choose a
# database made here, and its card 0 shows. Then the information box for it,
# and the OS shell: the terminal is handed to /bin/sh and taken back.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# A database of two cards, E2E-1 and E2E-2, unmarked.
rm -f E2ETEST.*
truncate -s 2048 E2ETEST.KTD
field E2ETEST.KTD 0 "E2E-1" 0
field E2ETEST.KTD 0 "Erste Testkarte" 26
field E2ETEST.KTD 1 "E2E-2" 0
field E2ETEST.KTD 1 "Zweite Testkarte" 26
printf '1\r\n' >E2ETEST.DAT
truncate -s 256 E2ETEST.MAR

# Something on the terminal's normal screen before the program: the OS shell
# must not show it around its hint.
start bash -c 'echo "... vorher auf dem Schirm ..."; exec env COMSPEC=/bin/sh ./ktmain'

wait_row 24 "$MENU_BAR"

# --- F3: the picker lists the card files of the folder -----------------------------
send F3
wait_row 1 "DATEI AUSWÄHLEN"
wait_for "E2ETEST.KTD"
wait_row 25 "=Wählen"
wait_row 5 " Directory $WORK/*.KTD "
# Sorted by name: E2ETEST.KTD, KARTOTEK.KTD; the bar starts on the second.
wait_row 7 "►KARTOTEK.KTD◄"
send Left
wait_row 7 "►E2ETEST.KTD ◄"
wait_row 6 "E2ETEST.KTD  2048  "
send Enter

# --- card 0 of the chosen database --------------------------------------------------
wait_row_gone 1 "AUSWÄHLEN"
wait_row 10 "E2E-1"
wait_row 11 "Erste Testkarte"
wait_row 6 "1 von allen"

# --- the information box ------------------------------------------------------------
send d
wait_for "OS Shell"
send i
wait_for "DATEI-INFORMATIONEN"
wait_for "Name..............: E2ETEST.KTD"
wait_for "Anzahl der Karten.:      2"
send Enter
wait_gone "DATEI-INFORMATIONEN"
wait_row 10 "E2E-1"

# --- the OS shell ---------------------------------------------------------------------
send d
wait_for "OS Shell"
send o
wait_row 1 '[Geben Sie "EXIT" ein um das Shell zu verlassen]'
screen | grep -qF "vorher auf dem Schirm" && fail "the shell's screen was not cleared before the hint"
[[ "$(pane_format '#{alternate_on}')" == 0 ]] || fail "the shell runs on the program's screen"
send_text "echo im-shell >shell.txt"
send Enter
wait_until "the shell to run the command" "$E2E_TIMEOUT" grep -qx im-shell shell.txt
send_text "exit"
send Enter
wait_row 24 "$MENU_BAR"
wait_row 10 "E2E-1"
on_alternate() { [[ "$(pane_format '#{alternate_on}')" == 1 ]]; }
wait_until "the program's screen to come back" "$E2E_TIMEOUT" on_alternate

# --- the regular end ------------------------------------------------------------------
end_program
grep -qaF "E2ETEST.KTD" Kartotek.PRO 2>/dev/null || grep -qaiF "E2ETEST.KTD" ./*.PRO ||
    fail "the profile does not name the chosen database"
echo "PASS [$E2E_NAME]"
