# shellcheck shell=bash
# End-to-end tests in a real terminal: a program runs in a detached tmux
# session on a server of its own, keys go in with send-keys, the screen comes
# back with capture-pane. Every wait polls the screen until the expected text
# shows or a timeout passes; nothing sleeps blindly.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$1"                  # copy the distribution folder into $WORK, cd there
#   start ./ktmain                 # 80 x 25; start --size 100x30 ./ktmain for more
#   wait_for "HAUPTMENÜ"           # fails the test with the screen after 10 s
#   send F10; send_text "abc"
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
    command -v tmux >/dev/null || { echo "FAIL [$E2E_NAME]: tmux is not installed" >&2; exit 1; }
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

# send KEY...: tmux key names (Enter Escape F1 Up Down Home End PgUp PgDn IC DC
# BSpace C-c ...). send_text TEXT: the text as typed, literally.
send() { _tmux send-keys -t "$E2E_TARGET" "$@" || fail "send-keys $*"; }
send_text() { _tmux send-keys -t "$E2E_TARGET" -l "$1" || fail "send-keys -l $1"; }

# screen: the visible screen as text. row N: one row of it (1-based).
screen() { _tmux capture-pane -p -t "$E2E_TARGET"; }
row() { screen | sed -n "${1}p"; }

# wait_for TEXT [TIMEOUT]: until TEXT shows on the screen (default 10 s).
wait_for() {
    local text="$1" timeout="${2:-10}"
    local tries=$((timeout * 10)) i
    for ((i = 0; i < tries; i++)); do
        screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "timed out after ${timeout}s waiting for '$text'"
}

# wait_row N TEXT [TIMEOUT]: until row N contains TEXT.
wait_row() {
    local n="$1" text="$2" timeout="${3:-10}"
    local tries=$((timeout * 10)) i
    for ((i = 0; i < tries; i++)); do
        row "$n" | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "timed out after ${timeout}s waiting for '$text' on row $n"
}

# wait_gone TEXT [TIMEOUT]: until TEXT is no longer on the screen.
wait_gone() {
    local text="$1" timeout="${2:-10}"
    local tries=$((timeout * 10)) i
    for ((i = 0; i < tries; i++)); do
        screen | grep -qF -- "$text" || return 0
        sleep 0.1
    done
    fail "timed out after ${timeout}s waiting for '$text' to go"
}

# wait_exit [TIMEOUT]: until the program has ended; its exit code in EXIT_CODE.
wait_exit() {
    local timeout="${1:-10}"
    local tries=$((timeout * 10)) i line
    for ((i = 0; i < tries; i++)); do
        line="$(screen | grep -oE 'EXIT:[0-9]+' | tail -n 1)"
        if [[ -n "$line" ]]; then
            EXIT_CODE="${line#EXIT:}"
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not end within ${timeout}s"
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
