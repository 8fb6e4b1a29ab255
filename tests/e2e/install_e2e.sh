#!/usr/bin/env bash
# The installer in a real terminal: install from a copy of the distribution
# folder into a new directory (a name with a blank and an umlaut, its parent
# missing too), check that the twelve files arrived byte for byte and stay
# runnable, and start the program there with the command the installer
# leaves on the terminal.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

FILES=(druck l liesdoc PROLIST.TXT ktmain kartotek KARTOTEK.DAT KARTOTEK.DOC KARTOTEK.HLP
       KARTOTEK.MAR KARTOTEK.KTD kartei)
PROGRAMS=(druck l liesdoc ktmain kartotek kartei)
for f in "${FILES[@]}" install; do
    [[ -f "$WORK/$f" ]] || fail "the distribution folder lacks $f"
done

# Started from elsewhere: the sources still come from the installer's folder.
mkdir -p "$WORK/anderswo"
target="$WORK/Sammlung Ä/kartei"

start bash -c 'cd anderswo && exec ../install'
wait_row 3 "PX-KARTOTHEK Installationsprogramm"
wait_row 13 "PX-KARTOTHEK benötigt zum Arbeiten ein eigenes Verzeichnis"
wait_row 21 "Pfad:"
send Enter  # empty: asked again
send_text "$target"
wait_for "Sammlung Ä"
send Enter
wait_row 13 "Installation beendet."
wait_row 19 "Mit einer <Taste> bestätigen..."
send Space
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "install ended with exit code $EXIT_CODE"

# The last words: the start command, on a cleared screen above the prompt.
hint="Starten Sie das Programm mit: cd '$target' && ./kartotek"
shown="$(row 1)$(row 2)"
[[ "$shown" == "$hint" ]] || fail "expected the start command '$hint', got '$shown'"
screen | grep -qF "Installationsprogramm" && fail "the installer's screen was not cleared"

for f in "${FILES[@]}"; do
    cmp -s "$WORK/$f" "$target/$f" || fail "$f did not arrive byte for byte"
done
for f in "${PROGRAMS[@]}"; do
    [[ -x "$target/$f" ]] || fail "$f is not executable after the copy"
done
stop

# The command as shown starts the program in the new directory.
command="${hint#*mit: }"
start bash -c "$command"
wait_row 1 "PX-KARTOTHEK 1.0"
wait_row 24 "$MENU_BAR"
end_program "the program in the target"
[[ -f "$target/Kartotek.PRO" || -f "$target/KARTOTEK.PRO" ]] ||
    fail "the program did not run in the target directory (no profile there)"
stop

echo "PASS [$E2E_NAME]"
