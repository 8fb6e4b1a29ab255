#!/usr/bin/env bash
# A printer that never takes the bytes leaves nobody stuck: Esc cancels the
# print while the print program waits, a command that neither reads nor ends
# is a printer error after its time, and an interrupted print (Ctrl+C, kill)
# leaves neither the batch nor the job behind. The printer FIFO lives in the
# test's own folder.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

FIFO="$WORK/lpt"
mkfifo "$FIFO" || fail "mkfifo"
# A time no other process sleeps, to find the printer command by.
SLEEP="sleep 1000.$$"
command_left() { pgrep -f -- "[s]${SLEEP#s}" >/dev/null; }
profile KARTOTEK.KTD 3 >Kartotek.PRO

# The print program of the start script, once it waits for the printer with
# the terminal's keys in its hands (no line editing: the keys come at once).
druck_pid() {
    local script
    script="$(pgrep -P "$(pane_format '#{pane_pid}')" -x kartotek | head -n 1)"
    [[ -n "$script" ]] && pgrep -P "$script" -x druck | head -n 1
}
_druck_waits() {
    [[ -n "$(druck_pid)" ]] && stty -F "$(pane_format '#{pane_tty}')" -a | grep -q -- '-icanon'
}

# print_titles PRINTER: the start script with that printer, the list of all
# titles requested, until the print program waits.
print_titles() {
    start env KARTOTEK_PRINTER="$1" ./kartotek
    wait_row 24 "$MENU_BAR"
    wait_row 1 "PX-KARTOTHEK 1.0"
    FIRST="$(ktmain_pid)"
    [[ -n "$FIRST" ]] || fail "no main program under the start script"
    send A
    wait_for "Liste aller Titel"
    send i
    wait_for "... Daten werden gedruckt ..."
    wait_until "the print program to wait for the printer" 10 _druck_waits
}

# interrupted WHAT CODE: the start script has ended with CODE, the print files
# are gone, the terminal is as before.
interrupted() {
    wait_exit 10
    [[ "$EXIT_CODE" == "$2" ]] || fail "$1: exit code $EXIT_CODE, not $2"
    [[ ! -e tmp.bat && ! -e 'druck.$%&' ]] || fail "$1: the print batch or job was left behind"
    [[ -z "$(pgrep -x druck -s "$(pane_format '#{pane_pid}')")" ]] || fail "$1: the print program still runs"
    expect_terminal_sound "$1"
    stop
}

# --- a FIFO nobody reads: Esc cancels the print, the main program comes back --------
print_titles "$FIFO"
send Escape
wait_restart "$FIRST"
[[ -f tmp.bat ]] || fail "Esc: the batch was gone before the normal end"
end_program "Esc on the wait"
[[ ! -e tmp.bat && ! -e 'druck.$%&' ]] || fail "Esc: the normal end left the print files behind"
stop

# --- a command that neither reads nor ends: the printer error window in time -------
print_titles "|$SLEEP"
wait_for "FEHLER beim Zugriff auf den Drucker !" 20
command_left && fail "the command still runs under the printer error window"
send Enter
wait_restart "$FIRST"
end_program "after the printer error"
stop

# --- Ctrl+C during the wait: the start script ends, the print files go with it -----
print_titles "$FIFO"
send C-c
interrupted "Ctrl+C" 130

# --- kill from outside during the wait: the command goes too -----------------------
print_titles "|$SLEEP"
command_left || fail "the printer command did not start"
kill -TERM "$(druck_pid)"
interrupted "kill" 143
wait_until "the printer command to end" 5 eval '! command_left'

echo "PASS [$E2E_NAME]"
