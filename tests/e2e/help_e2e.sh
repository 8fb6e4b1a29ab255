#!/usr/bin/env bash
# F1 help from the menu bar and from a pull-down menu, and a colour change in
# the Config menu that survives the regular end and a new start.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# --- F1 help ---------------------------------------------------------------
start_main_screen

# On the menu bar: the topic of the highlighted item " 0 1".
send F1
wait_row 7 "┌─────────── Datei - Karteien verwalten ────────────┐"
wait_row 8 "│ Öffnet das Menü Datei (auch mit der Taste D).     │"
wait_row 19 "└───────────────────────────────────────────────────┘"
send Space
wait_gone "Datei - Karteien verwalten"
wait_row 9 "╔══════════════════"

# In the Markieren menu on its last entry: topic " 410".
send m
wait_for "MARKIEREN"
send Up
wait_row 25 "Alle markierten Karten in einer externen Datei sichern"
send F1
wait_row 7 " Markierte Karten in neue Datei "
wait_row 8 "│ Kopiert alle markierten Karten in eine neue"
send Escape
wait_gone "Markierte Karten in neue Datei"
# The menu is still open on the same entry.
wait_for "MARKIEREN"
wait_row 25 "Alle markierten Karten in einer externen Datei sichern"
send Escape
wait_gone "MARKIEREN"

# --- a colour change that lasts ----------------------------------------------
# Config, Titelzeile: foreground 0 -> 1, background 3 -> 4, accept.
send c
wait_for "CONFIG"
send Down Down Enter
wait_for "Farbpalette"
wait_for "│ Vordergrund:  0 │"
wait_for "│ Hintergrund:  3 │"
send Right Enter Right
wait_for "│ Hintergrund:  4 │"
send Enter Enter
wait_gone "Farbpalette"
end_program "end question"
profile="$(tr -d '\r' <Kartotek.PRO)"
[[ "$(sed -n 10p <<<"$profile")" == ".TITFORE :1" ]] || fail "profile line 10: $(sed -n 10p <<<"$profile")"
[[ "$(sed -n 11p <<<"$profile")" == ".TITBACK :4" ]] || fail "profile line 11: $(sed -n 11p <<<"$profile")"

# A new start reads the pair back: the title line is on red, and the chooser
# starts on it.
stop
start_main_screen
_tmux capture-pane -e -p -t "$E2E_TARGET" | head -n 1 | grep -qE $'\e\\[([0-9]+;)*48;5;124(;[0-9]+)*m' ||
    fail "the title line is not on red after the new start"
send c
wait_for "CONFIG"
send Down Down Enter
wait_for "│ Vordergrund:  1 │"
wait_for "│ Hintergrund:  4 │"
send Escape
wait_gone "Farbpalette"
end_program "end question"
[[ "$(tr -d '\r' <Kartotek.PRO | sed -n 11p)" == ".TITBACK :4" ]] || fail "a cancel changed the title colours"

echo "PASS [$E2E_NAME]"
