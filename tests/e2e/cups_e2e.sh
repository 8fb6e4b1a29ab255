#!/usr/bin/env bash
# Printing through a real print spooler. The test runs a CUPS daemon of its
# own (its own configuration, spool, logs and socket) with a PDF queue as the
# default one, and prints through ./kartotek as a new user would, with
# nothing set but KARTOTEK_PRINTER='|lp' (a command is a spooler: UTF-8 and
# continuous paper by default): the current card, all cards and the list of
# all titles. On the spooler's side the document it received is the expected
# UTF-8 text with every umlaut and "ß" of the cards, a form feed ends every
# sheet (none after the last), and each sheet holds whole cards; on the PDF's
# side there are exactly as many pages as sheets, so the spooler broke pages
# only at the form feeds and no card is split. (The PDF queue draws its
# glyphs without a text layer, so the text is read from the spooled document,
# page by page at its form feeds.) The README's recipe with margins prints
# the longest sheet, the title list, on one A4 page each, away from the
# sheet's edges. A queue the spooler does not know ends in the printer error
# window. Daemon and queue go again at the end, whatever happened.
#
# Needs root (the PDF backend only runs under a daemon started as root) and
# the Debian packages cups, printer-driver-cups-pdf and poppler-utils; where
# these are missing outside CI the test is skipped (exit 77) and says why.
source "$(dirname "$0")/lib.sh"

PATH="$PATH:/usr/sbin:/sbin"
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd

