#!/usr/bin/env bash
# The terminal renderer in a real terminal: the main screen drawn with its
# box-drawing characters and umlauts, colours and their monochrome form,
# keys, the minimum size, the regular end with its last words, and every way
# out (regular end, SIGTERM, SIGHUP, SIGINT) leaving the terminal in its
# normal modes.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

MENU_BAR="Datei  Karteikarte  Suchfunktionen  Markieren  Ausdrucken  Config  Ende"
ESC=$'\e'

# The terminal after the program: same tty modes as before it started, main
# screen, no mouse reporting, cursor shown.
expect_terminal_sound() {
    local how="$1"
    [[ "$(stty_state before)" == "$(stty_state after)" ]] ||
        fail "$how: tty modes differ: before $(stty_state before), after $(stty_state after)"
    [[ "$(pane_format '#{alternate_on}')" == 0 ]] || fail "$how: still on the alternate screen"
    [[ "$(pane_format '#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}')" == 000 ]] ||
        fail "$how: mouse reporting left on"
    [[ "$(pane_format '#{cursor_flag}')" == 1 ]] || fail "$how: cursor left hidden"
    [[ "$(pane_format '#{keypad_cursor_flag}')" == 0 ]] || fail "$how: keypad left in application mode"
}

start_main_screen() {
    start "$@" ./ktmain
    wait_row 1 "PX-KARTOTHEK 1.0"
    wait_row 24 "$MENU_BAR"
}

# --- the main screen -----------------------------------------------------------
start_main_screen
row 1 | grep -qF "HAUPTMENÜ" || fail "umlaut of HAUPTMENÜ not drawn on row 1: '$(row 1)'"
row 9 | grep -qF "╔" || fail "the card form's frame ╔ is missing on row 9: '$(row 9)'"
row 9 | grep -qF "═" || fail "the card form's frame ═ is missing on row 9: '$(row 9)'"
[[ "$(pane_format '#{alternate_on}')" == 1 ]] || fail "the program does not use the alternate screen"
[[ "$(pane_format '#{mouse_any_flag}')" == 1 ]] || fail "mouse motion reporting is not on"

# Colours reach the terminal as ANSI colours.
colour_sgr=$'\e\\[(3[0-7]|4[0-7]|9[0-7]|10[0-7])m'
_tmux capture-pane -e -p -t "$E2E_TARGET" | grep -qE "$colour_sgr" ||
    fail "no colours on a colour terminal"

# Keys: F10 and its stand-in Esc 0 open the about box; Ctrl+C is just a key.
send C-c
send F10
wait_for "PX-KARTOTHEK Version 1.0"
send Escape
wait_gone "PX-KARTOTHEK Version 1.0"
send_text "${ESC}0"
wait_for "PX-KARTOTHEK Version 1.0"
send Escape
wait_gone "PX-KARTOTHEK Version 1.0"

# Too small a window: a notice, keys wait; the screen comes back whole.
resize 70 20
wait_for "Bitte vergrößern Sie das Fenster"
pid="$(program_pid ktmain)"
bytes_read() { awk '/^rchar/ { print $2 }' "/proc/$pid/io"; }
before="$(bytes_read)"
send F10
# Only once the program has read the key does the window grow again.
for ((i = 0; i < 100; i++)); do
    (($(bytes_read) >= before + 3)) && break
    sleep 0.1
done
(($(bytes_read) >= before + 3)) || fail "the program did not read F10 while the window was too small"
resize 80 25
wait_row 1 "PX-KARTOTHEK 1.0"
wait_row 24 "$MENU_BAR"
row 9 | grep -qF "╔" || fail "row 9 not redrawn after the resize: '$(row 9)'"
screen | grep -qF "Version 1.0" && fail "a key typed while the window was too small was taken"

# --- the regular end -----------------------------------------------------------
send E
wait_for "Sie beenden"
send J
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "regular end: exit code $EXIT_CODE, expected 0"
expected_row23="$(printf '%56s%s' '' 'bis zum nächsten Mal...')"
[[ "$(row 23)" == "$expected_row23" ]] ||
    fail "the last words are not at (57, 23): '$(row 23)'"
row 24 | grep -qE '^EXIT:0' || fail "the prompt does not follow on row 24: '$(row 24)'"
for n in $(seq 1 22); do
    [[ -z "$(row "$n" | tr -d ' ')" ]] || fail "the screen was not cleared: row $n is '$(row "$n")'"
done
expect_terminal_sound "regular end"
stop

# --- monochrome (NO_COLOR) -----------------------------------------------------
start_main_screen env NO_COLOR=1
mono="$(_tmux capture-pane -e -p -t "$E2E_TARGET")"
grep -qE "$colour_sgr" <<<"$mono" && fail "NO_COLOR set, yet colours are drawn"
grep -qF $'\e[7m' <<<"$mono" || fail "monochrome screen without reverse video"
send E
wait_for "Sie beenden"
send J
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "monochrome end: exit code $EXIT_CODE"
stop

# --- signals from outside, with a menu open --------------------------------------
for sig in TERM HUP INT; do
    start_main_screen
    send Enter
    wait_for "DATEI"
    pid="$(program_pid ktmain)"
    [[ -n "$pid" ]] || fail "SIG$sig: no ktmain process found"
    kill -s "$sig" "$pid"
    wait_exit
    expected=$((128 + $(kill -l "$sig")))
    [[ "$EXIT_CODE" == "$expected" ]] || fail "SIG$sig: exit code $EXIT_CODE, expected $expected"
    expect_terminal_sound "SIG$sig"
    stop
done

echo "PASS [$E2E_NAME]"
