// The catalogue page in headless chromium: made by kartei html from a small
// database with pictures, then read, filtered, sorted and clicked as a user would.
'use strict';

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const lib = require('./lib.cjs');

// Makers with their numbers of cards, most first; cards get them in this
// order, so ties keep this order in the chart too.
const MAKERS = [
  ['Lindenauer Modellbau', 6], ['Müller Modellbau', 5], ['Kühne & Söhne', 4], ['Werk Vier', 3],
  ['Werk Fünf', 3], ['Werk Sechs', 2], ['Werk Sieben', 2], ['Werk Acht', 2], ['Werk Neun', 2],
  ['Werk 10', 1], ['Werk 11', 1], ['Werk 12', 1], ['Werk 13', 1], ['Werk 14', 1], ['Werk 15', 1],
  ['Werk 16', 1], ['Werk 17', 1], ['Werk 18', 1],
];
const SCALES = [['1:87', 15], ['1:43', 10], ['1:50', 7], ['H0', 4], ['1:24', 2], ['', 2]];
const YEARS = [
  ['1955', 8], ['1962', 12], ['1977', 9], ['1984', 5], ['1999', 2], ['', 1], ['19', 1],
  ['ca60', 1], ['1,5', 1],
];
const MARKED = new Set([1, 4, 9, 17, 25, 33, 40]);
const SCRIPT_TEXT = '<script>alert(1)</script>"';
const IMG_TEXT = '<img src=x onerror=k=1>"';
// Texts that look like the page's own escapes, separators or markup: each
// must come back as it stands, in its own field.
const NASTY = {
  Antrieb: '\\09 \\0a\\22 \\\\ \\3c "x"',
  Farbe: '</SCRIPT ><!-- "',
  'Katalog-Nr': '\\u0009 \\t',
  Ersatzteile: '○◙♪ äöü ß \\',
  'Technische Daten 2': '","9":"1"}] \\',
  'Technische Daten 3': '--> x --!> \\3e',
};
const DETAIL = {
  'Modell-Nr': '100-01', Kennung: 'LKW-Kühl', Bezeichnung: 'Kühlwagen MÜLLER', Baujahr: '1955',
  Antrieb: 'Hinterradantrieb', Motorleistung: 'Dieselmotor 150 PS', Getriebe: '5-Gang-Schaltung',
  'Länge': '12,5', Breite: '2,5', Farbe: 'weiß/grün', 'Technische Daten 1': 'Kühlaggregat',
  'Technische Daten 2': 'Türen zu öffnen', 'Technische Daten 3': 'Größe Ä', 'Technische Daten 4': 'Öl',
  'Technische Daten 5': 'Über 7 t', 'Technische Daten 6': 'Maß 1:87', Hersteller: 'Lindenauer Modellbau',
  'Katalog-Nr': 'Nr. 4711', Ersatzteile: 'Räder, Spiegel', 'Maßstab': '1:87',
};

function spread(table) {
  const out = [];
  for (const [value, count] of table) for (let k = 0; k < count; k++) out.push(value);
  return out;
}

// 40 cards; scales and years spread over them by a fixed permutation.
function fixtureCards() {
  const makers = spread(MAKERS).concat(['', '']);
  const scales = spread(SCALES);
  const years = spread(YEARS);
  const cards = [];
  for (let i = 0; i < 40; i++) {
    const p = (i * 7) % 40;
    cards.push({
      'Modell-Nr': `M-${i + 1}`,
      Bezeichnung: `Modell ${i + 1}`,
      'Maßstab': scales[p],
      Baujahr: years[p],
      Hersteller: makers[i],
      marked: MARKED.has(i + 1),
    });
  }
  // Cards the tests look at, keeping maker, scale and year where the counts need them.
  Object.assign(cards[3], DETAIL, { 'Maßstab': cards[3]['Maßstab'], Baujahr: cards[3].Baujahr,
    Hersteller: cards[3].Hersteller });
  cards[12].Bezeichnung = 'Mueller-Tankzug';
  cards[20].Bezeichnung = 'Muller Pritsche';
  cards[29].Bezeichnung = SCRIPT_TEXT;
  cards[30].Bezeichnung = IMG_TEXT;
  Object.assign(cards[29], NASTY);
  cards[5]['Modell-Nr'] = 'ab/12';
  cards[7]['Modell-Nr'] = '300-03';
  return cards;
}

