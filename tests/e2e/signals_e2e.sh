#!/usr/bin/env bash
# Signals from outside and crashes while the program waits in a menu, in a
# message box and in the card form: SIGTERM, SIGHUP, SIGINT, SIGSEGV and
# SIGABRT each leave the terminal in its normal modes (tty modes as before,
# cursor shown, mouse reporting off, main screen) and nothing half-written:
# no profile, no temporary file, the database as it was.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
ulimit -c 0  # the crashes leave no core files

# What a signal must not change: the profile (or its absence), the example
# database, and no temporary file of a replacement.
files_state() {
    md5sum KARTOTEK.KTD KARTOTEK.DAT KARTOTEK.MAR
    if [[ -e Kartotek.PRO ]]; then md5sum Kartotek.PRO; else echo "no profile"; fi
    find . -name '.kt*.tmp'
}


# Each state: whether a profile opens the example database, and how to get there.
open_menu() {
    send Enter
    wait_for "Neue Datei anlegen"
}
open_message() {
    send F2  # no database open: a message box
    wait_for "Keine Datei definiert."
}
open_form() {
    send F2
    wait_row 8 "Editieren"
    send_text "Halb getippt"
    wait_row 10 "Halb getippt"
}

for state in menu message form; do
    for sig in TERM HUP INT SEGV ABRT; do
        what="SIG$sig with the $state open"
        rm -f Kartotek.PRO
        [[ "$state" == message ]] || profile KARTOTEK.KTD 3 >Kartotek.PRO
        before="$(files_state)"
        start ./ktmain
        wait_row 24 "$MENU_BAR"
        "open_$state"
        pid="$(program_pid ktmain)"
        [[ -n "$pid" ]] || fail "$what: no ktmain process found"
        kill -s "$sig" "$pid"
        wait_exit
        expected=$((128 + $(kill -l "$sig")))
        [[ "$EXIT_CODE" == "$expected" ]] || fail "$what: exit code $EXIT_CODE, expected $expected"
        expect_terminal_sound "$what"
        [[ "$(files_state)" == "$before" ]] || fail "$what: files changed: $(files_state)"
        stop
    done
done

echo "PASS [$E2E_NAME]"
