// The catalogue page's table: a page of rows at a time, filter, sort, the
// view in the address, and a card's details with its pictures.
//
// What the script must know of the page comes from the block of facts
// written right before it: the field names, the table's columns, the page
// size, the row format and the ids of the elements it works with. The same
// block carries the first table page, so that page is drawn at once; the
// whole data follows in plain text blocks that are read when the document
// is complete.
(function () {
  'use strict';
  var angaben = JSON.parse(document.currentScript.previousElementSibling.textContent);
  var FELDER = angaben.felder;
  var SPALTEN = angaben.spalten;  // {name, teil, art: 'zahl' | 'merk' | '', klasse}
  var ALLE = angaben.alle;        // the parts "allen Spalten" searches
  var PRO_SEITE = angaben.proSeite;
  var ID = angaben.ids;
  var TITEL = angaben.titel;  // the part after the number in a card's title
  var BILD = angaben.bild;    // the part that names a thumbnail
  // A row: ANFANG, its parts split by TRENNER, ENDE. In a part, MASKE and two
  // hex digits stand for a character that may not stand there as itself.
  var ZEILE = angaben.zeile;
  var ANFANG = ZEILE.anfang, TRENNER = ZEILE.trenner, ENDE = ZEILE.ende, MASKE = ZEILE.maske;
  var WECHSEL = '\n';  // between rows in the texts searched and sorted: a blank, in no word
  var NR = ZEILE.nr, MERK = ZEILE.merk, FELD = ZEILE.feld;
  var MASKIERT = new RegExp(MASKE.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&') + '([0-9a-f]{2})', 'g');
  var MERK_NAME = SPALTEN.filter(function (sp) { return sp.art === 'merk'; })[0].name;

  function element(name) { return document.getElementById(ID[name]); }

  // The rows: each a stretch of one of the texts, its parts without the
  // row's start and end; the first page's till the data is in. No row is
  // cut out of its text before it is needed.
  var texte, zeilenZahl;
  var zeileText, zeileAb, zeileBis;  // per row: its text, and where in it
  neueZeilen(0);
  zeilenAus(angaben.vorschau.z);
  var n = angaben.n;
  var bereit = false;  // the whole data is in
  var bilder = [];
  var bildVon = new Int32Array(0);

  var tabelle = element('tabelle');
  var kopfzeile = tabelle.tHead.rows[0];
  var koerper = tabelle.tBodies[0];
  var eingabe = element('filter');
  var feldwahl = element('feld');
  var treffer = element('treffer');
  var seitenText = element('seite');
  var dialog = element('details');

  var zustand = { filter: '', feld: '', sort: '', auf: true, seite: 0 };
  var auswahl = null;  // row positions shown, in order; null: all in card order
  var schluessel = {}; // sort keys per column
  var markiert = null; // per row: 1 when marked

  // Takes the rows of a text; what follows the last whole row (the rest of
  // a cut-off file) is none. A row's end is the first ENDE after its start:
  // no part holds one.
  function zeilenAus(text) {
    var t = texte.push(text) - 1;
    if (!text.startsWith(ANFANG)) return;
    for (var p = ANFANG.length; ; p += ANFANG.length) {
      var e = text.indexOf(ENDE, p);
      if (e < 0) return;
      if (zeilenZahl === zeileAb.length) {
        zeileText = groesser(zeileText);
        zeileAb = groesser(zeileAb);
        zeileBis = groesser(zeileBis);
      }
      zeileText[zeilenZahl] = t;
      zeileAb[zeilenZahl] = p;
      zeileBis[zeilenZahl] = e;
      zeilenZahl++;
      p = e + ENDE.length;
      if (!text.startsWith(ANFANG, p)) return;
    }
  }
  // Room for `zahl` rows, none taken yet.
  function neueZeilen(zahl) {
    texte = [];
    zeilenZahl = 0;
    zeileText = new Int32Array(zahl);
    zeileAb = new Int32Array(zahl);
    zeileBis = new Int32Array(zahl);
  }
  function groesser(a) {
    var b = new Int32Array(Math.max(1024, 2 * a.length));
    b.set(a);
    return b;
  }
  function zeile(i) {
    return texte[zeileText[i]].slice(zeileAb[i], zeileBis[i]);
  }
  function klar(s) {
    return s.indexOf(MASKE) < 0 ? s : s.replace(MASKIERT, function (m, h) {
      return String.fromCharCode(parseInt(h, 16));
    });
  }
  // All parts of a row, or one without splitting the others.
  function teile(i) {
    return zeile(i).split(TRENNER).map(klar);
  }
  // Part k of the row that runs in z from a to ende.
  function teilIn(z, a, ende, k) {
    for (var j = 0; j < k; j++) {
      a = z.indexOf(TRENNER, a);
      if (a < 0 || a > ende) return '';
      a++;
    }
    var b = z.indexOf(TRENNER, a);
    return klar(z.slice(a, b < 0 || b > ende ? ende : b));
  }
  function teilDer(i, k) {
    return teilIn(texte[zeileText[i]], zeileAb[i], zeileBis[i], k);
  }

  function tausender(z) {
    return String(z).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  }
  // Case and accents folded, as the sort compares: "Ä" as "a", "ß" as "ss".
  // Only the runs beyond ASCII are decomposed (the same result as the whole
  // text, far quicker on a large one), each different run once.
  var ohneAkzent = new Map();
  function sortFalte(s) {
    return s.toLowerCase().replace(/ß/g, 'ss').replace(/[^\x00-\x7f]+/g, function (lauf) {
      var f = ohneAkzent.get(lauf);
      if (f === undefined) {
        f = lauf.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
        ohneAkzent.set(lauf, f);
      }
      return f;
    });
  }
  // Folded further for the filter only: "Müller", "MUELLER" and "muller" all
  // find each other.
  function umlauteFalten(s) {
    return s.replace(/ae/g, 'a').replace(/oe/g, 'o').replace(/ue/g, 'u');
  }
  function falte(s) {
    return umlauteFalten(sortFalte(s));
  }

  function markierte() {
    if (markiert) return markiert;
    markiert = new Uint8Array(n);
    for (var i = 0; i < n; i++) markiert[i] = teilDer(i, MERK) === '1' ? 1 : 0;
    return markiert;
  }

  // The rows folded for sorting and for the filter, a block of rows at a
  // time: in idle moments once the data is in, and whatever is left at once
  // when a filter or a sort needs it. A block holds its rows' text with the
  // row changes and part separators where they were (folding leaves them and
  // the masked characters alone), and where each row starts in it.
  var BLOCK = 8192;
  var bloecke = [];

  function anfaenge(text, zahl) {
    var start = new Int32Array(zahl + 1);
    for (var i = 0, p = 0; i < zahl; i++) {
      start[i] = p;
      p = text.indexOf(WECHSEL, p) + 1;
    }
    start[zahl] = text.length;
    return start;
  }

  // For the filter, a masked character is searched as itself, the control
  // characters among them as blanks, which no search word holds either;
  // they are put back before the umlauts are folded, which might otherwise
  // join a mask's digit to the letter after it.
  function falteBlock(von) {
    var bis = Math.min(n, von + BLOCK);
    var stueck = new Array(bis - von);
    for (var i = von; i < bis; i++) stueck[i - von] = zeile(i);
    var text = sortFalte(stueck.join(WECHSEL) + WECHSEL);
    var sortiert = { text: text, start: anfaenge(text, bis - von) };
    if (text.indexOf(MASKE) >= 0) {
      text = text.replace(MASKIERT, function (m, h) {
        var c = parseInt(h, 16);
        return c < 0x20 ? ' ' : String.fromCharCode(c);
      });
    }
    text = umlauteFalten(text);
    return { von: von, bis: bis, sort: sortiert, such: { text: text, start: anfaenge(text, bis - von) } };
  }
  function gefaltet() {
    while (bloecke.length * BLOCK < n) bloecke.push(falteBlock(bloecke.length * BLOCK));
    return bloecke;
  }
  function imLeerlauf() {
    if (bloecke.length * BLOCK >= n) return;
    bloecke.push(falteBlock(bloecke.length * BLOCK));
    setTimeout(imLeerlauf, 0);
  }

  // The rows (ascending) whose parts `erlaubt` hold every word.
  function filtern(worte, erlaubt) {
    var gefunden = new Int32Array(n);  // per row: how many words found so far
    gefaltet().forEach(function (block) {
      var text = block.such.text, start = block.such.start, zahl = block.bis - block.von;
      var gef = gefunden.subarray(block.von, block.bis);
      for (var w = 0; w < worte.length; w++) {
        var wort = worte[w];
        var i = 0, bis = 0, k = 0;  // row, position and part counted up to
        var p = text.indexOf(wort);
        while (p >= 0) {
          if (p >= start[i + 1]) {
            while (p >= start[i + 1]) i++;
            bis = start[i];
            k = 0;
          }
          if (gef[i] !== w) {  // an earlier word is missing here
            p = i + 1 < zahl ? text.indexOf(wort, start[i + 1]) : -1;
            continue;
          }
          // Which part the match is in: no word holds a separator.
          for (;;) {
            var t = text.indexOf(TRENNER, bis);
            if (t < 0 || t >= p) break;
            k++;
            bis = t + 1;
          }
          if (erlaubt[k]) {
            gef[i] = w + 1;
            p = i + 1 < zahl ? text.indexOf(wort, start[i + 1]) : -1;
          } else {
            p = text.indexOf(wort, p + 1);
          }
        }
      }
    });
    var liste = [];
    for (var j = 0; j < n; j++) if (gefunden[j] === worte.length) liste.push(j);
    return liste;
  }

  // Marked or not, as "ja" and "nein" are searched.
  function filternMerk(worte) {
    var ja = true, nein = true;
    worte.forEach(function (w) {
      ja = ja && falte('ja').indexOf(w) >= 0;
      nein = nein && falte('nein').indexOf(w) >= 0;
    });
    var m = markierte(), liste = [];
    for (var i = 0; i < n; i++) if (m[i] ? ja : nein) liste.push(i);
    return liste;
  }

  function spalte(name) {
    for (var k = 0; k < SPALTEN.length; k++) if (SPALTEN[k].name === name) return SPALTEN[k];
    return null;
  }

  // Each row's sort key: a number, a folded text, or null for none (empty,
  // or no number), which comes last in either direction.
  function schluesselFuer(sp) {
    var werte = new Array(n), i;
    if (sp.art === 'merk') {
      var m = markierte();
      for (i = 0; i < n; i++) werte[i] = m[i] ? 0 : 1;  // marked first
    } else if (sp.art === 'zahl') {
      for (i = 0; i < n; i++) {
        var v = teilDer(i, sp.teil);
        werte[i] = /^\d+$/.test(v) ? +v : null;
      }
    } else {
      gefaltet().forEach(function (block) {
        var text = block.sort.text, start = block.sort.start;
        for (var j = 0; j < block.bis - block.von; j++) {
          var w = teilIn(text, start[j], start[j + 1] - 1, sp.teil);
          // A masked character is compared as itself.
          if (w.indexOf(MASKE) >= 0) w = sortFalte(teilDer(block.von + j, sp.teil));
          werte[block.von + j] = w === '' ? null : w;
        }
      });
    }
    return werte;
  }

  // The rows of `liste` (ascending; null: all) sorted by the column, rows
  // of equal value in card order, those without a value last either way.
  function sortieren(liste, sp, auf) {
    var werte = schluessel[sp.name] || (schluessel[sp.name] = schluesselFuer(sp));
    if (!liste) {
      liste = new Array(n);
      for (var j = 0; j < n; j++) liste[j] = j;
    }
    var r = auf ? 1 : -1;
    return liste.sort(function (a, b) {
      var x = werte[a], y = werte[b];
      if (x === null || y === null) return x === y ? a - b : x === null ? 1 : -1;
      return x < y ? -r : x > y ? r : a - b;
    });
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
      if (zustand.feld === MERK_NAME) {
        liste = filternMerk(worte);
      } else {
        var erlaubt = new Uint8Array(FELD + FELDER.length);
        if (zustand.feld === '') ALLE.forEach(function (k) { erlaubt[k] = 1; });
        else erlaubt[FELD + FELDER.indexOf(zustand.feld)] = 1;
        liste = filtern(worte, erlaubt);
      }
    }
    var sp = spalte(zustand.sort);
    if (sp) liste = sortieren(liste, sp, zustand.auf);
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
    var stueck = document.createDocumentFragment();
    var mitBild = tabelle.classList.contains('mit-bild');
    for (var p = von; p < bis; p++) {
      var i = auswahl ? auswahl[p] : p;
      if (i >= zeilenZahl) break;  // a cut-off file: its first page is all there is
      var t = teile(i);
      var tr = document.createElement('tr');
      tr.tabIndex = 0;
      tr.dataset.zeile = i;
      if (t[MERK] === '1') tr.className = 'markiert';
      if (mitBild) {
        var td = document.createElement('td');
        td.className = 'bild';
        // Before the data is in, the first page's own thumbnails.
        var uri = bereit ? (bildVon[i] >= 0 ? bilder[bildVon[i]].b : '') : angaben.vorschau.b[i] || '';
        if (uri) {
          var img = document.createElement('img');
          img.src = uri;
          img.alt = 'Bild ' + (t[BILD] || '');
          td.appendChild(img);
        }
        tr.appendChild(td);
      }
      SPALTEN.forEach(function (sp) {
        var v = t[sp.teil] || '';
        if (sp.art === 'merk') v = v === '1' ? '\u2605 ja' : 'nein';
        zelle(tr, v, sp.art === 'zahl' ? 'zahl' : sp.klasse);
      });
      stueck.appendChild(tr);
    }
    if (anzahl === 0) {
      var leer = document.createElement('tr');
      var td0 = document.createElement('td');
      td0.colSpan = SPALTEN.length + (mitBild ? 1 : 0);
      td0.className = 'leer';
      td0.textContent = n ? 'Keine Karte passt zur Suche.' : 'Die Datei hat keine Karten.';
      leer.appendChild(td0);
      stueck.appendChild(leer);
    }
    koerper.replaceChildren(stueck);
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
    element('erste').disabled = element('zurueck').disabled = zustand.seite === 0;
    element('weiter').disabled = element('letzte').disabled = zustand.seite >= seiten - 1;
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
    zustand.feld = FELDER.indexOf(feld) >= 0 || feld === MERK_NAME ? feld : '';
    var s = p.get('sort') || '';
    zustand.auf = s.charAt(0) !== '-';
    s = s.replace(/^[-+]/, '');
    zustand.sort = spalte(s) ? s : '';
    zustand.seite = 0;
    eingabe.value = zustand.filter;
    feldwahl.value = zustand.feld;
  }

  function schreibeAdresse() {
    var stuecke = [];
    if (zustand.filter) stuecke.push('filter=' + encodeURIComponent(zustand.filter));
    if (zustand.feld) stuecke.push('feld=' + encodeURIComponent(zustand.feld));
    if (zustand.sort) stuecke.push('sort=' + encodeURIComponent((zustand.auf ? '' : '-') + zustand.sort));
    var h = stuecke.length ? '#' + stuecke.join('&') : '';
    if (h !== location.hash)
      history.replaceState(null, '', h || location.pathname + location.search);
  }

  function neu() {
    anwenden();
    zeichnen();
    schreibeAdresse();
  }

  function zeigeKarte(i) {
    var t = teile(i);
    var bez = t[TITEL] || '';
    element('details-titel').textContent =
      'Karte ' + t[NR] + (bez ? ' \u2013 ' + bez : '') + (t[MERK] === '1' ? ' (markiert)' : '');
    var ansichten = element('ansichten');
    ansichten.replaceChildren();
    if (bildVon[i] >= 0) {
      bilder[bildVon[i]].a.forEach(function (uri, k) {
        var img = document.createElement('img');
        img.src = uri;
        img.alt = 'Ansicht ' + (k + 1);
        ansichten.appendChild(img);
      });
    }
    var dl = element('felder');
    dl.replaceChildren();
    var paare = [[spalteVonTeil(NR).name, t[NR]], [MERK_NAME, t[MERK] === '1' ? 'ja' : 'nein']];
    FELDER.forEach(function (name, f) { paare.push([name, t[FELD + f] || '']); });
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

  function spalteVonTeil(k) {
    return SPALTEN.filter(function (sp) { return sp.teil === k; })[0];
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
  element('erste').addEventListener('click', blaettern(function () { return 0; }));
  element('zurueck').addEventListener('click', blaettern(function () { return zustand.seite - 1; }));
  element('weiter').addEventListener('click', blaettern(function () { return zustand.seite + 1; }));
  element('letzte').addEventListener('click', blaettern(function () { return Infinity; }));
  window.addEventListener('hashchange', function () {
    leseAdresse();
    anwenden();
    zeichnen();
  });

  // The text of each block of the pictures: the element with the id, and
  // the elements of its kind right after it.
  function jederBlock(name, nimm) {
    var el = element(name);
    for (var art = el && el.type; el && el.tagName === 'SCRIPT' && el.type === art; el = el.nextElementSibling)
      nimm(el.textContent);
  }
  // The text of each block of the data: the comments in its element.
  function jederKommentar(name, nimm) {
    for (var k = element(name).firstChild; k; k = k.nextSibling)
      if (k.nodeType === Node.COMMENT_NODE) nimm(k.data);
  }

  // The whole data: where each row is in the blocks' texts; a row and its
  // parts are cut out only when it is drawn, filtered or sorted. Rows and
  // pictures' sets come in blocks, each one whole rows or sets.
  function uebernehmen() {
    if (!element('daten')) return;  // a cut-off file keeps its first page
    neueZeilen(n);  // as many as the page counts; more would find room
    jederKommentar('daten', zeilenAus);
    n = zeilenZahl;
    bilder = [];
    jederBlock('bilder', function (text) {
      var saetze = JSON.parse(text);
      for (var k = 0; k < saetze.length; k++) bilder.push(saetze[k]);
    });
    bildVon = new Int32Array(n).fill(-1);
    bilder.forEach(function (satz, k) { satz.z.forEach(function (r) { bildVon[r] = k; }); });
    bereit = true;
    anwenden();
    zeichnen();
    document.documentElement.dataset.bereit = String(Math.round(performance.now()));
    setTimeout(imLeerlauf, 0);
  }

  kopfZeichnen();
  leseAdresse();
  zeichnen();
  document.addEventListener('DOMContentLoaded', uebernehmen);
})();
