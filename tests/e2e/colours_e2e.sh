#!/usr/bin/env bash
# The colours a terminal announces. TERM=xterm says 8 colours; with one of
# the variables by which terminals say they can do more, the menu bar comes
# in the VGA colours of the design through the 256-colour entry (hot letters
# white, 231, on light grey, 248), or exactly through the direct-colour one
# with COLORTERM=truecolor (black text as RGB, never as palette colour 1,
# which is red there). With none of them the terminal's own 8 colours stay,
# and the hot letters white on light grey are underlined; KARTOTEK_COLORS=ansi
# wins over what the terminal says.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
profile KARTOTEK.KTD 0 >Kartotek.PRO

ANNOUNCING=(COLORTERM XTERM_VERSION VTE_VERSION KONSOLE_VERSION TERM_PROGRAM WT_SESSION)
UNSET=()
for v in "${ANNOUNCING[@]}"; do UNSET+=(-u "$v"); done

# bar_sgr: the menu bar's row with the SGR sequences tmux keeps for it.
bar_sgr() { _tmux capture-pane -e -p -t "$E2E_TARGET" | sed -n 24p; }

# check WHAT WANT NEVER ENV...: the program in that environment draws the
# menu bar with WANT (a regular expression) and without NEVER.
check() {
    local what="$1" want="$2" never="$3"
    shift 3
    start_main_screen env "${UNSET[@]}" TERM=xterm "$@"
    local bar
    bar="$(bar_sgr)"
    grep -qE -- "$want" <<<"$bar" || fail "$what: the menu bar lacks $want: $(cat -v <<<"$bar")"
    if [[ -n "$never" ]] && grep -qE -- "$never" <<<"$bar"; then
        fail "$what: the menu bar has $never: $(cat -v <<<"$bar")"
    fi
    end_program "$what"
    stop
}

E=$'\e'
CUBE="${E}\\[38;5;231mK${E}\\[38;5;19marteikarte"
BG248="48;5;248m"
check "XTERM_VERSION" "$CUBE.*$BG248|$BG248.*$CUBE" ";4m" XTERM_VERSION='XTerm(379)'
check "VTE_VERSION" "$CUBE" ";4m" VTE_VERSION=7006
check "KONSOLE_VERSION" "$CUBE" ";4m" KONSOLE_VERSION=230805
check "TERM_PROGRAM" "$CUBE" ";4m" TERM_PROGRAM=vscode
check "WT_SESSION" "$CUBE" ";4m" WT_SESSION=1d3e
check "COLORTERM=yes" "$CUBE" ";4m" COLORTERM=yes
check "COLORTERM=truecolor" \
    "${E}\\[38;2;255;255;255mK${E}\\[38;2;0;0;170marteikarte" "${E}\\[3[0-7]m" \
    COLORTERM=truecolor
# The highlighted " Datei " is black on cyan: black as RGB.
check "COLORTERM=truecolor, black" "${E}\\[38;2;1;1;1m${E}\\[48;2;0;170;170m Datei " "" \
    COLORTERM=truecolor
# None: the terminal's 8 colours, hot letters underlined (and bold, bright white).
check "none" "${E}\\[1;4m${E}\\[37mK" "38;5;"
check "KARTOTEK_COLORS=ansi" "${E}\\[1;4m${E}\\[37mK" "38;5;|38;2;" \
    XTERM_VERSION='XTerm(379)' COLORTERM=truecolor KARTOTEK_COLORS=ansi
echo "PASS [$E2E_NAME]"
