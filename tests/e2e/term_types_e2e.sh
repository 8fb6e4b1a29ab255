#!/usr/bin/env bash
# Any terminal a person starts it in: a terminal type this machine has no
# entry for falls back to the nearest one (said once on standard error), a
# direct-colour entry draws the exact colours, and a type that cannot drive
# a screen ends with a German message naming it.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# --- entries this machine lacks ------------------------------------------------------
for term in xterm-kitty foot; do
    rm -f err.txt
    start bash -c "TERM=$term exec ./ktmain 2>err.txt"
    wait_row 24 "$MENU_BAR"
    end_program "TERM=$term"
    [[ "$(grep -c 'verwendet wird "xterm-256color"' err.txt)" == 1 ]] ||
        fail "TERM=$term: the fallback was not said once: '$(cat err.txt)'"
    stop
done

# --- direct colour: the design's light grey exactly ----------------------------------
start env TERM=xterm-direct ./ktmain
wait_row 24 "$MENU_BAR"
_tmux capture-pane -e -p -t "$E2E_TARGET" | tail -n 2 | grep -qE '48;2;170;170;170' ||
    fail "xterm-direct: the menu bar is not on #AAAAAA"
end_program "xterm-direct"
stop

# --- a type that cannot drive a screen -------------------------------------------------
start env TERM=dumb ./ktmain
wait_exit
[[ "$EXIT_CODE" == 1 ]] || fail "TERM=dumb: exit code $EXIT_CODE"
screen | grep -qF 'TERM="dumb"' || fail "TERM=dumb: the message does not name the type"
screen | grep -qF 'export TERM=xterm-256color' || fail "TERM=dumb: no hint how to set another"
stop
echo "PASS"
