# shellcheck shell=bash
# End-to-end tests in a real terminal: a program runs in a detached tmux
# session on a server of its own, keys go in with send-keys, the screen comes
# back with capture-pane. Every wait polls the screen until the expected text
# shows or a timeout passes; nothing sleeps blindly.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$1"                  # copy the distribution folder into $WORK, cd there
#   start ./ktmain                 # 80 x 25; start --size 100x30 ./ktmain for more
#   wait_for "HAUPTMENÜ"           # fails the test with the screen after 30 s
#   send F10; wait_for "Version 1.0"   # after keys: a state the keys bring about
#   wait_exit; [[ $EXIT_CODE == 0 ]] || fail "..."
#   [[ "$(stty_state before)" == "$(stty_state after)" ]] || fail "..."

set -u

E2E_SOCKET="kt$$"
E2E_TARGET="e2e"
WORK=""
E2E_STATE=""
# shellcheck disable=SC2034  # read by the tests
EXIT_CODE=""

_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

e2e_cleanup() {
    _tmux kill-server >/dev/null 2>&1 || true
    [[ -n "$WORK" && -d "$WORK" ]] && rm -rf "$WORK"
    [[ -n "$E2E_STATE" && -d "$E2E_STATE" ]] && rm -rf "$E2E_STATE"
    return 0
}

# The test's name in messages: the script's file name.
E2E_NAME="$(basename "${BASH_SOURCE[1]:-$0}" .sh)"

fail() {
    echo "FAIL [$E2E_NAME]: $*" >&2
    if _tmux has-session -t "$E2E_TARGET" >/dev/null 2>&1; then
        echo "--- screen ---" >&2
        screen >&2
        echo "--------------" >&2
    fi
    exit 1
}

# e2e_init DIST: checks the tools, copies the distribution folder into a fresh
# temporary directory ($WORK) and makes it the current directory.
e2e_init() {
    local dist="${1:-}"
    [[ -n "$dist" && -d "$dist" ]] || { echo "FAIL [$E2E_NAME]: no distribution folder given (got '$dist')" >&2; exit 1; }
    # A machine without tmux (a packager's build) skips the test, saying so.
    command -v tmux >/dev/null || { echo "SKIP [$E2E_NAME]: tmux missing (Debian package tmux)"; exit 77; }
    WORK="$(mktemp -d "${TMPDIR:-/tmp}/kt_e2e.XXXXXX")"
    E2E_STATE="$(mktemp -d "${TMPDIR:-/tmp}/kt_e2e_state.XXXXXX")"
    trap e2e_cleanup EXIT
    cp -a "$dist"/. "$WORK"/ || fail "cannot copy $dist"
    cd "$WORK" || fail "cannot enter $WORK"
    cat >"$E2E_STATE/tmux.conf" <<'EOF'
set -g status off
set -g remain-on-exit on
set -g default-terminal xterm-256color
set -g escape-time 0
set -g history-limit 0
EOF
}

# start [--size COLSxROWS] COMMAND...: runs the command in $WORK in a fresh
# session, TERM=xterm-256color, LANG=C.UTF-8. The pane's tty state is kept
# before and after (stty_state), and "EXIT:<code>" is printed when it ends.
start() {
    local cols=80 rows=25
    if [[ "${1:-}" == --size ]]; then
        cols="${2%x*}"
        rows="${2#*x}"
        shift 2
    fi
    local cmd="" arg
    for arg in "$@"; do cmd+="$(printf '%q ' "$arg")"; done
    local st="$E2E_STATE"
    E2E_PENDING=0
    rm -f "$st/stty.before" "$st/stty.after"
    local script="stty -g >'$st/stty.before'; $cmd; rc=\$?; stty -g >'$st/stty.after'; echo \"EXIT:\$rc\"; exec sleep 100000"
    _tmux -f "$E2E_STATE/tmux.conf" new-session -d -s "$E2E_TARGET" -x "$cols" -y "$rows" \
        -c "$WORK" env TERM=xterm-256color LANG=C.UTF-8 LC_ALL= LC_CTYPE= \
        bash --noprofile --norc -c "$script" || fail "tmux could not start '$*'"
    # tmux may size a detached session by its own rules; pin the size.
    _tmux resize-window -t "$E2E_TARGET" -x "$cols" -y "$rows" >/dev/null 2>&1 || true
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -s "$st/stty.before" ]] && return 0
        sleep 0.1
    done
    fail "the pane did not start"
}

# resize COLS ROWS: changes the terminal's size.
resize() { _tmux resize-window -t "$E2E_TARGET" -x "$1" -y "$2" || fail "cannot resize to $1x$2"; }

# io_bytes PID rchar|wchar: the bytes the process has read or written so far.
io_bytes() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/io"; }

