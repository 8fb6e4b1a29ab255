#!/usr/bin/env bash
# The e2e library's own guard: the first wait after a key fails when its state
# held already before the key, and a wait that never comes true times out.
# A line-reading shell stands in for the program.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# expect_fault MESSAGE COMMAND...: the command (a wait) fails the test with MESSAGE.
expect_fault() {
    local message="$1" out
    shift
    out="$( ("$@") 2>&1 >/dev/null)" && fail "'$*' passed; expected: $message"
    grep -qF -- "$message" <<<"$out" || fail "'$*' failed otherwise: $out"
}

start bash -c 'while read -r line; do echo "got:$line"; done'
send_text "eins"
send Enter
wait_for "got:eins"
wait_row 2 "got:eins"  # a later wait for the same key: no check

# Each kind of wait, right after a key that does not bring its state about.
send_text "zwei"
expect_fault "held already before the key" wait_for "got:eins"
expect_fault "held already before the key" wait_row 2 "got:eins"
expect_fault "held already before the key" wait_gone "got:drei"
expect_fault "held already before the key" wait_row_gone 3 "got:eins"
expect_fault "held already before the key" wait_row_is 4 ""
# Keys in a row are checked against the screen before the first of them.
send Enter
send_text "drei"
send Enter
expect_fault "held already before the key" wait_row_gone 3 "got:zwei"
wait_for "got:drei"
# A wait on the screen as it was before the key (no key since): it just times out.
expect_fault "timed out after 1s" wait_for "got:vier" 1
# wait_until counts as the wait of the keys before it.
send_text "vier"
wait_until "a true command" 1 true
wait_for "got:drei"
expect_fault "timed out after 1s" wait_until "a false command" 1 false
echo "PASS [$E2E_NAME]"
