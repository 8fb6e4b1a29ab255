#!/usr/bin/env bash
# The terminal a user actually has: a shell without any locale (the programs
# take UTF-8 then), the numeric keypad as the terminal types of xterm, tmux,
# screen and the Linux console send it (keypad plus marks the card, minus
# unmarks it, Enter opens the highlighted menu), and Alt+digit for the F keys.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

NO_LOCALE=(env -u LANG -u LC_ALL -u LC_CTYPE)

# The example database open on card 3, which is not marked.
printf '%s\r\n' "PX-KARTEI 1.0   Profildatei" ".WORKFILE:KARTOTEK.KTD" ".KARTE   :3" \
    ".MENUFORE:0" ".MENUBACK:3" ".MSGWFORE:15" ".MSGWBACK:3" ".HELPFORE:15" ".HELPBACK:3" \
    ".TITFORE :0" ".TITBACK :3" ".SCHATTEN:1" >Kartotek.PRO

# --- no locale at all: umlauts and frames as with UTF-8 -----------------------------
start "${NO_LOCALE[@]}" ./ktmain
wait_row 24 "$MENU_BAR"
row 1 | grep -qF "HAUPTMENÜ" || fail "no locale: row 1 is '$(row 1)'"
screen | grep -qF "│ Filterwörter" || fail "no locale: 'Filterwörter' and its frame not drawn"
row 9 | grep -qF "╔" || fail "no locale: the card form's frame is missing: '$(row 9)'"
end_program "no locale"
stop

# A locale the user set is respected: C keeps to the line-drawing fallback.
start env LANG=C LC_ALL=C ./ktmain
wait_row 24 "$MENU_BAR"
row 1 | grep -qF "HAUPTMENÜ" && fail "LANG=C: UTF-8 was used anyway: '$(row 1)'"
end_program "LANG=C"
stop

# The installer too.
start "${NO_LOCALE[@]}" ./install
wait_row 13 "PX-KARTOTHEK benötigt zum Arbeiten ein eigenes Verzeichnis"
stop

# --- the keypad under each terminal type ---------------------------------------------
for term in xterm-256color tmux-256color screen linux; do
    start env TERM="$term" ./ktmain
    wait_row 24 "$MENU_BAR"
    screen | grep -qF "GEMERKT" && fail "$term: card 3 is marked before the test"
    send KP+
    wait_for "GEMERKT"
    send KP-
    wait_gone "GEMERKT"
    # Enter of the keypad opens the highlighted menu (Markieren after a mark).
    send KPEnter
    wait_for "Alle Markierungen aufheben"
    send Escape
    wait_gone "Alle Markierungen aufheben"
    end_program "keypad under $term"
    stop
done

# --- Alt+digit: F10 and F1 where the terminal keeps them -------------------------------
start ./ktmain
wait_row 24 "$MENU_BAR"
send M-0
wait_for "PX-KARTOTHEK Version 1.0"
send Escape
wait_gone "PX-KARTOTHEK Version 1.0"
end_program "Alt+digit"
stop
echo "PASS"