# resize_redrawn COLS ROWS NAME: a new size that shows nothing new (a bigger
# window), waited for by the bytes the program NAME writes when it redraws.
resize_redrawn() {
    local pid before
    pid="$(program_pid "$3")"
    [[ -n "$pid" ]] || fail "no $3 process"
    before="$(io_bytes "$pid" wchar)"
    resize "$1" "$2"
    _wrote_more() { (($(io_bytes "$pid" wchar) > before)); }
    wait_until "$3 to redraw at $1x$2" "$E2E_TIMEOUT" _wrote_more
}

# send KEY...: tmux key names (Enter Escape F1 Up Down Home End PgUp PgDn IC DC
# BSpace C-c ...). send_text TEXT: the text as typed, literally.
send() {
    _e2e_key
    _tmux send-keys -t "$E2E_TARGET" "$@" || fail "send-keys $*"
}
send_text() {
    _e2e_key
    _tmux send-keys -t "$E2E_TARGET" -l "$1" || fail "send-keys -l $1"
}

# screen: the visible screen as text. row N: one row of it (1-based).
screen() { _tmux capture-pane -p -t "$E2E_TARGET"; }
row() { screen | sed -n "${1}p"; }

# Every wait polls until its state holds or its timeout passes (default
# E2E_TIMEOUT, 30 s: generous, since a wait costs only as long as the program
# needs). The first wait after one or more keys must wait for something those
# keys change: its state is checked against the screen as it was just before
# the first of them, and a wait that held already fails as a fault of the test.
# Such a wait passes before the program has read the key, and whatever is
# checked next races the program.
E2E_TIMEOUT="${E2E_TIMEOUT:-30}"
E2E_BEFORE=""  # the screen before the first key not yet waited for
E2E_PENDING=0

_e2e_key() {
    if ((E2E_PENDING == 0)); then
        E2E_BEFORE="$(screen)"
        E2E_PENDING=1
    fi
}

# Conditions on a screen given on stdin.
_has() { grep -qF -- "$1"; }
_lacks() { ! grep -qF -- "$1"; }
_row_has() { sed -n "${1}p" | grep -qF -- "$2"; }
_row_lacks() { ! _row_has "$@"; }
_row_is() { [[ "$(sed -n "${1}p")" == "$2" ]]; }
_ended() { grep -qE 'EXIT:[0-9]+'; }

# _poll WHAT TIMEOUT CONDITION ARGS...: until the condition holds on the screen.
_poll() {
    local what="$1" timeout="$2"
    shift 2
    if ((E2E_PENDING)); then
        E2E_PENDING=0
        if "$@" <<<"$E2E_BEFORE"; then
            fail "test fault: $what held already before the key; wait for what the key changes"
        fi
    fi
    local end=$((SECONDS + timeout))
    while :; do
        screen | "$@" && return 0
        ((SECONDS > end)) && break
        sleep 0.1
    done
    fail "timed out after ${timeout}s waiting for $what"
}

# wait_for TEXT [TIMEOUT]: until TEXT shows on the screen.
wait_for() { _poll "'$1'" "${2:-$E2E_TIMEOUT}" _has "$1"; }
# wait_gone TEXT [TIMEOUT]: until TEXT is no longer on the screen.
wait_gone() { _poll "'$1' to go" "${2:-$E2E_TIMEOUT}" _lacks "$1"; }
# wait_row N TEXT [TIMEOUT]: until row N contains TEXT.
wait_row() { _poll "'$2' on row $1" "${3:-$E2E_TIMEOUT}" _row_has "$1" "$2"; }
# wait_row_gone N TEXT [TIMEOUT]: until row N no longer contains TEXT.
wait_row_gone() { _poll "'$2' to leave row $1" "${3:-$E2E_TIMEOUT}" _row_lacks "$1" "$2"; }

# wait_row_is N TEXT [TIMEOUT]: until row N is exactly TEXT (trailing blanks dropped).
wait_row_is() { _poll "row $1 to read '$2'" "${3:-$E2E_TIMEOUT}" _row_is "$1" "$2"; }

# wait_exit [TIMEOUT]: until the program has ended; its exit code in EXIT_CODE.
wait_exit() {
    _poll "the program to end" "${1:-$E2E_TIMEOUT}" _ended
    local line
    line="$(screen | grep -oE 'EXIT:[0-9]+' | tail -n 1)"
    EXIT_CODE="${line#EXIT:}"
}

# wait_until WHAT TIMEOUT COMMAND...: until the command succeeds, for a state
# off the screen (a file that changes, a process that starts). The caller makes
# sure the keys before it cause that state; it counts as their wait.
wait_until() {
    local what="$1" timeout="$2"
    shift 2
    E2E_PENDING=0
    local end=$((SECONDS + timeout))
    while :; do
        "$@" && return 0
        ((SECONDS > end)) && break
        sleep 0.1
    done
    fail "timed out after ${timeout}s waiting for $what"
}

# stty_state before|after: `stty -g` of the pane's tty before the program
# started or after it ended.
stty_state() {
    local f="$E2E_STATE/stty.$1"
    [[ -s "$f" ]] || fail "no tty state '$1' recorded"
    cat "$f"
}

