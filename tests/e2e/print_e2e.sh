#!/usr/bin/env bash
# The print round trip in a real terminal: ./kartotek starts the main program,
# a print request ends it, the start script runs the print batch, the print
# program prints into a file printer (page change prompts answered), and the
# main program comes back. The normal end then removes the batch and the job.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

PRN="$WORK/drucker.prn"
# The example database open on card 3.
profile KARTOTEK.KTD 3 >Kartotek.PRO
profile="$(cat Kartotek.PRO)"
cards=$(($(tr -dc '0-9' <KARTOTEK.DAT) + 1))

# form_feeds: how many pages the printer file holds so far.
form_feeds() { [[ -f "$PRN" ]] && tr -dc '\014' <"$PRN" | wc -c || echo 0; }
sheets_printed() { (($(form_feeds) >= $1)); }

start env KARTOTEK_PRINTER="$PRN" ./kartotek
wait_row 24 "$MENU_BAR"
wait_row 1 "PX-KARTOTHEK 1.0"

# 1. The list of all titles: no page change for this database.
first="$(ktmain_pid)"
[[ -n "$first" ]] || fail "no main program under the start script"
send A
wait_for "Liste aller Titel"
send i
wait_restart "$first"
[[ -f tmp.bat && -f 'druck.$%&' ]] || fail "the hand-off left no batch or job file"
[[ "$(cat Kartotek.PRO)" == "$profile" ]] || fail "the hand-off wrote the profile"
head -n 2 "$PRN" | cmp -s - <(printf 'Karteikarten-Titel\r\n%s\r\n' "$(printf '%075d' 0 | tr 0 -)") ||
    fail "the title list does not start with its header"
lines=$(wc -l <"$PRN")
[[ "$lines" == $((cards + 2)) ]] || fail "expected $((cards + 2)) lines of title list, got $lines"
grep -q $'^H0-003,Tankl\x94schfahrzeug TLF 16\r$' "$PRN" || fail "title line not printed in CP437"

# 2. The marked cards: two a sheet, each full sheet asks for a new one.
second="$(ktmain_pid)"
: >"$PRN"
send A
wait_for "Markierte drucken"
send M
marked=$(od -An -v -tu1 -w128 KARTOTEK.MAR | awk '$1 == 1 && $2 == 0' | wc -l)
sheets=$((marked / 2))
# Each Enter answers one prompt: the next sheet in the file is what it causes.
for ((k = 1; k <= sheets; k++)); do
    wait_until "sheet $k in the printer file" "$E2E_TIMEOUT" sheets_printed "$k"
    wait_for "Legen Sie bitte ein neues Blatt ein !"
    [[ $(form_feeds) == "$k" ]] || fail "sheet $((k + 1)) was printed before the prompt of sheet $k was answered"
    send Enter
done
wait_restart "$second"
blocks=$(grep -c $'^    Datensatz\.\.\.\.\.: ' "$PRN")
[[ "$blocks" == "$marked" ]] || fail "expected $marked printed cards, got $blocks"

# 3. The normal end removes the batch and the job; the start script ends.
end_program "the start script"
[[ ! -e tmp.bat && ! -e 'druck.$%&' ]] || fail "the normal end left the print files behind"

echo "PASS [$E2E_NAME]"
