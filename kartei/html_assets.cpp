/*
 * Supplies the style sheet and the script of an HTML catalogue page as two constant strings. The
 * script draws its first table page from the block vorschau, then at DOMContentLoaded parses
 * daten, and bilder if present, for filtering, sorting, paging and card details. One object,
 * zustand, drives it: anwenden turns it into a list of row positions, zeichnen draws one page of
 * that list, and schreibeAdresse keeps filter, field and sort in the address fragment, where
 * leseAdresse finds them again. The strings are tied by ids and by classes the script sets, such
 * as markiert, zahl, bez and leer, so both must change together.
 */
#include "kartei/html_assets.h"

namespace kartei {

// The sort arrows hang on aria-sort, which zeichnen sets for each heading. Cells do not wrap,
// except Bezeichnung, so a wide table scrolls inside .tabelle and not with the whole page. The
// chart grid fits as many 320 px columns as it can: 1176 px hold three (3 × 320 + 2 × 24 = 1008),
// while four would need 1352. Print hides the controls, the paging and the dialog, lifts the
// scrolling box so that no column is cut off, and replaces the mark's background and inset shadow
// with a real left border, which does not depend on backgrounds being printed.
const char kCatalogueStyle[] = R"CSS(
:root { color-scheme: light; --rand: #8a8a8a; --dunkel: #2f4f7f; --merk: #fff1b8; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.4 system-ui, sans-serif; color: #111; background: #fff; }
header, main { max-width: 1200px; margin: 0 auto; padding: 0 12px; }
h1 { font-size: 1.6em; margin: 14px 0 2px; }
h2 { font-size: 1.25em; margin: 18px 0 8px; }
.zahlen { margin: 0 0 10px; }
#statistik { display: grid; grid-template-columns: repeat(auto-fit, minmax(320px, 1fr)); gap: 8px 24px; }
.diagramm { margin: 0; break-inside: avoid; }
.diagramm figcaption { font-weight: 600; margin: 6px 0 2px; }
.diagramm svg { width: 100%; max-width: 560px; height: auto; display: block; }
.steuer { display: flex; flex-wrap: wrap; gap: 8px 16px; align-items: center; margin-bottom: 8px; }
.steuer input, .steuer select { font: inherit; padding: 4px 6px; }
.steuer input { width: 16em; max-width: 60vw; }
.tabelle { overflow-x: auto; -webkit-overflow-scrolling: touch; border: 1px solid var(--rand); }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 4px 8px; text-align: left; vertical-align: middle; border-bottom: 1px solid #ddd; }
td { white-space: nowrap; }
td.bez { white-space: normal; min-width: 12em; }
th { background: #eceff4; position: sticky; top: 0; white-space: nowrap; }
th button { font: inherit; font-weight: 600; border: 0; background: none; padding: 2px 0; cursor: pointer; color: inherit; }
th[aria-sort="ascending"] button::after { content: " \25B2"; }
th[aria-sort="descending"] button::after { content: " \25BC"; }
td.zahl, th.zahl { text-align: right; }
tbody tr { cursor: pointer; }
tbody tr:hover, tbody tr:focus { background: #e8eefc; outline: none; }
tr.markiert { background: var(--merk); font-weight: 600; }
tr.markiert td:first-child { box-shadow: inset 5px 0 0 #000; }
td.bild { padding: 2px 4px; width: 72px; }
td.bild img { width: 64px; height: 48px; object-fit: contain; display: block; }
.seiten { display: flex; gap: 6px; align-items: center; justify-content: center; margin: 8px 0 24px; flex-wrap: wrap; }
.seiten button { font: inherit; min-width: 2.6em; padding: 4px 8px; }
#details { max-width: min(720px, 96vw); width: 100%; border: 1px solid #000; padding: 12px 16px; }
#details::backdrop { background: rgba(0, 0, 0, .35); }
#details h3 { margin: 0 0 8px; }
#ansichten { display: flex; flex-wrap: wrap; gap: 8px; margin-bottom: 8px; }
#ansichten img { max-width: 100%; max-height: 60vh; height: auto; border: 1px solid #ccc; }
#felder { display: grid; grid-template-columns: max-content 1fr; gap: 2px 12px; margin: 0 0 12px; }
#felder dt { font-weight: 600; }
#felder dd { margin: 0; overflow-wrap: anywhere; }
#schliessen { font: inherit; padding: 4px 14px; }
.leer { color: #555; }
@media (max-width: 600px) {
  body { font-size: 14px; }
  #statistik { grid-template-columns: 1fr; }
  th, td { padding: 3px 5px; }
  #felder { grid-template-columns: 1fr; }
  #felder dd { margin-bottom: 4px; }
}
@media print {
  body { font-size: 10pt; }
  header, main { max-width: none; padding: 0; }
  .steuer, .seiten, #details, noscript { display: none !important; }
  .tabelle { overflow: visible; border: 0; }
  th { position: static; background: none; border-bottom: 2px solid #000; }
  th button::after { content: none !important; }
  tr { break-inside: avoid; }
  tr.markiert { background: none; }
  tr.markiert td:first-child { box-shadow: none; border-left: 4px solid #000; }
  .diagramm svg { max-width: 100%; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)CSS";

// A row is one tab-separated string with field i at part i + 2, so Baujahr, index 3, is part 5;
// FELDER, SPALTEN and ALLE must follow the order in which the rows are written. The caches heu and
// schluessel are filled only once bereit is set, so they never hold preview rows, but they would
// go stale if daten changed later. U+0001 between fields stops a word from matching across two of
// them. Sorting tests null before the direction, which keeps empty values last both ways, and ties
// fall back to card order. zeichnen clamps the page, so "letzte" may pass Infinity.
const char kCatalogueScript[] = R"JS(
(function () {
  'use strict';
  var FELDER = ['Modell-Nr', 'Kennung', 'Bezeichnung', 'Baujahr', 'Antrieb', 'Motorleistung',
    'Getriebe', 'Maßstab', 'Länge', 'Breite', 'Farbe', 'Technische Daten 1',
    'Technische Daten 2', 'Technische Daten 3', 'Technische Daten 4', 'Technische Daten 5',
    'Technische Daten 6', 'Hersteller', 'Katalog-Nr', 'Ersatzteile'];
  // A row's parts: 0 Nr, 1 mark ("1" or ""), 2 + i field i.
  var SPALTEN = [
    { name: 'Nr', teil: 0, art: 'zahl' },
    { name: 'Modell-Nr', teil: 2 },
    { name: 'Bezeichnung', teil: 4, klasse: 'bez' },
    { name: 'Baujahr', teil: 5, art: 'zahl' },
    { name: 'Maßstab', teil: 9 },
    { name: 'Hersteller', teil: 19 },
    { name: 'Markiert', teil: 1, art: 'merk' }
  ];
  var ALLE = [2, 4, 5, 9, 19];  // what "allen Spalten" searches
  var PRO_SEITE = 100;

  // The script stands ahead of the data: it draws the first table page from
  // the small block above it at once, and takes the whole data (parsed when
  // the document is complete) for everything else.
  var vorschau = JSON.parse(document.getElementById('vorschau').textContent);
  var daten = vorschau.z;
  var n = vorschau.n;
  var bereit = false;  // the whole data is in
  var bilder = [];
  var bildVon = new Int32Array(0);

  var tabelle = document.getElementById('tabelle');
  var kopfzeile = tabelle.tHead.rows[0];
  var koerper = tabelle.tBodies[0];
  var eingabe = document.getElementById('filter');
  var feldwahl = document.getElementById('feld');
  var treffer = document.getElementById('treffer');
  var seitenText = document.getElementById('seite');
  var dialog = document.getElementById('details');

  var zustand = { filter: '', feld: '', sort: '', auf: true, seite: 0 };
  var auswahl = null;  // row positions shown, in order; null: all in card order
  var heu = {};        // folded search text per field choice
  var schluessel = {}; // sort keys per column

  function tausender(z) {
    return String(z).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  }
  // Case and umlauts folded, for the filter only: "Müller", "MUELLER" and
  // "muller" all find each other.
  function falte(s) {
    return s.toLowerCase().replace(/ß/g, 'ss').normalize('NFD').replace(/[\u0300-\u036f]/g, '')
      .replace(/ae/g, 'a').replace(/oe/g, 'o').replace(/ue/g, 'u');
  }
  function sortFalte(s) {
    return s.toLowerCase().replace(/ß/g, 'ss').normalize('NFD').replace(/[\u0300-\u036f]/g, '');
  }

  function heuFuer(feld) {
    if (heu[feld]) return heu[feld];
    var teile = feld === '' ? ALLE : feld === 'Markiert' ? null : [FELDER.indexOf(feld) + 2];
    var a = new Array(n);
    for (var i = 0; i < n; i++) {
      var t = daten[i].split('\t');
      if (!teile) { a[i] = t[1] === '1' ? 'ja' : 'nein'; continue; }
      var s = '';
      for (var k = 0; k < teile.length; k++) s += (t[teile[k]] || '') + '\u0001';
      a[i] = falte(s);
    }
    heu[feld] = a;
    return a;
  }

  function spalte(name) {
    for (var k = 0; k < SPALTEN.length; k++) if (SPALTEN[k].name === name) return SPALTEN[k];
    return null;
  }

  function schluesselFuer(sp) {
    if (schluessel[sp.name]) return schluessel[sp.name];
    // null: empty or no number; such rows come last in either direction.
    var a = new Array(n);
    for (var i = 0; i < n; i++) {
      var v = daten[i].split('\t')[sp.teil] || '';
      if (sp.art === 'merk') a[i] = v === '1' ? 0 : 1;  // marked first
      else if (sp.art === 'zahl') a[i] = /^\d+$/.test(v) ? +v : null;
      else a[i] = v === '' ? null : sortFalte(v);
    }
    schluessel[sp.name] = a;
    return a;
  }

  // The view the first page shows: card order, no filter.
  function standard() {
    return !zustand.filter.trim() && !zustand.sort && zustand.seite === 0;
  }

  function anwenden() {
    if (!bereit) { auswahl = null; return; }
    var worte = falte(zustand.filter).split(/\s+/).filter(Boolean);
    var liste = null;
    if (worte.length) {
      var h = heuFuer(zustand.feld);
      liste = [];
      zeilen: for (var i = 0; i < n; i++) {
        for (var w = 0; w < worte.length; w++) if (h[i].indexOf(worte[w]) < 0) continue zeilen;
        liste.push(i);
      }
    }
    var sp = spalte(zustand.sort);
    if (sp) {
      if (!liste) { liste = new Array(n); for (var j = 0; j < n; j++) liste[j] = j; }
      var k = schluesselFuer(sp), r = zustand.auf ? 1 : -1;
      liste.sort(function (a, b) {
        var x = k[a], y = k[b];
        if (x === null || y === null) return x === y ? a - b : x === null ? 1 : -1;
        return x < y ? -r : x > y ? r : a - b;
      });
    }
    auswahl = liste;
  }

  function kopfZeichnen() {
    SPALTEN.forEach(function (sp) {
      var th = document.createElement('th');
      th.scope = 'col';
      th.dataset.spalte = sp.name;
      if (sp.art === 'zahl') th.className = 'zahl';
      var b = document.createElement('button');
      b.type = 'button';
      b.textContent = sp.name;
      b.title = 'Nach ' + sp.name + ' sortieren';
      b.addEventListener('click', function () {
        if (zustand.sort === sp.name) zustand.auf = !zustand.auf;
        else { zustand.sort = sp.name; zustand.auf = true; }
        zustand.seite = 0;
        neu();
      });
      th.appendChild(b);
      kopfzeile.appendChild(th);
    });
  }

  function zelle(tr, text, klasse) {
    var td = document.createElement('td');
    if (klasse) td.className = klasse;
    td.textContent = text;
    tr.appendChild(td);
  }

  var gezeichnet = false;
  function zeichnen() {
    if (!bereit && !standard()) { warten(); return; }
    var anzahl = auswahl ? auswahl.length : n;
    var seiten = Math.max(1, Math.ceil(anzahl / PRO_SEITE));
    zustand.seite = Math.min(Math.max(0, zustand.seite), seiten - 1);
    var von = zustand.seite * PRO_SEITE, bis = Math.min(anzahl, von + PRO_SEITE);
    var teil = document.createDocumentFragment();
    var mitBild = tabelle.classList.contains('mit-bild');
    for (var p = von; p < bis; p++) {
      var i = auswahl ? auswahl[p] : p;
      if (i >= daten.length) break;  // a cut-off file: its first page is all there is
      var t = daten[i].split('\t');
      var tr = document.createElement('tr');
      tr.tabIndex = 0;
      tr.dataset.zeile = i;
      if (t[1] === '1') tr.className = 'markiert';
      if (mitBild) {
        var td = document.createElement('td');
        td.className = 'bild';
        // Before the data is in, the first page's own thumbnails.
        var uri = bereit ? (bildVon[i] >= 0 ? bilder[bildVon[i]].b : '') : vorschau.b[i] || '';
        if (uri) {
          var img = document.createElement('img');
          img.src = uri;
          img.alt = 'Bild ' + (t[2] || '');
          td.appendChild(img);
        }
        tr.appendChild(td);
      }
      SPALTEN.forEach(function (sp) {
        var v = t[sp.teil] || '';
        if (sp.art === 'merk') v = v === '1' ? '\u2605 ja' : 'nein';
        zelle(tr, v, sp.art === 'zahl' ? 'zahl' : sp.klasse);
      });
      teil.appendChild(tr);
    }
    if (anzahl === 0) {
      var leer = document.createElement('tr');
      var td0 = document.createElement('td');
      td0.colSpan = SPALTEN.length + (mitBild ? 1 : 0);
      td0.className = 'leer';
      td0.textContent = n ? 'Keine Karte passt zur Suche.' : 'Die Datei hat keine Karten.';
      leer.appendChild(td0);
      teil.appendChild(leer);
    }
    koerper.replaceChildren(teil);
    Array.prototype.forEach.call(kopfzeile.querySelectorAll('th[data-spalte]'), function (th) {
      var an = th.dataset.spalte === zustand.sort;
      th.setAttribute('aria-sort', an ? (zustand.auf ? 'ascending' : 'descending') : 'none');
    });
    treffer.textContent = auswahl && zustand.filter.trim()
      ? tausender(anzahl) + ' von ' + tausender(n) + ' Karten'
      : tausender(n) + ' Karten';
    seitenText.textContent = anzahl
      ? 'Karten ' + tausender(von + 1) + '\u2013' + tausender(bis) + ', Seite ' +
        tausender(zustand.seite + 1) + ' von ' + tausender(seiten)
      : '';
    document.getElementById('erste').disabled = document.getElementById('zurueck').disabled =
      zustand.seite === 0;
    document.getElementById('weiter').disabled = document.getElementById('letzte').disabled =
      zustand.seite >= seiten - 1;
    if (!gezeichnet) {
      gezeichnet = true;
      // The frame that shows the first page: what the bench reads.
      requestAnimationFrame(function () {
        document.documentElement.dataset.ersteSeite = String(Math.round(performance.now()));
      });
    }
  }

  // A view other than the first page, asked for before the data is in: it
  // is drawn when the data comes.
  function warten() {
    var tr = document.createElement('tr');
    var td = document.createElement('td');
    td.colSpan = SPALTEN.length + (tabelle.classList.contains('mit-bild') ? 1 : 0);
    td.className = 'leer';
    td.textContent = 'Die Karten werden geladen \u2026';
    tr.appendChild(td);
    koerper.replaceChildren(tr);
    treffer.textContent = '';
    seitenText.textContent = '';
  }

  function leseAdresse() {
    var p = new URLSearchParams(location.hash.replace(/^#/, ''));
    zustand.filter = p.get('filter') || '';
    var feld = p.get('feld') || '';
    zustand.feld = FELDER.indexOf(feld) >= 0 || feld === 'Markiert' ? feld : '';
    var s = p.get('sort') || '';
    zustand.auf = s.charAt(0) !== '-';
    s = s.replace(/^[-+]/, '');
    zustand.sort = spalte(s) ? s : '';
    zustand.seite = 0;
    eingabe.value = zustand.filter;
    feldwahl.value = zustand.feld;
  }

  function schreibeAdresse() {
    var teile = [];
    if (zustand.filter) teile.push('filter=' + encodeURIComponent(zustand.filter));
    if (zustand.feld) teile.push('feld=' + encodeURIComponent(zustand.feld));
    if (zustand.sort) teile.push('sort=' + encodeURIComponent((zustand.auf ? '' : '-') + zustand.sort));
    var h = teile.length ? '#' + teile.join('&') : '';
    if (h !== location.hash)
      history.replaceState(null, '', h || location.pathname + location.search);
  }

  function neu() {
    anwenden();
    zeichnen();
    schreibeAdresse();
  }

  function zeigeKarte(i) {
    var t = daten[i].split('\t');
    document.getElementById('details-titel').textContent =
      'Karte ' + t[0] + (t[4] ? ' \u2013 ' + t[4] : '') + (t[1] === '1' ? ' (markiert)' : '');
    var ansichten = document.getElementById('ansichten');
    ansichten.replaceChildren();
    if (bildVon[i] >= 0) {
      bilder[bildVon[i]].a.forEach(function (uri, k) {
        var img = document.createElement('img');
        img.src = uri;
        img.alt = 'Ansicht ' + (k + 1);
        ansichten.appendChild(img);
      });
    }
    var dl = document.getElementById('felder');
    dl.replaceChildren();
    var paare = [['Nr', t[0]], ['Markiert', t[1] === '1' ? 'ja' : 'nein']];
    FELDER.forEach(function (name, f) { paare.push([name, t[f + 2] || '']); });
    paare.forEach(function (pa) {
      var dt = document.createElement('dt');
      dt.textContent = pa[0];
      var dd = document.createElement('dd');
      dd.textContent = pa[1];
      dl.appendChild(dt);
      dl.appendChild(dd);
    });
    if (typeof dialog.showModal === 'function') { if (!dialog.open) dialog.showModal(); }
    else dialog.setAttribute('open', '');
  }

  function zeileVon(el) {
    while (el && el !== koerper) {
      if (el.dataset && el.dataset.zeile !== undefined) return +el.dataset.zeile;
      el = el.parentNode;
    }
    return -1;
  }
  koerper.addEventListener('click', function (e) {
    var i = zeileVon(e.target);
    if (i >= 0) zeigeKarte(i);
  });
  koerper.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    var i = zeileVon(e.target);
    if (i >= 0) { e.preventDefault(); zeigeKarte(i); }
  });

  var warte = 0;
  eingabe.addEventListener('input', function () {
    clearTimeout(warte);
    // At many cards the search waits for a pause in typing.
    warte = setTimeout(function () {
      zustand.filter = eingabe.value;
      zustand.seite = 0;
      neu();
    }, n > 20000 ? 250 : 0);
  });
  eingabe.form.addEventListener('submit', function (e) { e.preventDefault(); });
  feldwahl.addEventListener('change', function () {
    zustand.feld = feldwahl.value;
    zustand.seite = 0;
    neu();
  });
  function blaettern(z) {
    return function () { zustand.seite = z(); zeichnen(); };
  }
  document.getElementById('erste').addEventListener('click', blaettern(function () { return 0; }));
  document.getElementById('zurueck').addEventListener('click', blaettern(function () { return zustand.seite - 1; }));
  document.getElementById('weiter').addEventListener('click', blaettern(function () { return zustand.seite + 1; }));
  document.getElementById('letzte').addEventListener('click', blaettern(function () { return Infinity; }));
  window.addEventListener('hashchange', function () {
    leseAdresse();
    anwenden();
    zeichnen();
  });

  function uebernehmen() {
    var el = document.getElementById('daten');
    if (!el) return;  // a cut-off file keeps its first page
    daten = JSON.parse(el.textContent);
    n = daten.length;
    var bildElement = document.getElementById('bilder');
    bilder = bildElement ? JSON.parse(bildElement.textContent) : [];
    bildVon = new Int32Array(n).fill(-1);
    bilder.forEach(function (satz, k) { satz.z.forEach(function (r) { bildVon[r] = k; }); });
    bereit = true;
    anwenden();
    zeichnen();
    document.documentElement.dataset.bereit = String(Math.round(performance.now()));
  }

  kopfZeichnen();
  leseAdresse();
  zeichnen();
  document.addEventListener('DOMContentLoaded', uebernehmen);
})();
)JS";

}  // namespace kartei