# pane_format FORMAT: a tmux format of the pane, e.g. '#{alternate_on}'.
pane_format() { _tmux display-message -p -t "$E2E_TARGET" "$1"; }

# program_pid NAME: the process id of the program started by `start`.
program_pid() {
    local pane
    pane="$(pane_format '#{pane_pid}')"
    pgrep -P "$pane" -x "$1" | head -n 1
}

# stop: ends the session (the next start begins afresh).
stop() { _tmux kill-session -t "$E2E_TARGET" >/dev/null 2>&1 || true; }

# --- pieces the journeys share ------------------------------------------------------

MENU_BAR="Datei  Karteikarte  Suchfunktionen  Markieren  Ausdrucken  Config  Ende"

# start_main_screen [COMMAND-PREFIX...]: ktmain, until its main screen is up.
start_main_screen() {
    start "$@" ./ktmain
    wait_row 1 "PX-KARTOTHEK 1.0"
    wait_row 24 "$MENU_BAR"
}

# end_program WHAT: the regular end through the Ende menu; exit code 0 and the
# tty modes as before.
end_program() {
    send E
    wait_for 'Sie beenden "PX-KARTOTHEK" ?'
    send J
    wait_exit
    [[ "$EXIT_CODE" == 0 ]] || fail "${1:-regular end}: exit code $EXIT_CODE"
    [[ "$(stty_state before)" == "$(stty_state after)" ]] || fail "${1:-regular end}: tty modes differ"
}

# ktmain_pid: the main program run by the start script (./kartotek) in the pane.
ktmain_pid() {
    local script
    script="$(pgrep -P "$(pane_format '#{pane_pid}')" -x kartotek | head -n 1)"
    [[ -n "$script" ]] && pgrep -P "$script" -x ktmain | head -n 1
}

# wait_restart OLDPID: after a print request, until the start script has run
# the print batch and a new main program shows its main screen.
_new_ktmain() {
    local pid
    pid="$(ktmain_pid)"
    [[ -n "$pid" && "$pid" != "$1" ]]
}
wait_restart() {
    wait_until "the main program to start again" "$E2E_TIMEOUT" _new_ktmain "$1"
    wait_row 24 "$MENU_BAR"
    wait_row 1 "PX-KARTOTHEK 1.0"
}

# profile WORKFILE CARD: a profile (on stdout) opening that database on that card,
# in the default colours.
profile() {
    printf '%s\r\n' "PX-KARTEI 1.0   Profildatei" ".WORKFILE:$1" ".KARTE   :$2" \
        ".MENUFORE:0" ".MENUBACK:3" ".MSGWFORE:15" ".MSGWBACK:3" ".HELPFORE:15" ".HELPBACK:3" \
        ".TITFORE :0" ".TITBACK :3" ".SCHATTEN:1"
}

# field FILE N TEXT OFFSET: TEXT as a length-prefixed field at OFFSET of slot N.
field() {
    local file="$1" n="$2" text="$3" offset="$4"
    printf "\\x$(printf %02x "${#text}")%s" "$text" |
        dd of="$file" bs=1 seek=$((n * 1024 + offset)) conv=notrunc status=none ||
        fail "cannot write $file"
}

# expect_terminal_sound WHAT: the terminal after the program: tty modes as
# before it started, main screen, no mouse reporting, cursor shown, keypad in
# its normal mode.
expect_terminal_sound() {
    local what="$1"
    [[ "$(stty_state before)" == "$(stty_state after)" ]] ||
        fail "$what: tty modes differ: before $(stty_state before), after $(stty_state after)"
    [[ "$(pane_format '#{alternate_on}')" == 0 ]] || fail "$what: still on the alternate screen"
    [[ "$(pane_format '#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}')" == 000 ]] ||
        fail "$what: mouse reporting left on"
    [[ "$(pane_format '#{cursor_flag}')" == 1 ]] || fail "$what: cursor left hidden"
    [[ "$(pane_format '#{keypad_cursor_flag}')" == 0 ]] || fail "$what: keypad left in application mode"
}

# The mouse as a terminal reports it, written into the pane as the terminal
# would send it (1-based cells). SGR form (mode 1006):
#   mouse_move COL ROW; mouse_click COL ROW [left|right]; mouse_wheel up|down COL ROW
# and the older form (mode 1000), three bytes of value + 32 (columns up to 94):
#   mouse_click_x10 COL ROW
mouse_move() { send_text $'\e'"[<35;$1;$2M"; }
mouse_click() {
    local b=0
    [[ "${3:-left}" == right ]] && b=2
    send_text $'\e'"[<$b;$1;$2M"$'\e'"[<$b;$1;$2m"
}
mouse_wheel() {
    local b=64
    [[ "$1" == down ]] && b=65
    send_text $'\e'"[<$b;$2;$3M"
}
_x10_byte() { printf "\\$(printf %03o $(($1 + 32)))"; }
mouse_click_x10() {
    local at
    at="$(_x10_byte "$1")$(_x10_byte "$2")"
    send_text $'\e'"[M $at"$'\e'"[M#$at"
}
