#!/usr/bin/env bash
# Odd terminals: started in a window smaller than 80 x 25 (the German notice
# until it is enlarged); resized while a message box or the card form is open
# (the dialog is still there and works, the typed text is kept and saved); a
# locale without UTF-8 (LANG=C); and TERM=xterm with NO_COLOR (monochrome).
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

NOTICE="Bitte vergrößern Sie das Fenster"
SO=$'\016' SI=$'\017'  # capture-pane -e marks the terminal's line-drawing set with these

# --- started too small ---------------------------------------------------------------
rm -f Kartotek.PRO
start --size 60x20 ./ktmain
wait_for "$NOTICE"
screen | grep -qF "Datei  Karteikarte" && fail "the main screen was drawn into a small window"
resize 80 25
wait_row 1 "PX-KARTOTHEK 1.0"
wait_row 24 "$MENU_BAR"
wait_row 9 "╔══"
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
resize_redrawn 100 30 ktmain
wait_row_is 12 "$box"  # in its place, nothing beside it
wait_row_is 28 ""      # nothing beyond row 25
resize 70 20
wait_for "$NOTICE"
resize 80 25
wait_for "Keine Datei definiert."
wait_row 24 "$MENU_BAR"
wait_row_is 12 "$box"
send Enter
wait_gone "Keine Datei definiert."
wait_row 9 "╔══"
end_program "message box"
stop

# --- the card form through resizes ---------------------------------------------------
profile KARTOTEK.KTD 3 >Kartotek.PRO
start ./ktmain
wait_row 24 "$MENU_BAR"
wait_row 10 "H0-004"
send F2
wait_row 8 "Editieren"
send_text "Vor"
wait_row 10 "Vor"
resize_redrawn 100 30 ktmain
wait_row 8 "Editieren"
wait_row 10 "Vor"
resize 60 20
wait_for "$NOTICE"
resize 80 25
wait_row 8 "Editieren"
wait_row 25 "=Bewegen"
send_text "X"
wait_row 10 "VorX"
send Escape
wait_for "Datensatz überschreiben ?"
send J
wait_gone "Datensatz überschreiben ?"
wait_row_gone 8 "Editieren"
wait_row 10 "VorX"
[[ "$(dd if=KARTOTEK.KTD bs=1 skip=$((3 * 1024 + 1)) count=4 status=none)" == VorX ]] ||
    fail "the edited card was not written"
end_program "card form"
stop

# --- LANG=C: no UTF-8 ----------------------------------------------------------------
start env LANG=C LC_ALL=C ./ktmain
wait_row 24 "$MENU_BAR"
wait_row 1 "PX-KARTOTHEK 1.0"
wait_row 10 "Modell-Nr..:"
# Frames in the terminal's line-drawing set (its letters between SO and SI),
# not as raw bytes.
_tmux capture-pane -e -p -t "$E2E_TARGET" | sed -n 3p | grep -qF "${SO}lqqqqqqqqqqqqqqqqqqqk${SI}" ||
    fail "LANG=C: the frame is not drawn with line-drawing characters"
send Enter
wait_for "Neue Datei anlegen"
wait_for "OS Shell"
send Escape
wait_gone "Neue Datei anlegen"
end_program "LANG=C"
[[ "$(row 23 | tr -d ' ')" =~ ^bis ]] || fail "LANG=C: last words: '$(row 23)'"
stop

# --- TERM=xterm, NO_COLOR: monochrome --------------------------------------------------
start env TERM=xterm NO_COLOR=1 ./ktmain
wait_row 24 "$MENU_BAR"
wait_row 1 "PX-KARTOTHEK 1.0"
wait_row 10 "Kennung: Omnibus"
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
