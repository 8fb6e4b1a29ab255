#!/usr/bin/env bash
# A new card in a real terminal: the profile opens a small database made here,
# F4 shows the entry screen, a card is typed (an umlaut among it) and the form
# left with Esc; the card is then on the screen and, byte for byte, in slot 1
# of the card file, with an unmarked mark record and the count file raised.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# hex_at FILE OFFSET COUNT: those bytes of the file as hex digits.
hex_at() { od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }
# hex_of PRINTF-FORMAT: the bytes printf makes of it, as hex digits.
hex_of() { printf "$1" | od -An -v -tx1 | tr -d ' \n'; }

# A database of one card, unmarked, and a profile that opens it on card 0.
rm -f AUTOS.*
truncate -s 1024 AUTOS.KTD
field AUTOS.KTD 0 "E2E-0" 0
field AUTOS.KTD 0 "Vorhandene Karte" 26
printf '0\r\n' >AUTOS.DAT
truncate -s 128 AUTOS.MAR
profile AUTOS.KTD 0 >Kartotek.PRO

start ./ktmain
wait_row 24 "$MENU_BAR"
wait_row 10 "E2E-0"
wait_row 6 "1 von allen"

# --- F4: the entry screen -------------------------------------------------------------
send F4
wait_row 8 "Neue Karte"
wait_row 1 "ERFASSEN"
wait_row 25 "=Bewegen"
wait_row 25 "=Nächstes Feld"
wait_row 6 "2 von allen"
wait_row_gone 10 "E2E-0"  # the form starts empty

# --- type a card: after each field, its text on the form -----------------------------
send_text "Bus 2000"
wait_row 10 "Bus 2000"
send Enter
send_text "K-7"
wait_row 10 "K-7"
send Enter
send_text "Büssing-Omnibus"
wait_row 11 "Büssing-Omnibus"
send Enter
send_text "19x57"  # the number field takes no letter
wait_row 12 "1957"
send Down
send_text "Diesel"
wait_row 14 "Diesel"
send Up
send_text "1958"
wait_row 12 "1958"
send Escape

# --- the card is shown and written ---------------------------------------------------
# Every row checked here held its text on the form too: first the form must go.
wait_row_gone 1 "ERFASSEN"
wait_row_gone 25 "=Bewegen"
wait_row 6 "2 von allen"
wait_row 10 "Bus 2000"
wait_row 11 "Büssing-Omnibus"
wait_row 12 "1958"
wait_row 14 "Diesel"

[[ "$(stat -c %s AUTOS.KTD)" == 2048 ]] || fail "card file size $(stat -c %s AUTOS.KTD)"
slot=1024
[[ "$(hex_at AUTOS.KTD $slot 9)" == "$(hex_of '\x08Bus 2000')" ]] || fail "ModellNr: $(hex_at AUTOS.KTD $slot 13)"
[[ "$(hex_at AUTOS.KTD $((slot + 13)) 4)" == "$(hex_of '\x03K-7')" ]] || fail "Kennung"
[[ "$(hex_at AUTOS.KTD $((slot + 26)) 16)" == "$(hex_of '\x0fB\x81ssing-Omnibus')" ]] ||
    fail "Bezeichnung in CP437: $(hex_at AUTOS.KTD $((slot + 26)) 16)"
[[ "$(hex_at AUTOS.KTD $((slot + 54)) 5)" == "$(hex_of '\x041958')" ]] || fail "Baujahr"
[[ "$(hex_at AUTOS.KTD $((slot + 59)) 7)" == "$(hex_of '\x06Diesel')" ]] || fail "Antrieb"
# Motorleistung was reached by no key and stays empty.
[[ "$(hex_at AUTOS.KTD $((slot + 87)) 1)" == "00" ]] || fail "Motorleistung"
[[ "$(tr -d '\r\n' <AUTOS.DAT)" == 1 ]] || fail "count file: '$(cat AUTOS.DAT)'"
[[ "$(stat -c %s AUTOS.MAR)" == 256 ]] || fail "mark file size $(stat -c %s AUTOS.MAR)"
[[ "$(hex_at AUTOS.MAR 128 2)" == "0000" ]] || fail "the new card is marked"

# --- the regular end: the profile keeps the new card as the current one ----------------
end_program
grep -qa "^.KARTE   :1" Kartotek.PRO || fail "profile: $(cat Kartotek.PRO)"
echo "PASS [$E2E_NAME]"
