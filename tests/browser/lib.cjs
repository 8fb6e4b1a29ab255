// Shared pieces of the browser tests: small databases written byte by byte,
// kartei run on them, and headless chromium started the one way the tests use.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');

const KARTEI = process.env.KARTEI || path.resolve(__dirname, '../../build/dist/kartei');
const OUT = process.env.KT_BROWSER_OUT || path.resolve(__dirname, '../../build/tests/browser');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// The card record: twenty fields, each a length byte and its characters.
const FIELDS = [
  ['Modell-Nr', 0, 12], ['Kennung', 13, 12], ['Bezeichnung', 26, 27], ['Baujahr', 54, 4],
  ['Antrieb', 59, 27], ['Motorleistung', 87, 27], ['Getriebe', 115, 27], ['Maßstab', 143, 10],
  ['Länge', 154, 4], ['Breite', 159, 4], ['Farbe', 164, 27], ['Technische Daten 1', 192, 33],
  ['Technische Daten 2', 226, 33], ['Technische Daten 3', 260, 33],
  ['Technische Daten 4', 294, 33], ['Technische Daten 5', 328, 33],
  ['Technische Daten 6', 362, 33], ['Hersteller', 396, 22], ['Katalog-Nr', 419, 22],
  ['Ersatzteile', 442, 22],
];
const LABELS = FIELDS.map((f) => f[0]);

// The German letters in code page 437, and the signs of a few control bytes
// (tab, line feed, carriage return); the fixtures use no others.
const CP437 = {
  'ä': 132, 'ö': 148, 'ü': 129, 'Ä': 142, 'Ö': 153, 'Ü': 154, 'ß': 225, 'é': 130,
  '○': 9, '◙': 10, '♪': 13,
};
function cp437(text) {
  return Buffer.from([...text].map((c) => {
    if (CP437[c] !== undefined) return CP437[c];
    const code = c.charCodeAt(0);
    if (code < 0x20 || code > 0x7e) throw new Error(`no CP437 byte for ${c} in fixture`);
    return code;
  }));
}

// Writes DIR/NAME.KTD, .MAR and .DAT. cards: objects keyed by label, with
// `marked` true for a marked card.
function writeDatabase(dir, name, cards) {
  fs.mkdirSync(dir, { recursive: true });
  const ktd = Buffer.alloc(cards.length * 1024);
  const mar = Buffer.alloc(cards.length * 128);
  cards.forEach((card, i) => {
    for (const [label, off, max] of FIELDS) {
      const bytes = cp437(card[label] || '');
      if (bytes.length > max) throw new Error(`${label} too long in fixture: ${card[label]}`);
      ktd[i * 1024 + off] = bytes.length;
      bytes.copy(ktd, i * 1024 + off + 1);
    }
    mar[i * 128] = card.marked ? 1 : 0;
  });
  fs.writeFileSync(path.join(dir, `${name}.KTD`), ktd);
  fs.writeFileSync(path.join(dir, `${name}.MAR`), mar);
  fs.writeFileSync(path.join(dir, `${name}.DAT`), `${cards.length - 1}\r\n`);
}

// Runs kartei html on DIR/NAME and gives { page, stderr }.
function makePage(dir, name, extra = []) {
  const page = path.join(dir, `${name}.html`);
  const r = spawnSync(KARTEI, ['html', path.join(dir, name), '-o', page, ...extra], {
    encoding: 'utf8',
    env: { ...process.env, LANG: 'C.UTF-8', SOURCE_DATE_EPOCH: '1797379200' },
  });
  if (r.status !== 0) throw new Error(`kartei html ended with ${r.status}: ${r.stderr}`);
  return { page, stderr: r.stderr };
}

function tempDir(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `kt-browser-${tag}-`));
}

// Headless chromium with a profile of its own, nothing from the network.
async function launch() {
  const profile = tempDir('profile');
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`,
    ],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Opens a page file (with an optional address hash) and waits until the
// script has drawn the first table page.
async function open(browser, file, hash = '', viewport = { width: 1280, height: 900 }) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  // Nothing may be fetched from anywhere; note every request that is not the file.
  const requests = [];
  page.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) requests.push(r.url()); });
  await page.setViewport(viewport);
  await page.goto(`file://${file}${hash}`, { waitUntil: 'load' });
  await page.waitForFunction(() => document.documentElement.dataset.bereit !== undefined);
  page.errors = errors;
  page.requests = requests;
  return page;
}

// The table's rows as shown: the Nr column of each.
async function shownNumbers(page) {
  return page.$$eval('#tabelle tbody tr[data-zeile]', (rows) => rows.map((tr) => {
    const cell = tr.querySelector('td.zahl');
    return Number(cell.textContent);
  }));
}

// The bars of one chart: [label, number] pairs in order.
async function bars(page, id) {
  return page.$$eval(`#${id} g.balken`, (gs) => gs.map((g) => [
    g.querySelector('text.name').textContent,
    Number(g.querySelector('text.wert').textContent.replace(/\./g, '')),
  ]));
}

module.exports = {
  KARTEI, OUT, LABELS, writeDatabase, makePage, tempDir, launch, open, shownNumbers, bars,
};