skip() {
    echo "SKIP [$E2E_NAME]: $*"
    exit 77
}
missing=()
for tool in cupsd lpadmin lp lpstat pdfinfo; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -e /usr/lib/cups/backend/cups-pdf && -f "$PPD" ]] || missing+=("cups-pdf")
if ((${#missing[@]})); then
    why="${missing[*]} not installed (Debian packages cups, printer-driver-cups-pdf, poppler-utils)"
    [[ "${CI:-}" == true ]] && { echo "FAIL [$E2E_NAME]: $why" >&2; exit 1; }
    skip "$why"
fi
[[ "$(id -u)" == 0 ]] || skip "needs root: the PDF queue's backend only runs under a cupsd started as root"

DIST="${1:-}"
e2e_init "$DIST"
MKEXAMPLE="$DIST/../tools/mkexample"
[[ -x "$MKEXAMPLE" ]] || fail "no $MKEXAMPLE: build the project first"

# --- the spooler ---------------------------------------------------------------

CUPS="$(mktemp -d "${TMPDIR:-/tmp}/kt_cups.XXXXXX")"
chmod 755 "$CUPS"  # the filters run as user lp and must reach the spool
QUEUE="kt_e2e_$$"
# The PDF backend reads the configuration named after the queue's device URI.
PDFCONF="/etc/cups/cups-pdf-$QUEUE.conf"
CUPSD_PID=""
export CUPS_SERVER="$CUPS/cups.sock"

cups_cleanup() {
    if [[ -n "$CUPSD_PID" ]]; then
        lpadmin -x "$QUEUE" >/dev/null 2>&1
        kill "$CUPSD_PID" 2>/dev/null
        local i
        for ((i = 0; i < 100; i++)); do
            kill -0 "$CUPSD_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$CUPSD_PID" 2>/dev/null
        wait "$CUPSD_PID" 2>/dev/null
    fi
    rm -f "$PDFCONF"
    rm -rf "$CUPS"
    e2e_cleanup
}
trap cups_cleanup EXIT

# fail_cups WHAT: fails with the end of the daemon's log.
fail_cups() {
    echo "--- cupsd error_log (end) ---" >&2
    tail -n 40 "$CUPS/log/error_log" >&2 2>/dev/null
    fail "$@"
}

mkdir -p "$CUPS"/{etc,spool/tmp,cache,state,log,pdf,pdfspool,home}
cat >"$CUPS/etc/cupsd.conf" <<EOF
Listen $CUPS/cups.sock
LogLevel debug
PreserveJobFiles Yes
PreserveJobHistory Yes
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cat >"$CUPS/etc/cups-files.conf" <<EOF
ServerRoot $CUPS/etc
RequestRoot $CUPS/spool
TempDir $CUPS/spool/tmp
CacheDir $CUPS/cache
StateDir $CUPS/state
AccessLog $CUPS/log/access_log
ErrorLog $CUPS/log/error_log
PageLog $CUPS/log/page_log
SystemGroup root
EOF
cat >"$PDFCONF" <<EOF
Out $CUPS/pdf
AnonDirName $CUPS/pdf
Spool $CUPS/pdfspool
Log $CUPS/log
EOF

cupsd -f -c "$CUPS/etc/cupsd.conf" -s "$CUPS/etc/cups-files.conf" </dev/null >"$CUPS/log/cupsd.out" 2>&1 &
CUPSD_PID=$!
scheduler_up() { LC_ALL=C lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
wait_until "cupsd to answer on $CUPS_SERVER" 30 scheduler_up
lpadmin -p "$QUEUE" -E -v "cups-pdf:/$QUEUE" -P "$PPD" 2>/dev/null || fail_cups "lpadmin could not add $QUEUE"
lpadmin -d "$QUEUE" 2>/dev/null || fail_cups "lpadmin could not make $QUEUE the default"

# completed N: at least N jobs of the queue have ended.
completed() { (($(LC_ALL=C lpstat -W completed -o "$QUEUE" 2>/dev/null | wc -l) >= $1)); }
# spooled N: the document of job N as the spooler received it.
spooled() { printf '%s/spool/d%05d-001' "$CUPS" "$1"; }
# take_pdf NAME: moves the one PDF the queue has written to NAME.
take_pdf() {
    local pdfs=("$CUPS"/pdf/*.pdf)
    [[ ${#pdfs[@]} == 1 && -f "${pdfs[0]}" ]] || fail_cups "expected one PDF, found: ${pdfs[*]}"
    mv "${pdfs[0]}" "$1"
}
pages() { LC_ALL=C pdfinfo "$1" 2>/dev/null | awk '$1 == "Pages:" { print $2 }'; }

# expect_document N FILE WHAT: job N's spooled document is FILE's bytes, with every umlaut.
expect_document() {
    local doc
    doc="$(spooled "$1")"
    [[ -f "$doc" ]] || fail_cups "no spooled document of job $1 (${3})"
    cmp -s "$doc" "$2" || fail "$3: the spooler received other bytes:
$(diff <(cat -A "$2") <(cat -A "$doc") | head -n 20)"
    local ch
    for ch in ä ö ü Ä Ö Ü ß; do
        grep -qF "$ch" "$doc" || fail "$3: no $ch in the spooled document"
    done
}

# --- the cards -------------------------------------------------------------------

# 64 cards: all cards are 32 sheets; the title list fills one sheet (61
# titles) and starts a second.
CARDS=64
{
    for ((n = 0; n < CARDS; n++)); do
        if ((n == 0)); then bez="Käfer Öl Übergröße äöüß"; else bez="Größe ÄÖÜ äöü Nr. $n"; fi
        printf '%s\n' "" "ModellNr: E2E-$n" "Kennung: Prüfung" "Bezeichnung: $bez" "Baujahr: 1953" \
            "Antrieb: Heckmotor" "Motorleistung: 30 PS" "Getriebe: 4-Gang" "Massstab: 1:43" \
            "Laenge: 95" "Breite: 38" "Farbe: feuerrot/weiß" "Technik1: Länge über alles" \
            "Technik2: Öffnungsfähige Türen" "Technik3: Überrollbügel" "Technik4: Maßstabsgetreu" \
            "Technik5: Ä Ö Ü ä ö ü ß" "Technik6: " "Hersteller: Modellbau Süd" "KatalogNr: KN 12" \
            "Ersatzteile: Räder" "Gemerkt: nein"
    done
} >"$E2E_STATE/cards.txt"
"$MKEXAMPLE" "$E2E_STATE/cards.txt" "$WORK" || fail "mkexample could not build the cards"
profile KARTOTEK.KTD 0 >Kartotek.PRO

crlf() { printf '%s\r\n' "$@"; }
block() {
    local bez
    if (($1 == 0)); then bez="Käfer Öl Übergröße äöüß"; else bez="Größe ÄÖÜ äöü Nr. $1"; fi
    crlf "    Modell-Nr.......: E2E-$1" "    Kennung.........: Prüfung" \
        "    Bezeichnung.....: $bez" "    Baujahr.........: 1953" \
        "    Technische Daten: Länge über alles" "                      Öffnungsfähige Türen" \
        "                      Überrollbügel" "                      Maßstabsgetreu" \
        "                      Ä Ö Ü ä ö ü ß" "                      " \
        "    Antrieb.........: Heckmotor" "    Motorleistung...: 30 PS" \
        "    Getriebe........: 4-Gang" "    Maßstab.........: 1:43" "    Länge...........: 95" \
        "    Breite..........: 38" "    Farbe...........: feuerrot/weiß" \
        "    Hersteller......: Modellbau Süd" "    Katalog-Nr......: KN 12" \
        "    Ersatzteile.....: Räder"
}
block 0 >"$E2E_STATE/card.txt"
{
    for ((n = 0; n < CARDS; n += 2)); do
        crlf "    Datensatz.....: $((n + 1))" ""
        block "$n"
        crlf "" "" "    Datensatz.....: $((n + 2))" ""
        block $((n + 1))
        crlf ""
        # Every sheet ends in a form feed; the line end after the last one
        # would start an empty page.
        if ((n + 2 < CARDS)); then crlf $'\f'; else printf '\f'; fi
    done
} >"$E2E_STATE/all.txt"
{
    header() { crlf "Karteikarten-Titel" "$(printf '%075d' 0 | tr 0 -)"; }
    header
    for ((n = 0; n < CARDS; n++)); do
        if ((n == 0)); then crlf "E2E-0,Käfer Öl Übergröße äöüß"; else crlf "E2E-$n,Größe ÄÖÜ äöü Nr. $n"; fi
        if ((n == 60)); then
            crlf $'\f'
            header
        fi
    done
} >"$E2E_STATE/titles.txt"

# sheets FILE: the number of sheets in a document (form feeds end them).
sheets() { echo $(($(tr -dc '\f' <"$1" | wc -c) + 1 - $(tail -c 1 "$1" | tr -dc '\f' | wc -c))); }
# sheet FILE K: the text of sheet K (from 1), up to its form feed.
sheet() { awk -v RS='\f' -v k="$2" 'NR == k { printf "%s", $0 }' "$1"; }
# whole_cards FILE WHAT: every sheet holds whole card blocks and its record
# lines, with the umlauts of each card right.
whole_cards() {
    local k n text
    n="$(sheets "$1")"
    for ((k = 1; k <= n; k++)); do
        text="$(sheet "$1" "$k")"
        local starts ends umlauts
        starts="$(grep -c 'Modell-Nr.......: ' <<<"$text")"
        ends="$(grep -c 'Ersatzteile.....: Räder' <<<"$text")"
        umlauts="$(grep -c '^                      Ä Ö Ü ä ö ü ß' <<<"$text")"
        ((starts >= 1 && starts == ends && umlauts == starts)) ||
            fail "$2: sheet $k holds $starts card starts, $ends card ends, $umlauts umlaut lines"
    done
}
# print_job HOTKEY WHAT: one entry of the Ausdrucken menu through ./kartotek.
print_job() {
    local before
    before="$(ktmain_pid)"
    [[ -n "$before" ]] || fail "no main program under the start script"
    send A
    wait_for "Aktuelle Karte drucken"
    send "$1"
    wait_restart "$before"
}
JOBS=0
# expect_pdf FILE WHAT: the next job's PDF, as many pages as FILE has sheets.
expect_pdf() {
    JOBS=$((JOBS + 1))
    wait_until "job $JOBS to end" 60 completed "$JOBS"
    expect_document "$JOBS" "$1" "$2"
    take_pdf "$E2E_STATE/job$JOBS.pdf"
    local want got
    want="$(sheets "$1")"
    got="$(pages "$E2E_STATE/job$JOBS.pdf")"
    [[ "$got" == "$want" ]] || fail "$2: $got PDF pages, expected $want (one a sheet)"
}

# --- KARTOTEK_PRINTER='|lp', nothing else --------------------------------------------

start env CUPS_SERVER="$CUPS_SERVER" HOME="$CUPS/home" KARTOTEK_PRINTER="|lp" ./kartotek
wait_row 24 "$MENU_BAR"
wait_row 1 "PX-KARTOTHEK 1.0"

print_job A  # the current card: one sheet
expect_pdf "$E2E_STATE/card.txt" "current card"

print_job l  # all cards: 32 sheets, no prompt between them
expect_pdf "$E2E_STATE/all.txt" "all cards"
[[ "$(sheets "$E2E_STATE/all.txt")" == 32 ]] || fail "all cards: the expected document is not 32 sheets"
whole_cards "$(spooled "$JOBS")" "all cards"

print_job i  # the list of all titles: two sheets
expect_pdf "$E2E_STATE/titles.txt" "title list"
end_program "the start script"

# --- the README's recipe: margins that fit the longest sheet on A4 ------------------

stop
start env CUPS_SERVER="$CUPS_SERVER" HOME="$CUPS/home" \
    KARTOTEK_PRINTER="|lp -o cpi=12 -o lpi=7 -o page-left=54 -o page-right=36 -o page-top=54 -o page-bottom=54" \
    ./kartotek
wait_row 24 "$MENU_BAR"
wait_row 1 "PX-KARTOTHEK 1.0"
print_job i
expect_pdf "$E2E_STATE/titles.txt" "title list with margins"
# The first line's first glyph stands inside the margins, not at the edge.
read -r x y < <(LC_ALL=C pdftotext -bbox -f 1 -l 1 "$E2E_STATE/job$JOBS.pdf" - 2>/dev/null |
    awk -F'"' '/<word / { print int($2), int($4); exit }')
((${x:-0} >= 50 && ${y:-0} >= 40)) || fail "title list with margins: the text starts at ${x:-?},${y:-?} pt"
end_program "the recipe"

# --- a queue the spooler does not know: lp fails, the print program shows
# the printer error window, and the cards stay as they were. ---------------------------

cp KARTOTEK.KTD "$E2E_STATE/before.KTD"
stop
start env CUPS_SERVER="$CUPS_SERVER" HOME="$CUPS/home" KARTOTEK_PRINTER="|lp -d ${QUEUE}_fehlt" ./kartotek
wait_row 24 "$MENU_BAR"
wait_row 1 "PX-KARTOTHEK 1.0"
third="$(ktmain_pid)"
send A
wait_for "Aktuelle Karte drucken"
send A
wait_for "FEHLER beim Zugriff auf den Drucker !"
send Enter
wait_restart "$third"
cmp -s KARTOTEK.KTD "$E2E_STATE/before.KTD" || fail "the failed print changed the card file"
(($(LC_ALL=C lpstat -W all -o 2>/dev/null | wc -l) == JOBS)) || fail "the spooler holds a job it should not"
end_program "after the failed print"
echo "PASS [$E2E_NAME]"
