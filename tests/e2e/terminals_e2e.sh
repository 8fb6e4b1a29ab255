#!/usr/bin/env bash
# Odd terminals: started in a window smaller than 80 x 25 (the German notice
# until it is enlarged); resized while a message box or the card form is open
# (the dialog is still there and works, the typed text is kept and saved); a
# locale without UTF-8 (LANG=C); and TERM=xterm with NO_COLOR (monochrome).
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

MENU_BAR="Datei  Karteikarte  Suchfunktionen  Markieren  Ausdrucken  Config  Ende"
NOTICE="Bitte vergrößern Sie das Fenster"
SO=$'\016' SI=$'\017'  # capture-pane -e marks the terminal's line-drawing set with these

# The example database open on card 3.
write_profile() {
    printf '%s\r\n' "PX-KARTEI 1.0   Profildatei" ".WORKFILE:KARTOTEK.KTD" ".KARTE   :3" \
        ".MENUFORE:0" ".MENUBACK:3" ".MSGWFORE:15" ".MSGWBACK:3" ".HELPFORE:15" ".HELPBACK:3" \
        ".TITFORE :0" ".TITBACK :3" ".SCHATTEN:1" >Kartotek.PRO
}

end_program() {
    send E
    wait_for "Sie beenden"
    send J
    wait_exit
    [[ "$EXIT_CODE" == 0 ]] || fail "$1: exit code $EXIT_CODE"
    [[ "$(stty_state before)" == "$(stty_state after)" ]] || fail "$1: tty modes differ"
}

# --- started too small ---------------------------------------------------------------
rm -f Kartotek.PRO
start --size 60x20 ./ktmain
wait_for "$NOTICE"
screen | grep -qF "Datei  Karteikarte" && fail "the main screen was drawn into a small window"
resize 80 25
wait_row 1 "PX-KARTOTHEK 1.0"
wait_row 24 "$MENU_BAR"
row 9 | grep -qF "╔" || fail "card form not drawn after enlarging: '$(row 9)'"
send F10
wait_for "PX-KARTOTHEK Version 1.0"
send Escape
wait_gone "PX-KARTOTHEK Version 1.0"
end_program "started too small"
stop

# --- a message box through resizes ---------------------------------------------------
start ./ktmain
wait_row 24 "$MENU_BAR"
send F2  # no database open
wait_for "Keine Datei definiert."
box="$(row 12)"
resize 100 30
wait_for "Keine Datei definiert."
[[ "$(row 12 | cut -c1-80)" == "$(cut -c1-80 <<<"$box")" ]] || fail "box moved or changed: '$(row 12)'"
[[ -z "$(row 28 | tr -d ' ')" ]] || fail "something drawn beyond row 25: '$(row 28)'"
resize 70 20
wait_for "$NOTICE"
resize 80 25
wait_for "Keine Datei definiert."
[[ "$(row 12)" == "$box" ]] || fail "box not back after the notice: '$(row 12)'"
row 24 | grep -qF "$MENU_BAR" || fail "main screen lost under the box: '$(row 24)'"
send Enter
wait_gone "Keine Datei definiert."
row 9 | grep -qF "╔" || fail "the screen under the box was not restored: '$(row 9)'"
end_program "message box"
stop

# --- the card form through resizes ---------------------------------------------------
write_profile
start ./ktmain
wait_row 24 "$MENU_BAR"
wait_row 10 "H0-004"
send F2
wait_row 8 "Editieren"
send_text "Vor"
wait_row 10 "Vor"
resize 100 30
wait_row 8 "Editieren"
wait_row 10 "Vor"
resize 60 20
wait_for "$NOTICE"
resize 80 25
wait_row 8 "Editieren"
row 25 | grep -qF "=Bewegen" || fail "key legend lost: '$(row 25)'"
send_text "X"
wait_row 10 "VorX"
send Escape
wait_for "Datensatz überschreiben ?"
send J
wait_gone "Datensatz überschreiben ?"
wait_row 10 "VorX"
row 8 | grep -qF "Editieren" && fail "the entry screen stayed: '$(row 8)'"
[[ "$(dd if=KARTOTEK.KTD bs=1 skip=$((3 * 1024 + 1)) count=4 status=none)" == VorX ]] ||
    fail "the edited card was not written"
end_program "card form"
stop

# --- LANG=C: no UTF-8 ----------------------------------------------------------------
start env LANG=C LC_ALL=C ./ktmain
wait_row 24 "$MENU_BAR"
row 1 | grep -qF "PX-KARTOTHEK 1.0" || fail "LANG=C: title: '$(row 1)'"
row 10 | grep -qF "Modell-Nr..:" || fail "LANG=C: card form: '$(row 10)'"
# Frames in the terminal's line-drawing set (its letters between SO and SI),
# not as raw bytes.
_tmux capture-pane -e -p -t "$E2E_TARGET" | sed -n 3p | grep -qF "${SO}lqqqqqqqqqqqqqqqqqqqk${SI}" ||
    fail "LANG=C: the frame is not drawn with line-drawing characters"
send Enter
wait_for "Neue Datei anlegen"
screen | grep -qF "OS Shell" || fail "LANG=C: menu entries"
send Escape
wait_gone "Neue Datei anlegen"
end_program "LANG=C"
[[ "$(row 23 | tr -d ' ')" =~ ^bis ]] || fail "LANG=C: last words: '$(row 23)'"
stop

# --- TERM=xterm, NO_COLOR: monochrome --------------------------------------------------
start env TERM=xterm NO_COLOR=1 ./ktmain
wait_row 24 "$MENU_BAR"
row 1 | grep -qF "PX-KARTOTHEK 1.0" || fail "monochrome: title: '$(row 1)'"
row 10 | grep -qF "Kennung: Omnibus" || fail "monochrome: card: '$(row 10)'"
send Enter
wait_for "Neue Datei anlegen"
mono="$(_tmux capture-pane -e -p -t "$E2E_TARGET")"
grep -qE $'\e\\[(3[0-7]|4[0-7]|9[0-7]|10[0-7])m' <<<"$mono" && fail "monochrome: colours drawn"
grep -qF $'\e[7m' <<<"$mono" || fail "monochrome: no reverse video"
send Down
send Enter  # the second entry: a new database, its name dialog
wait_for "Name der neuen Datei:"
send Escape
wait_gone "Name der neuen Datei:"
end_program "monochrome"
stop

echo "PASS [$E2E_NAME]"