function expectedBars(cards, label, none, cut) {
  const counts = new Map();
  let empty = 0;
  for (const c of cards) {
    const v = c[label] || '';
    if (!v) { empty++; continue; }
    counts.set(v, (counts.get(v) || 0) + 1);
  }
  let list = [...counts.entries()];
  list.sort((a, b) => b[1] - a[1]);  // stable: first sight breaks ties
  if (cut && list.length > cut) {
    const rest = list.slice(cut).reduce((s, e) => s + e[1], 0);
    list = list.slice(0, cut).concat([['übrige', rest]]);
  }
  if (empty) list.push([none, empty]);
  return list;
}

// Pictures drawn by the browser itself: a large JPEG and a PNG for card 100-01
// (two views), a WebP for ab/12, and a broken file for 300-03.
async function makePictures(browser, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const page = await browser.newPage();
  const draw = (w, h, type, text, colour) => page.evaluate((w, h, type, text, colour) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    g.fillStyle = colour;
    g.fillRect(0, 0, w, h);
    g.fillStyle = '#fff';
    g.font = `${Math.round(h / 5)}px sans-serif`;
    g.fillText(text, w / 10, h / 2);
    return c.toDataURL(type, 0.95).split(',')[1];
  }, w, h, type, text, colour);
  fs.writeFileSync(path.join(folder, '100-01.jpg'),
    Buffer.from(await draw(2400, 1600, 'image/jpeg', 'Ansicht 1', '#35557f'), 'base64'));
  fs.writeFileSync(path.join(folder, '100-01-2.PNG'),
    Buffer.from(await draw(1000, 1000, 'image/png', 'Ansicht 2', '#7f3535'), 'base64'));
  fs.writeFileSync(path.join(folder, 'AB_12.webp'),
    Buffer.from(await draw(640, 480, 'image/webp', 'ab/12', '#357f45'), 'base64'));
  fs.writeFileSync(path.join(folder, '300-03.jpg'), Buffer.from('\xff\xd8\xff\xe0 kaputt', 'latin1'));
  await page.close();
}

