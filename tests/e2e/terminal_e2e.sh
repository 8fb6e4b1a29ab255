#!/usr/bin/env bash
# The terminal renderer in a real terminal: the main screen drawn with its
# box-drawing characters and umlauts, colours and their monochrome form,
# keys, the minimum size, the regular end with its last words, and every way
# out (regular end, SIGTERM, SIGHUP, SIGINT) leaving the terminal in its
# normal modes.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

ESC=$'\e'

# --- the main screen -----------------------------------------------------------
start_main_screen
wait_row 1 "HAUPTMENÜ"
wait_row 9 "╔══"
[[ "$(pane_format '#{alternate_on}')" == 1 ]] || fail "the program does not use the alternate screen"
[[ "$(pane_format '#{mouse_any_flag}')" == 1 ]] || fail "mouse motion reporting is not on"

# Colours reach the terminal: on xterm-256color as the palette's fixed entries
# nearest to the design's (light grey 248 behind the menu bar).
colour_sgr=$'\e\\[([0-9]+;)*48;5;248(;[0-9]+)*m'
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
before="$(io_bytes "$pid" rchar)"
read_f10() { (($(io_bytes "$pid" rchar) >= before + 3)); }
send F10
# Only once the program has read the key does the window grow again.
wait_until "the program to read F10 while the window is too small" "$E2E_TIMEOUT" read_f10
resize 80 25
wait_row 1 "PX-KARTOTHEK 1.0"
wait_row 24 "$MENU_BAR"
wait_row 9 "╔══"
screen | grep -qF "Version 1.0" && fail "a key typed while the window was too small was taken"

# --- the regular end -----------------------------------------------------------
end_program "regular end"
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
end_program "monochrome end"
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
