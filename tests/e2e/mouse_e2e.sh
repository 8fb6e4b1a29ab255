#!/usr/bin/env bash
# The mouse in a real terminal, its reports written into the pane as the
# terminal sends them: a click on each menu-bar item opens its menu (SGR and
# the older form), the pointer over an item shows its help line, a click in a
# menu chooses an entry and one outside it opens the item it was aimed at, the
# wheel pages the cards, the pointer and a click choose in the file picker,
# the right button answers a yes/no question as Esc does (no), and a click on
# " Ja " ends the program.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# A database of one card beside the example one; the example opens on card 0.
rm -f AUTOS.*
truncate -s 1024 AUTOS.KTD
field AUTOS.KTD 0 "E2E-MAUS" 0
printf '0\r\n' >AUTOS.DAT
truncate -s 128 AUTOS.MAR
profile KARTOTEK.KTD 0 >Kartotek.PRO

start_main_screen
wait_row 6 "     1 von allen"
[[ "$(pane_format '#{mouse_any_flag}#{mouse_sgr_flag}')" == 11 ]] || fail "mouse reporting is not on"

# --- each item of the bar opens its menu --------------------------------------------
# Column of each name's first letter; the title its menu shows.
items=("5 DATEI" "12 KARTEIKARTE" "25 SUCHEN" "41 MARKIEREN" "52 AUSDRUCKEN" "64 CONFIG")
for item in "${items[@]}"; do
    col="${item%% *}" title="${item#* }"
    mouse_click "$col" 24
    wait_for "$title"
    mouse_click "$col" 16 right
    wait_gone "$title"
done
# The older report form: Config and Datei again.
mouse_click_x10 66 24
wait_for "CONFIG"
send Escape
wait_gone "CONFIG"
mouse_click_x10 7 24
wait_for "DATEI"
send Escape
wait_gone "DATEI"
# Ende asks; a click on " Nein " answers no.
mouse_click 72 24
wait_for 'Sie beenden "PX-KARTOTHEK" ?'
mouse_click 43 13
wait_gone 'Sie beenden "PX-KARTOTHEK" ?'
# The right button is Esc: it answers no, even on " Ja ", to the end question
# and to the question before a card is deleted.
mouse_click 72 24
wait_for 'Sie beenden "PX-KARTOTHEK" ?'
mouse_click 36 13 right
wait_gone 'Sie beenden "PX-KARTOTHEK" ?'
cp KARTOTEK.KTD "$E2E_STATE/cards.before"
send F8
wait_for "Aktuelle Karte löschen ?"
mouse_click 36 13 right
wait_gone "Aktuelle Karte löschen ?"
cmp -s KARTOTEK.KTD "$E2E_STATE/cards.before" || fail "the right button deleted the card"
wait_row 6 "     1 von allen"

# --- pointing ---------------------------------------------------------------------------------
mouse_move 45 24
wait_row_is 25 "Markierfunktionen"
mouse_move 55 24
wait_row_is 25 "Druckfunktionen"

# In the Suchen menu: the pointer shows an entry's help line, a click on
# "Vorwärts blättern" shows the next card.
mouse_click 30 24
wait_for "SUCHEN"
mouse_move 50 19
wait_row_is 25 "Eine Karte zurück blättern"
mouse_click 50 18
wait_gone "SUCHEN"
wait_row 6 "     2 von allen"

# A click outside a menu closes it and opens the item it was aimed at.
mouse_click 5 24
wait_for "DATEI"
mouse_click 52 24
wait_for "AUSDRUCKEN"
wait_gone "DATEI"
send Escape
wait_gone "AUSDRUCKEN"

# The wheel on the card: up is the next card, down the previous.
mouse_wheel up 40 15
wait_row 6 "     3 von allen"
mouse_wheel down 40 15
wait_row 6 "     2 von allen"

# --- the file picker: AUTOS.KTD first, the bar on KARTOTEK.KTD ------------------
send F3
wait_for "DATEI AUSWÄHLEN"
wait_row 6 "KARTOTEK.KTD"
mouse_move 20 7
wait_row 6 "AUTOS.KTD  1024"
mouse_click 20 7
wait_gone "DATEI AUSWÄHLEN"
wait_row 10 "E2E-MAUS"

# --- the end through a click on " Ja " -------------------------------------------------
mouse_click 73 24
wait_for 'Sie beenden "PX-KARTOTHEK" ?'
mouse_click 36 13
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "regular end: exit code $EXIT_CODE"
expect_terminal_sound "after the mouse"
