#!/usr/bin/env bash
# Nothing leaves the user before a frozen screen: a profile that is a FIFO
# ends in the error window instead of waiting for a writer.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# --- a profile that is a FIFO ---------------------------------------------------------
rm -f Kartotek.PRO
mkfifo Kartotek.PRO || fail "mkfifo"
start ./ktmain
wait_for "Programmbearbeitung beendet !" 10
wait_for "Zugriff verweigert"
send Enter
wait_exit 10
[[ "$EXIT_CODE" == 5 ]] || fail "FIFO profile: exit code $EXIT_CODE"
[[ -p Kartotek.PRO ]] || fail "FIFO profile: the FIFO was replaced"
expect_terminal_sound "FIFO profile"
stop
rm -f Kartotek.PRO

# --- a window of 80 x 24: Esc on the notice ends the program as "Ende" does -------------
rm -f Kartotek.PRO
printf 'x\r\n' >tmp.bat
start --size 80x24 ./ktmain
wait_for "Esc beendet das Programm." 10
wait_for "(jetzt 80 x 24)"
send q F10
send Escape
wait_exit 10
[[ "$EXIT_CODE" == 0 ]] || fail "Esc on the notice: exit code $EXIT_CODE"
grep -qa "PX-KARTEI 1.0   Profildatei" Kartotek.PRO || fail "Esc on the notice: no profile written"
[[ ! -e tmp.bat ]] || fail "Esc on the notice: the print batch was left"
expect_terminal_sound "Esc on the notice"
stop

# --- a second ktmain from the OS shell of the first ------------------------------------
# It browses (cursor up: the next card) without waiting for the lock the
# first holds while its shell runs; a writing key is refused at once.
profile KARTOTEK.KTD 0 >Kartotek.PRO
marks="$(md5sum <KARTOTEK.MAR)"
start env COMSPEC=/bin/sh ./ktmain
wait_row 24 "$MENU_BAR"
wait_row 10 "H0-001"
send d
wait_for "OS Shell"
send o
wait_row 1 '[Geben Sie "EXIT" ein um das Shell zu verlassen]'
send_text "./ktmain"
send Enter
wait_row 24 "$MENU_BAR" 10
wait_row 10 "H0-001"
send Up
wait_row 10 "H0-002" 10
send +
wait_for "aus dessen OS-Shell Sie" 10
send Enter
wait_gone "aus dessen OS-Shell Sie" 10
[[ "$(md5sum <KARTOTEK.MAR)" == "$marks" ]] || fail "second ktmain: a mark was written"
send E
wait_for 'Sie beenden "PX-KARTOTHEK" ?'
send J
wait_for "bis zum nächsten Mal..." 10
send_text "exit"
send Enter
wait_row 24 "$MENU_BAR" 10
wait_row 10 "H0-001"
end_program "after the shell"
stop

echo "PASS [$E2E_NAME]"
