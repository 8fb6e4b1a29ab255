// Bench mode of the browser tests (make bench runs it; it is not a test):
// opens a catalogue page in headless chromium a few times and reports the
// medians of the time from navigation to the frame that shows the first
// table page, of the time until the whole data has taken over (also counted
// from that frame), and of how long a filter (after the pause the page waits
// for typing) and a sort of its rows take; and the rows in the document.
// One JSON line on stdout.
//   node bench.cjs PAGE.html [ROUNDS]
'use strict';

const lib = require('./lib.cjs');

async function main() {
  const file = process.argv[2];
  if (!file) throw new Error('usage: node bench.cjs PAGE.html [ROUNDS]');
  const ROUNDS = Number(process.argv[3] || 5);
  const browser = await lib.launch();
  try {
    const firstPage = [];
    const whole = [];
    const filter = [];
    const filterWithPause = [];
    const sort = [];
    let page;
    for (let round = 0; round < ROUNDS; round++) {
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
      // A filter over every card: the work done once the page's pause for
      // typing is over (its timer, timed from inside), and the whole wait.
      const f = await page.evaluate(() => new Promise((done) => {
        const pause = window.setTimeout;
        let work = -1;
        // Only the timer the typing sets.
        window.setTimeout = (fn, ms) => {
          window.setTimeout = pause;
          return pause(() => {
            const t = performance.now();
            fn();
            work = performance.now() - t;
          }, ms);
        };
        const t0 = performance.now();
        const input = document.getElementById('filter');
        input.value = 'feuerwehr';
        input.dispatchEvent(new Event('input'));
        window.setTimeout = pause;
        const wait = () => (location.hash === '#filter=feuerwehr' && work >= 0
          ? done([work, performance.now() - t0]) : pause(wait, 5));
        wait();
      }));
      filter.push(f[0]);
      filterWithPause.push(f[1]);
      // A sort of the rows found; a click does its work at once.
      sort.push(await page.evaluate(() => {
        const t0 = performance.now();
        document.querySelector('th[data-spalte="Bezeichnung"] button').click();
        return performance.now() - t0;
      }));
    }
    const rows = await page.$$eval('#tabelle tbody tr', (trs) => trs.length);
    const cards = await page.$eval('#karten', (e) => e.textContent);
    const heap = await page.metrics();
    const median = (v) => Math.round([...v].sort((a, b) => a - b)[v.length >> 1]);
    process.stdout.write(JSON.stringify({
      cards,
      firstPageMs: median(firstPage),
      firstPageRuns: firstPage,
      wholeDataMs: median(whole),
      afterFirstPageMs: median(whole.map((w, i) => w - firstPage[i])),
      rowsInDocument: rows,
      filterMs: median(filter),
      filterWithPauseMs: median(filterWithPause),
      sortMs: median(sort),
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
