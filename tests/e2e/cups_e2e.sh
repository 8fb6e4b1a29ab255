#!/usr/bin/env bash
# Printing through a real print spooler. The test runs a CUPS daemon of its
# own (its own configuration, spool, logs and socket) with a PDF queue, and
# prints through ./kartotek with the CUPS settings the README gives:
# KARTOTEK_PRINTER='|lp -d QUEUE', KARTOTEK_PRINTER_CHARSET=UTF-8,
# KARTOTEK_PRINTER_FEED=continuous. It prints the current card and the list
# of all titles (two sheets), then checks on the spooler's side that the
# document it received is the expected UTF-8 text with every umlaut of the
# cards, and on the PDF's side that there are as many pages as sheets. (The
# PDF queue draws its glyphs without a text layer: text cannot be read back
# from the PDF.) A queue the spooler does not know ends in the printer error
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

# 64 cards: the title list fills one sheet (61 titles) and starts a second.
CARDS=64
{
    for ((n = 0; n < CARDS; n++)); do
        if ((n == 0)); then bez="Käfer Öl Übergröße äöüß"; else bez="Größe ÄÖÜ äöü Nr. $n"; fi
        printf '%s\n' "" "ModellNr: E2E-$n" "Kennung: Prüfung" "Bezeichnung: $bez" "Baujahr: 1953" \
            "Antrieb: Heckmotor" "Motorleistung: 30 PS" "Getriebe: 4-Gang" "Massstab: 1:43" \
            "Laenge: 95" "Breite: 38" "Farbe: grün" "Technik1: Länge über alles" \
            "Technik2: Öffnungsfähige Türen" "Technik3: Überrollbügel" "Technik4: Maßstabsgetreu" \
            "Technik5: Ä Ö Ü ä ö ü ß" "Technik6: " "Hersteller: Modellbau Süd" "KatalogNr: KN 12" \
            "Ersatzteile: Räder" "Gemerkt: nein"
    done
} >"$E2E_STATE/cards.txt"
"$MKEXAMPLE" "$E2E_STATE/cards.txt" "$WORK" || fail "mkexample could not build the cards"
profile KARTOTEK.KTD 0 >Kartotek.PRO

crlf() { printf '%s\r\n' "$@"; }
crlf "    Modell-Nr.......: E2E-0" "    Kennung.........: Prüfung" \
    "    Bezeichnung.....: Käfer Öl Übergröße äöüß" "    Baujahr.........: 1953" \
    "    Technische Daten: Länge über alles" "                      Öffnungsfähige Türen" \
    "                      Überrollbügel" "                      Maßstabsgetreu" \
    "                      Ä Ö Ü ä ö ü ß" "                      " \
    "    Antrieb.........: Heckmotor" "    Motorleistung...: 30 PS" \
    "    Getriebe........: 4-Gang" "    Maßstab.........: 1:43" "    Länge...........: 95" \
    "    Breite..........: 38" "    Farbe...........: grün" "    Hersteller......: Modellbau Süd" \
    "    Katalog-Nr......: KN 12" "    Ersatzteile.....: Räder" >"$E2E_STATE/card.txt"
{
    header() { crlf "Karteikarten-Titel" "$(printf '%075d' 0 | tr 0 -)"; }
    header
    for ((n = 0; n < CARDS; n++)); do
        if ((n == 0)); then crlf "E2E-0,Käfer Öl Übergröße äöüß"; else crlf "E2E-$n,Größe ÄÖÜ äöü Nr. $n"; fi
        if ((n == 60)); then
            printf '\f\r\n'
            header
        fi
    done
} >"$E2E_STATE/titles.txt"

# --- printing through ./kartotek -----------------------------------------------------

start env CUPS_SERVER="$CUPS_SERVER" HOME="$CUPS/home" KARTOTEK_PRINTER="|lp -d $QUEUE" \
    KARTOTEK_PRINTER_CHARSET=UTF-8 KARTOTEK_PRINTER_FEED=continuous ./kartotek
wait_row 24 "$MENU_BAR"
wait_row 1 "PX-KARTOTHEK 1.0"

# 1. The current card: one sheet.
first="$(ktmain_pid)"
[[ -n "$first" ]] || fail "no main program under the start script"
send A
wait_for "Aktuelle Karte drucken"
send A
wait_restart "$first"
wait_until "job 1 to end" 60 completed 1
expect_document 1 "$E2E_STATE/card.txt" "current card"
take_pdf "$E2E_STATE/card.pdf"
[[ "$(pages "$E2E_STATE/card.pdf")" == 1 ]] || fail "current card: $(pages "$E2E_STATE/card.pdf") PDF pages, expected 1"

# 2. The list of all titles: two sheets, no prompt between them.
second="$(ktmain_pid)"
send A
wait_for "Liste aller Titel"
send i
wait_restart "$second"
wait_until "job 2 to end" 60 completed 2
expect_document 2 "$E2E_STATE/titles.txt" "title list"
take_pdf "$E2E_STATE/titles.pdf"
[[ "$(pages "$E2E_STATE/titles.pdf")" == 2 ]] || fail "title list: $(pages "$E2E_STATE/titles.pdf") PDF pages, expected 2"
[[ "$(tr -dc '\f' <"$(spooled 2)" | wc -c)" == 1 ]] || fail "title list: expected one form feed"

end_program "the start script"

# 3. A queue the spooler does not know: lp fails, the print program shows the
# printer error window, and the cards stay as they were.
cp KARTOTEK.KTD "$E2E_STATE/before.KTD"
stop
start env CUPS_SERVER="$CUPS_SERVER" HOME="$CUPS/home" KARTOTEK_PRINTER="|lp -d ${QUEUE}_fehlt" \
    KARTOTEK_PRINTER_CHARSET=UTF-8 KARTOTEK_PRINTER_FEED=continuous ./kartotek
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
(($(LC_ALL=C lpstat -W all -o 2>/dev/null | wc -l) == 2)) || fail "the spooler holds a job it should not"
end_program "after the failed print"
echo "PASS [$E2E_NAME]"
