// Bench mode of the browser tests (make bench runs it; it is not a test):
// opens a catalogue page in headless chromium three times and reports the
// time from navigation to the frame that shows the first table page, the
// time until the whole data has taken over, the rows in the document, and
// how long a filter and a sort take. One JSON line on stdout.
//   node bench.cjs PAGE.html
'use strict';

const lib = require('./lib.cjs');

async function main() {
  const file = process.argv[2];
  if (!file) throw new Error('usage: node bench.cjs PAGE.html');
  const browser = await lib.launch();
  try {
    const firstPage = [];
    const whole = [];
    let page;
    for (let round = 0; round < 3; round++) {
      if (page) await page.close();
      page = await browser.newPage();
      await page.setViewport({ width: 1280, height: 900 });
      await page.goto(`file://${file}`, { waitUntil: 'load', timeout: 120000 });
      await page.waitForFunction(() => document.documentElement.dataset.bereit !== undefined,
        { timeout: 120000 });
      // Milliseconds from the start of navigation, as the page took them.
      const marks = await page.evaluate(() => ({ ...document.documentElement.dataset }));
      firstPage.push(Number(marks.ersteSeite));
      whole.push(Number(marks.bereit));
    }
    const rows = await page.$$eval('#tabelle tbody tr', (trs) => trs.length);
    const cards = await page.$eval('#karten', (e) => e.textContent);
    // A filter over every card, and a sort of all of them, timed in the page.
    const filterMs = await page.evaluate(() => new Promise((done) => {
      const t0 = performance.now();
      const input = document.getElementById('filter');
      input.value = 'feuerwehr';
      input.dispatchEvent(new Event('input'));
      const wait = () => (location.hash === '#filter=feuerwehr'
        ? done(performance.now() - t0) : setTimeout(wait, 5));
      wait();
    }));
    const sortMs = await page.evaluate(() => {
      const t0 = performance.now();
      document.querySelector('th[data-spalte="Bezeichnung"] button').click();
      return performance.now() - t0;
    });
    const heap = await page.metrics();
    const median = (v) => [...v].sort((a, b) => a - b)[1];
    process.stdout.write(JSON.stringify({
      cards,
      firstPageMs: median(firstPage),
      firstPageRuns: firstPage,
      wholeDataMs: median(whole),
      rowsInDocument: rows,
      filterMs: Math.round(filterMs),  // includes the 250 ms pause the page waits for typing
      sortMs: Math.round(sortMs),
      heapMB: Math.round(heap.JSHeapUsedSize / 1048576),
    }) + '\n');
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  process.stderr.write(`bench.cjs: ${e.stack || e}\n`);
  process.exit(1);
});
