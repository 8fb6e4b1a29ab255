#!/usr/bin/env bash
# Real disk and printer failures in a real terminal. A database on a small
# file system filled to the last byte: a new card ends in the error window
# with 101, and the database opens as before afterwards; the end of the
# program there cannot write its profile and leaves the old one whole. The
# print program on /dev/full, and on a printer command that stops reading
# early: the printer's error window, and a regular end with 0.
#
# The full file system is a tmpfs in a mount namespace of this test's own
# (unshare; as root, or in a user namespace otherwise). Where neither is
# possible the printer cases still run and the disk cases say they were left out.

if [[ -z "${KT_FAULTS_NS:-}" ]]; then
    if [[ "$(id -u)" == 0 ]]; then ns=(unshare -m); else ns=(unshare -rm); fi
    if "${ns[@]}" true 2>/dev/null; then
        if [[ "$(id -u)" != 0 && -d "${1:-}" ]]; then
            # In a user namespace we are root, but only our own files keep
            # their owner when copied, and tmux wants a socket folder of ours:
            # both are made once out here.
            KT_FAULTS_OWN="$(mktemp -d "${TMPDIR:-/tmp}/kt_faults.XXXXXX")"
            mkdir "$KT_FAULTS_OWN/dist" "$KT_FAULTS_OWN/tmux" && cp -R "$1"/. "$KT_FAULTS_OWN/dist"/ ||
                exit 1
            export KT_FAULTS_OWN TMUX_TMPDIR="$KT_FAULTS_OWN/tmux"
            set -- "$KT_FAULTS_OWN/dist"
        fi
        # tmux starts its server from here, so the panes see the mount too.
        KT_FAULTS_NS=1 exec "${ns[@]}" bash "$0" "$@"
    fi
    echo "NOTE [faults_e2e]: no mount namespace here (unshare failed); the full-disk cases are left out" >&2
    KT_FAULTS_NS=none
fi

# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
# The tmpfs goes before the folder it is mounted on.
trap '_tmux kill-server >/dev/null 2>&1; umount -l "$WORK/voll" 2>/dev/null; e2e_cleanup
      [[ -n "${KT_FAULTS_OWN:-}" ]] && rm -rf "$KT_FAULTS_OWN"; true' EXIT

no_temp_files() {
    local left
    left="$(find "$1" -name '.kt*.tmp')"
    [[ -z "$left" ]] || fail "temporary files left behind: $left"
}

# --- a full disk ---------------------------------------------------------------------
if [[ "$KT_FAULTS_NS" == 1 ]]; then
    mkdir voll
    mount -t tmpfs -o size=32k,mode=0755 tmpfs voll || fail "cannot mount a tmpfs"

    # Four cards fill the card file's one page exactly: a fifth needs a new one.
    truncate -s 4096 voll/AUTOS.KTD
    for n in 0 1 2 3; do field voll/AUTOS.KTD $n "VOLL-$n" 0; done
    printf '3\r\n' >voll/AUTOS.DAT
    truncate -s 512 voll/AUTOS.MAR
    profile AUTOS.KTD 3 >voll/Kartotek.PRO  # for a run in voll
    profile voll/AUTOS.KTD 3 >Kartotek.PRO
    cp Kartotek.PRO profile.before
    before="$(cd voll && md5sum AUTOS.* Kartotek.PRO)"
    dd if=/dev/zero of=voll/fuellung bs=4096 status=none 2>/dev/null
    [[ "$(stat -f -c %a voll)" == 0 ]] || fail "the tmpfs is not full"

    # 1. F4, a card typed and saved: the card file cannot grow.
    start ./ktmain
    wait_row 24 "$MENU_BAR"
    wait_row 10 "VOLL-3"
    send F4
    wait_row 8 "Neue Karte"
    send_text "Neu"
    send Escape
    wait_for "Programmbearbeitung beendet !"
    wait_for "Nummer  : 101"
    wait_for "Art     : Schreibfehler auf dem Datenträger"
    send Enter
    wait_exit
    [[ "$EXIT_CODE" == 101 ]] || fail "full disk: exit code $EXIT_CODE, expected 101"
    expect_terminal_sound "full disk"
    [[ "$(cd voll && md5sum AUTOS.* Kartotek.PRO)" == "$before" ]] || fail "the database changed"
    [[ "$(stat -c %s voll/AUTOS.KTD)" == 4096 ]] || fail "card file size $(stat -c %s voll/AUTOS.KTD)"
    cmp -s Kartotek.PRO profile.before || fail "the profile was written after the error"
    no_temp_files voll
    stop

    # 2. The database still opens on the full disk, on its last card.
    start ./ktmain
    wait_row 24 "$MENU_BAR"
    wait_row 10 "VOLL-3"
    wait_row 6 "4 von allen"
    send Down  # the card before: read from the full disk
    wait_row 10 "VOLL-2"
    end_program "reopening"
    stop

    # 3. The end of the program in the full directory: the profile cannot be
    # written; the old one stays whole and no half-written file is left.
    old_profile="$(md5sum <voll/Kartotek.PRO)"
    start bash -c 'cd voll && exec ../ktmain'
    wait_row 24 "$MENU_BAR"
    wait_row 10 "VOLL-3"
    send E
    wait_for "Sie beenden"
    send J
    wait_for "Programmbearbeitung beendet !"
    wait_for "Nummer  : 101"
    send Enter
    wait_exit
    [[ "$EXIT_CODE" == 101 ]] || fail "profile on a full disk: exit code $EXIT_CODE"
    expect_terminal_sound "profile on a full disk"
    [[ "$(md5sum <voll/Kartotek.PRO)" == "$old_profile" ]] || fail "the old profile was damaged"
    no_temp_files voll
    stop
    umount voll
fi

# --- the printer: /dev/full ---------------------------------------------------------
# druck prints the current card of the example database and finds no room.
printf 'KARTOTEK.KTD\r\n3\r\n1\r\n15\r\n3\r\n' >'druck.$%&'
start env KARTOTEK_PRINTER=/dev/full ./druck
wait_for "FEHLER beim Zugriff auf den Drucker !"
send Enter
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "/dev/full: exit code $EXIT_CODE, expected 0"
expect_terminal_sound "/dev/full"
stop

# --- the printer: a command that stops reading after 10 bytes ------------------------
# All cards, two a sheet: the first sheet goes into the pipe, the command
# reads a little of it and ends; the next sheet finds no reader. (Sheets put
# in by hand, which a command is only when told.)
printf 'KARTOTEK.KTD\r\n0\r\n2\r\n15\r\n3\r\n' >'druck.$%&'
start env KARTOTEK_PRINTER='|head -c 10 >/dev/null' KARTOTEK_PRINTER_FEED=sheet ./druck
wait_for "Legen Sie bitte ein neues Blatt ein !"
druck_pid="$(program_pid druck)"
[[ -n "$druck_pid" ]] || fail "no druck process"
# The command has ended once druck's only child is a zombie (or none).
command_ended() { ! ps -o stat= --ppid "$druck_pid" | grep -qv '^Z'; }
wait_until "the printer command to end after 10 bytes" "$E2E_TIMEOUT" command_ended
send Enter
wait_for "FEHLER beim Zugriff auf den Drucker !"
send Enter
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "printer command ended early: exit code $EXIT_CODE, expected 0"
expect_terminal_sound "printer command ended early"
stop

echo "PASS [$E2E_NAME]"