describe('catalogue page', () => {
  let browser, dir, file, stderr, page;
  const cards = fixtureCards();

  before(async () => {
    browser = await lib.launch();
    dir = lib.tempDir('page');
    lib.writeDatabase(dir, 'AUTOS', cards);
    await makePictures(browser, path.join(dir, 'autos.bilder'));
    ({ page: file, stderr } = lib.makePage(dir, 'AUTOS'));
    page = await lib.open(browser, file);
  });

  after(async () => {
    if (browser) await browser.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('shows the counts in the header and loads nothing', async () => {
    assert.equal(await page.$eval('#name', (e) => e.textContent), 'AUTOS');
    assert.equal(await page.$eval('#karten', (e) => e.textContent), '40');
    assert.equal(await page.$eval('#markiert', (e) => e.textContent), String(MARKED.size));
    assert.equal(await page.$eval('#datum', (e) => e.textContent), '16.12.2026');
    assert.deepEqual(page.requests, []);
    assert.deepEqual(page.errors, []);
  });

  it('draws every chart with the fixture numbers on its bars', async () => {
    assert.deepEqual(await lib.bars(page, 'massstab'), expectedBars(cards, 'Maßstab', 'ohne Angabe'));
    assert.deepEqual(await lib.bars(page, 'hersteller'), expectedBars(cards, 'Hersteller', 'ohne Angabe', 15));
    const makers = await lib.bars(page, 'hersteller');
    assert.equal(makers.length, 17);
    assert.deepEqual(makers.slice(15), [['übrige', 3], ['ohne Angabe', 2]]);
    assert.deepEqual(await lib.bars(page, 'baujahr'),
      [['1950er', 8], ['1960er', 12], ['1970er', 9], ['1980er', 5], ['1990er', 2],
        ['ohne lesbares Jahr', 4]]);
    assert.deepEqual(await lib.bars(page, 'merk'), [['markiert', 7], ['nicht markiert', 33]]);
    // The charts are in the file as it was written, not drawn by the script.
    const raw = fs.readFileSync(file, 'utf8');
    assert.match(raw, /<text class="name"[^>]*>übrige<\/text><rect[^>]*\/><text class="wert"[^>]*>3<\/text>/);
  });

  it('lists the cards with marked rows standing out', async () => {
    assert.deepEqual(await lib.shownNumbers(page), cards.map((_, i) => i + 1));
    const marked = await page.$$eval('#tabelle tbody tr.markiert', (rows) =>
      rows.map((tr) => Number(tr.querySelector('td.zahl').textContent)));
    assert.deepEqual(marked, [...MARKED]);
    const [plain, hi] = await page.$$eval('#tabelle tbody tr', (rows) =>
      [rows[1], rows[0]].map((tr) => getComputedStyle(tr).backgroundColor));
    assert.notEqual(plain, hi);
  });

  it('narrows the table to the rows the filter matches, folding case and umlauts', async () => {
    const cases = [
      // query, field, expected card numbers
      ['müller', '', [4, 7, 8, 9, 10, 11, 13, 21]],
      ['MULLER', '', [4, 7, 8, 9, 10, 11, 13, 21]],
      ['mueller', 'Bezeichnung', [4, 13, 21]],
      ['müller', 'Hersteller', [7, 8, 9, 10, 11]],
      ['kühl', 'Technische Daten 1', [4]],
      ['ja', 'Markiert', [...MARKED]],
      ['kühne söhne', '', [12, 13, 14, 15]],  // every word must match
      ['gibtsnicht', '', []],
    ];
    for (const [query, field, expected] of cases) {
      await page.select('#feld', field);
      await page.$eval('#filter', (e) => { e.value = ''; });
      await page.type('#filter', query);
      const hash = `#filter=${encodeURIComponent(query)}${field ? `&feld=${encodeURIComponent(field)}` : ''}`;
      await page.waitForFunction((h) => location.hash === h, {}, hash);
      assert.deepEqual(await lib.shownNumbers(page), expected, `${query} in ${field || 'allen Spalten'}`);
    }
    const count = await page.$eval('#treffer', (e) => e.textContent);
    assert.equal(count, '0 von 40 Karten');
    assert.equal(await page.$eval('#tabelle tbody td.leer', (e) => e.textContent), 'Keine Karte passt zur Suche.');
  });

  it('sorts by a click on a column head, again for the other direction', async () => {
    await page.goto(`file://${file}`);
    await page.waitForFunction(() => document.documentElement.dataset.bereit !== undefined);
    const year = (c) => (/^\d+$/.test(c.Baujahr || '') ? Number(c.Baujahr) : null);
    const byYear = (dir) => cards.map((c, i) => ({ y: year(c), nr: i + 1 }))
      .sort((a, b) => (a.y === null || b.y === null
        ? (a.y === b.y ? a.nr - b.nr : a.y === null ? 1 : -1)
        : (a.y - b.y) * dir || a.nr - b.nr))
      .map((e) => e.nr);
    await page.click('th[data-spalte="Baujahr"] button');
    await page.waitForFunction(() => location.hash === '#sort=Baujahr');
    assert.deepEqual(await lib.shownNumbers(page), byYear(1));
    await page.click('th[data-spalte="Baujahr"] button');
    await page.waitForFunction(() => location.hash === '#sort=-Baujahr');
    assert.deepEqual(await lib.shownNumbers(page), byYear(-1));
    assert.equal(await page.$eval('th[data-spalte="Baujahr"]', (e) => e.getAttribute('aria-sort')), 'descending');
    // Text sorts with umlauts as their base letters; filtered rows stay filtered.
    await page.type('#filter', 'muller');
    await page.waitForFunction(() => location.hash === '#filter=muller&sort=-Baujahr');
    await page.click('th[data-spalte="Bezeichnung"] button');
    await page.waitForFunction(() => location.hash === '#filter=muller&sort=Bezeichnung');
    assert.deepEqual(await lib.shownNumbers(page), [4, 10, 11, 7, 8, 9, 13, 21]);
  });

  it('opens a view from the address', async () => {
    const p = await lib.open(browser, file, '#filter=m%C3%BCller&feld=Bezeichnung&sort=-Nr');
    assert.deepEqual(await lib.shownNumbers(p), [21, 13, 4]);
    assert.equal(await p.$eval('#filter', (e) => e.value), 'müller');
    assert.equal(await p.$eval('#feld', (e) => e.value), 'Bezeichnung');
    assert.equal(await p.$eval('th[data-spalte="Nr"]', (e) => e.getAttribute('aria-sort')), 'descending');
    // A changed address changes the view.
    await p.evaluate(() => { location.hash = '#filter=werk%2010'; });
    await p.waitForFunction(() => document.querySelector('#filter').value === 'werk 10');
    assert.deepEqual(await lib.shownNumbers(p), [30]);
    await p.close();
  });

  it('shows all twenty fields of a clicked row, umlauts intact', async () => {
    const p = await lib.open(browser, file);
    await p.click('#tabelle tbody tr[data-zeile="3"] td.bez');
    await p.waitForSelector('#details[open]');
    const shown = await p.$$eval('#felder dt', (dts) => dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));
    const expected = [['Nr', '4'], ['Markiert', 'ja']].concat(lib.LABELS.map((l) => [l, cards[3][l] || '']));
    assert.deepEqual(shown, expected);
    assert.equal(shown.length, 22);
    assert.equal(await p.$eval('#details-titel', (e) => e.textContent), 'Karte 4 – Kühlwagen MÜLLER (markiert)');
    await p.click('#schliessen');
    await p.waitForSelector('#details:not([open])');
    await p.close();
  });

  it('shows text from the database as text, never as markup', async () => {
    const p = await lib.open(browser, file);
    let alerted = false;
    p.on('dialog', async (d) => { alerted = true; await d.dismiss(); });
    const cells = await p.$$eval('#tabelle tbody tr td.bez', (tds) => tds.map((td) => td.textContent));
    assert.equal(cells[29], SCRIPT_TEXT);
    assert.equal(cells[30], IMG_TEXT);
    assert.equal(await p.$$eval('#tabelle tbody td.bez *', (els) => els.length), 0);
    await p.click('#tabelle tbody tr[data-zeile="30"] td.bez');
    await p.waitForSelector('#details[open]');
    assert.equal(await p.$eval('#details-titel', (e) => e.textContent), `Karte 31 – ${IMG_TEXT}`);
    assert.equal(await p.evaluate(() => typeof window.k), 'undefined');
    await p.click('#schliessen');
    // Escapes, separators and quotes in the data stay in their fields as they stand.
    await p.click('#tabelle tbody tr[data-zeile="29"] td.bez');
    await p.waitForSelector('#details[open]');
    const shown = Object.fromEntries(await p.$$eval('#felder dt', (dts) =>
      dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
    for (const label of lib.LABELS) assert.equal(shown[label], cards[29][label] || '', label);
    await p.click('#schliessen');
    for (const [field, query] of [['Antrieb', '\\0a\\22'], ['Farbe', '<!--'], ['Katalog-Nr', '\\t'],
      ['Ersatzteile', '◙♪'], ['Technische Daten 2', '"}]'], ['Technische Daten 3', 'x --!>'],
      ['', '\\3c']]) {
      await p.select('#feld', field);
      await p.$eval('#filter', (e) => { e.value = ''; });
      await p.type('#filter', query);
      const hash = `#filter=${encodeURIComponent(query)}${field ? `&feld=${encodeURIComponent(field)}` : ''}`;
      await p.waitForFunction((h) => location.hash === h, {}, hash);
      assert.deepEqual(await lib.shownNumbers(p), field ? [30] : [], `${query} in ${field || 'allen Spalten'}`);
    }
    assert.equal(alerted, false);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  it('shows thumbnails in the table and every view in the details; a broken picture is named and skipped', async () => {
    assert.match(stderr, /Bild .*autos\.bilder\/300-03\.jpg ist nicht lesbar und wird übersprungen/);
    assert.match(stderr, /40 Karten, 3 Bilder \(1 übersprungen\)/);
    const p = await lib.open(browser, file);
    const thumbs = await p.$$eval('#tabelle tbody tr', (rows) => rows.map((tr) => {
      const img = tr.querySelector('td.bild img');
      return img ? [Number(tr.querySelector('td.zahl').textContent), img.naturalWidth, img.naturalHeight] : null;
    }).filter(Boolean));
    // Card 4 (100-01): 2400 × 1600 scaled into 160 × 120; card 6 (ab/12 → AB_12.webp).
    assert.deepEqual(thumbs, [[4, 160, 107], [6, 160, 120]]);
    await p.click('#tabelle tbody tr[data-zeile="3"] td.bez');
    await p.waitForSelector('#details[open]');
    await p.waitForFunction(() => [...document.querySelectorAll('#ansichten img')].every((i) => i.complete));
    const views = await p.$$eval('#ansichten img', (imgs) => imgs.map((i) => [i.alt, i.naturalWidth, i.naturalHeight]));
    assert.deepEqual(views, [['Ansicht 1', 800, 533], ['Ansicht 2', 800, 800]]);
    await p.close();
    // The first page drawn ahead of the data has its thumbnails already.
    const raw = fs.readFileSync(file, 'utf8');
    const early = path.join(dir, 'frueh.html');
    fs.writeFileSync(early, raw.slice(0, raw.indexOf('<div id="daten"')));
    const q = await browser.newPage();
    await q.goto(`file://${early}`, { waitUntil: 'load' });
    await q.waitForFunction(() => [...document.querySelectorAll('td.bild img')].every((i) => i.complete));
    assert.deepEqual(await q.$$eval('#tabelle tbody tr', (rows) => rows.map((tr) => {
      const img = tr.querySelector('td.bild img');
      return img ? [Number(tr.querySelector('td.zahl').textContent), img.naturalWidth, img.naturalHeight] : null;
    }).filter(Boolean)), thumbs);
    await q.close();
    // The originals are never embedded: the page is far smaller than the first one.
    assert.ok(fs.statSync(file).size < fs.statSync(path.join(dir, 'autos.bilder', '100-01.jpg')).size * 4);
  });

  it('looks right at desktop and phone width (screenshots in the build folder)', async () => {
    fs.mkdirSync(lib.OUT, { recursive: true });
    for (const [name, viewport] of [
      ['katalog-desktop.png', { width: 1280, height: 900 }],
      ['katalog-telefon.png', { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 }],
    ]) {
      const p = await lib.open(browser, file, '', viewport);
      await p.screenshot({ path: path.join(lib.OUT, name), fullPage: true });
      // Nothing sticks out sideways: only the table scrolls.
      const overflow = await p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, `${name}: page ${overflow}px wider than the window`);
      await p.close();
    }
    // The printed page shows charts and table without the controls.
    const p = await lib.open(browser, file);
    await p.emulateMediaType('print');
    const hidden = await p.$$eval('.steuer, .seiten', (els) => els.map((e) => getComputedStyle(e).display));
    assert.deepEqual(hidden, ['none', 'none']);
    assert.equal(await p.$eval('#statistik', (e) => getComputedStyle(e).display), 'grid');
    await p.close();
  });
});

describe('catalogue page with many cards', () => {
  let browser, dir, file;

  before(async () => {
    browser = await lib.launch();
    dir = lib.tempDir('pages');
    const cards = [];
    for (let i = 0; i < 250; i++) cards.push({ 'Modell-Nr': `N${i + 1}`, Bezeichnung: `Wagen ${i + 1}`, marked: i === 249 });
    lib.writeDatabase(dir, 'VIELE', cards);
    ({ page: file } = lib.makePage(dir, 'VIELE'));
  });

  after(async () => {
    if (browser) await browser.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('draws one page of rows at a time', async () => {
    const p = await lib.open(browser, file);
    assert.equal((await lib.shownNumbers(p)).length, 100);
    assert.equal(await p.$eval('#seite', (e) => e.textContent), 'Karten 1–100, Seite 1 von 3');
    assert.equal(await p.$eval('#zurueck', (e) => e.disabled), true);
    await p.click('#weiter');
    await p.waitForFunction(() => document.querySelector('#seite').textContent.startsWith('Karten 101–200'));
    assert.equal((await lib.shownNumbers(p))[0], 101);
    await p.click('#letzte');
    await p.waitForFunction(() => document.querySelector('#seite').textContent.startsWith('Karten 201–250'));
    const last = await lib.shownNumbers(p);
    assert.deepEqual([last.length, last[0], last[49]], [50, 201, 250]);
    assert.equal(await p.$eval('#weiter', (e) => e.disabled), true);
    // A new filter starts on the first page again.
    await p.type('#filter', 'wagen 24');
    await p.waitForFunction(() => location.hash === '#filter=wagen%2024');
    assert.deepEqual(await lib.shownNumbers(p), [24, 124, 224, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249]);
    assert.equal(await p.$eval('#seite', (e) => e.textContent), 'Karten 1–13, Seite 1 von 1');
    await p.close();
  });

  it('draws the first page from the rows ahead of the data, before the data is in', async () => {
    // The file cut where the data starts: what the browser has when the
    // first page is drawn at many cards.
    const raw = fs.readFileSync(file, 'utf8');
    const cut = raw.indexOf('<div id="daten"');
    assert.ok(cut > 0);
    const early = path.join(dir, 'frueh.html');
    fs.writeFileSync(early, raw.slice(0, cut));
    const p = await browser.newPage();
    const errors = [];
    p.on('pageerror', (e) => errors.push(String(e)));
    await p.goto(`file://${early}`, { waitUntil: 'load' });
    await p.waitForFunction(() => document.documentElement.dataset.ersteSeite !== undefined);
    assert.deepEqual(await lib.shownNumbers(p), Array.from({ length: 100 }, (_, i) => i + 1));
    assert.equal(await p.$eval('#seite', (e) => e.textContent), 'Karten 1–100, Seite 1 von 3');
    assert.equal(await p.$eval('#treffer', (e) => e.textContent), '250 Karten');
    assert.equal(await p.evaluate(() => document.documentElement.dataset.bereit), undefined);
    // Its rows open their card.
    await p.click('#tabelle tbody tr[data-zeile="41"] td.bez');
    await p.waitForSelector('#details[open]');
    assert.equal(await p.$eval('#details-titel', (e) => e.textContent), 'Karte 42 – Wagen 42');
    await p.click('#schliessen');
    // Another view waits for the data instead of showing the wrong rows.
    await p.click('#weiter');
    assert.equal(await p.$eval('#tabelle tbody td.leer', (e) => e.textContent), 'Die Karten werden geladen …');
    assert.deepEqual(errors, []);
    await p.close();
  });

  it('takes every row and picture that come in several blocks', async () => {
    // Long fields, so the rows fill several of the page's data blocks.
    const cards = [];
    for (let i = 0; i < 1200; i++) {
      const card = { 'Modell-Nr': `B${i + 1}`, Bezeichnung: `Wagen ${i + 1}`, marked: i % 100 === 99 };
      for (let t = 1; t <= 6; t++) card[`Technische Daten ${t}`] = `Angabe ${t} zu Wagen ${i + 1}`.padEnd(30, '.');
      cards.push(card);
    }
    lib.writeDatabase(dir, 'BLOECKE', cards);
    // Pictures of noise, whose views fill a block of the pictures each.
    const folder = path.join(dir, 'bloecke.bilder');
    fs.mkdirSync(folder);
    const painter = await browser.newPage();
    for (const nr of [1, 600, 1200]) {
      const jpeg = await painter.evaluate(() => {
        const c = document.createElement('canvas');
        c.width = 800;
        c.height = 600;
        const g = c.getContext('2d');
        const img = g.createImageData(800, 600);
        for (let k = 0; k < img.data.length; k++) img.data[k] = (k & 3) === 3 ? 255 : Math.random() * 256;
        g.putImageData(img, 0, 0);
        return c.toDataURL('image/jpeg', 0.9).split(',')[1];
      });
      fs.writeFileSync(path.join(folder, `B${nr}.jpg`), Buffer.from(jpeg, 'base64'));
    }
    await painter.close();
    const { page: big } = lib.makePage(dir, 'BLOECKE');
    const raw = fs.readFileSync(big, 'utf8');
    const blocks = (type) => (raw.match(new RegExp(`<script type="${type}"`, 'g')) || []).length;
    const daten = raw.slice(raw.indexOf('<div id="daten"'));
    const rowBlocks = daten.slice(0, daten.indexOf('</div>')).split('<!--').length - 1;
    assert.ok(rowBlocks > 2, `${rowBlocks} blocks of rows`);
    assert.ok(blocks('application/json') > 3, 'the facts and a block per set of pictures');
    const p = await lib.open(browser, big, '#sort=-Nr');
    assert.equal(await p.$eval('#treffer', (e) => e.textContent), '1.200 Karten');
    assert.deepEqual((await lib.shownNumbers(p)).slice(0, 3), [1200, 1199, 1198]);
    const thumbs = await p.$$eval('#tabelle tbody tr', (rows) => rows.map((tr) => !!tr.querySelector('td.bild img')));
    assert.deepEqual(thumbs.slice(0, 2), [true, false]);
    // Rows at the start and the end of every block are whole and found.
    await p.type('#filter', 'wagen 1200');
    await p.waitForFunction(() => location.hash.startsWith('#filter='));
    await p.waitForFunction(() => document.querySelector('#treffer').textContent.startsWith('1 von'));
    await p.click('#tabelle tbody tr[data-zeile="1199"] td.bez');
    await p.waitForSelector('#details[open]');
    assert.equal(await p.$eval('#details-titel', (e) => e.textContent), 'Karte 1200 \u2013 Wagen 1200 (markiert)');
    const filled = await p.$$eval('#felder dd', (dds) => dds.map((d) => d.textContent).filter((t) => t.startsWith('Angabe')));
    assert.equal(filled.length, 6);
    assert.deepEqual(await p.$$eval('#ansichten img', (imgs) => imgs.map((i) => i.alt)), ['Ansicht 1']);
    await p.click('#schliessen');
    // The sets of the other blocks belong to their rows too.
    await p.$eval('#filter', (e) => { e.value = ''; });
    await p.type('#filter', 'wagen 600');
    await p.waitForFunction(() => location.hash === '#filter=wagen%20600&sort=-Nr');
    assert.deepEqual(await lib.shownNumbers(p), [600]);
    assert.equal(await p.$$eval('#tabelle tbody td.bild img', (imgs) => imgs.length), 1);
    await p.$eval('#filter', (e) => { e.value = ''; });
    await p.select('#feld', 'Modell-Nr');
    await p.type('#filter', 'b');
    await p.waitForFunction(() => document.querySelector('#treffer').textContent === '1.200 von 1.200 Karten');
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  it('takes the whole rows of a file cut inside a row, and no part of the cut one', async () => {
    const raw = fs.readFileSync(file, 'utf8');
    const cut = raw.indexOf('"200\t\tN200\t\tWagen 200', raw.indexOf('<div id="daten"'));
    assert.ok(cut > 0);
    const early = path.join(dir, 'abgeschnitten.html');
    fs.writeFileSync(early, raw.slice(0, cut + 12));
    const p = await lib.open(browser, early, '#sort=-Nr');
    assert.equal(await p.$eval('#treffer', (e) => e.textContent), '199 Karten');
    assert.deepEqual((await lib.shownNumbers(p)).slice(0, 2), [199, 198]);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  it('shows a view from the address once the data is in, never the first page ahead of it', async () => {
    const raw = fs.readFileSync(file, 'utf8');
    const early = path.join(dir, 'frueh-adresse.html');
    fs.writeFileSync(early, raw.slice(0, raw.indexOf('<div id="daten"')));
    const p = await browser.newPage();
    await p.goto(`file://${early}#sort=-Nr`, { waitUntil: 'load' });
    assert.deepEqual(await lib.shownNumbers(p), []);
    assert.equal(await p.$eval('#tabelle tbody td.leer', (e) => e.textContent), 'Die Karten werden geladen …');
    await p.close();
    const q = await lib.open(browser, file, '#sort=-Nr');
    const shown = await lib.shownNumbers(q);
    assert.deepEqual([shown.length, shown[0], shown[99]], [100, 250, 151]);
    await q.close();
  });
});
