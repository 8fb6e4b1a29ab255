#!/usr/bin/env bash
# Where the main program starts. A profile whose card lies past the end of a
# database that has become shorter opens on its last card. After a print the
# main program comes back on the card printed from (the print job names it),
# though the hand-off leaves the profile as it was.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# Five cards, M0 ... M4.
rm -f AUTOS.*
truncate -s $((5 * 1024)) AUTOS.KTD
for n in 0 1 2 3 4; do field AUTOS.KTD "$n" "M$n" 0; done
printf '4\r\n' >AUTOS.DAT
truncate -s $((5 * 128)) AUTOS.MAR

# --- a profile card past the end: the last card ----------------------------------
profile AUTOS.KTD 9 >Kartotek.PRO
start_main_screen
wait_row 6 "      5 von allen"
wait_row 10 "Modell-Nr..: M4"
send Down
wait_row 10 "Modell-Nr..: M3"
wait_row 6 "      4 von allen"
end_program "after the clamped start"

# --- after a print: the card printed from ---------------------------------------
PRN="$WORK/drucker.prn"
profile AUTOS.KTD 1 >Kartotek.PRO
cp Kartotek.PRO "$E2E_STATE/profile.before"
stop
start env KARTOTEK_PRINTER="$PRN" ./kartotek
wait_row 10 "Modell-Nr..: M1"
send Up
wait_row 10 "Modell-Nr..: M2"
send Up
wait_row 10 "Modell-Nr..: M3"
first="$(ktmain_pid)"
[[ -n "$first" ]] || fail "no main program under the start script"
send A
wait_for "Aktuelle Karte drucken"
send A
wait_restart "$first"
wait_row 10 "Modell-Nr..: M3"
wait_row 6 "      4 von allen"
grep -q $'^    Modell-Nr.......: M3\r$' "$PRN" || fail "card M3 was not printed"
cmp -s Kartotek.PRO "$E2E_STATE/profile.before" || fail "the print hand-off changed the profile"
end_program "after the print"
grep -q $'^.KARTE   :3\r$' Kartotek.PRO || fail "the regular end did not write card 3 into the profile"
[[ ! -e tmp.bat && ! -e 'druck.$%&' ]] || fail "the regular end left the print files"
echo "PASS [$E2E_NAME]"
