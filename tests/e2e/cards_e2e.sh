#!/usr/bin/env bash
# A new card in a real terminal: the profile opens a small database made here,
# F4 shows the entry screen, a card is typed (an umlaut among it) and the form
# left with Esc; the card is then on the screen and, byte for byte, in slot 1
# of the card file, with an unmarked mark record and the count file raised.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

MENU_BAR="Datei  Karteikarte  Suchfunktionen  Markieren  Ausdrucken  Config  Ende"

# field FILE N TEXT OFFSET: TEXT as a length-prefixed field at OFFSET of slot N.
field() {
    local file="$1" n="$2" text="$3" offset="$4"
    printf "\\x$(printf %02x "${#text}")%s" "$text" |
        dd of="$file" bs=1 seek=$((n * 1024 + offset)) conv=notrunc status=none ||
        fail "cannot write $file"
}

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
printf '%s\r\n' "PX-KARTEI 1.0   Profildatei" ".WORKFILE:AUTOS.KTD" ".KARTE   :0" \
    ".MENUFORE:0" ".MENUBACK:3" ".MSGWFORE:15" ".MSGWBACK:3" ".HELPFORE:15" ".HELPBACK:3" \
    ".TITFORE :0" ".TITBACK :3" ".SCHATTEN:1" >Kartotek.PRO

start ./ktmain
wait_row 24 "$MENU_BAR"
wait_row 10 "E2E-0"
row 6 | grep -qF "1 von allen" || fail "card counter: '$(row 6)'"

# --- F4: the entry screen -------------------------------------------------------------
send F4
wait_row 8 "Neue Karte"
row 1 | grep -qF "ERFASSEN" || fail "no title on row 1: '$(row 1)'"
row 25 | grep -qF "=Bewegen" || fail "no key legend on row 25: '$(row 25)'"
row 25 | grep -qF "=Nächstes Feld" || fail "key legend: '$(row 25)'"
row 6 | grep -qF "2 von allen" || fail "the new card's number: '$(row 6)'"
row 10 | grep -qF "E2E-0" && fail "the form was not cleared: '$(row 10)'"

# --- type a card ------------------------------------------------------------------------
send_text "Bus 2000"
send Enter
send_text "K-7"
send Enter
send_text "Büssing-Omnibus"
send Enter
send_text "19x57"  # the number field takes no letter
send Down
wait_row 14 "Antrieb....:"
send_text "Diesel"
send Up
send_text "1958"
send Escape

# --- the card is shown and written ---------------------------------------------------
wait_row 6 "2 von allen"
wait_row 10 "Bus 2000"
row 11 | grep -qF "Büssing-Omnibus" || fail "Bezeichnung: '$(row 11)'"
row 12 | grep -qF "1958" || fail "Baujahr: '$(row 12)'"
row 14 | grep -qF "Diesel" || fail "Antrieb: '$(row 14)'"
row 1 | grep -qF "ERFASSEN" && fail "the entry screen stayed: '$(row 1)'"
row 25 | grep -qF "=Bewegen" && fail "the legend stayed: '$(row 25)'"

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
send E
wait_for "Sie beenden"
send J
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
grep -qa "^.KARTE   :1" Kartotek.PRO || fail "profile: $(cat Kartotek.PRO)"
echo "PASS [$E2E_NAME]"
