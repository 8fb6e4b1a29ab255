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

echo "PASS [$E2E_NAME]"
