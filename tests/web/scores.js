// Two tabs of one browser, one store: each ends a game with a new high score
// and saves a name, one right after the other. Neither row may be lost: each
// tab shows both rows without a reload, and so does a tab after its reload.
// Only the tab in front runs (a hidden one pauses the game).
//
// withoutLocks: a browser without navigator.locks, where the two tabs store
// at the same moment: each brings in the stored table before the other has
// stored, so the second store overwrites the first tab's row, which that tab
// must bring back.
'use strict';

const STATE_TITLE = 2;
const PAGE_SCORES = 2;
const TABS = [
  { name: 'alpha', score: 500000 },
  { name: 'bravo', score: 400000 },
];

const showsBoth = (state) => TABS.every((tab) => (state.names || []).some((name) => name.trimEnd() === tab.name));

const withoutLocks = (page) => page.evaluateOnNewDocument(() => Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined }));

// The tab's next store into the browser's storage waits until released.
const holdNextStore = (page) =>
  page.evaluate(() => {
    const syncfs = FS.syncfs;
    window.heldStore = null;
    FS.syncfs = (populate, done) => {
      if (populate) return syncfs(populate, done);
      FS.syncfs = syncfs;
      window.heldStore = () => new Promise((resolve) => syncfs(populate, (error) => resolve(done(error))));
    };
  });
const storeHeld = (page) => page.evaluate(() => window.heldStore !== null);
const releaseStore = (page) => page.evaluate(() => window.heldStore());

async function checkTwoTabsShareScores(target, address, { probe, waitFor, tap, log }, options = {}) {
  const pages = [];
  for (const tab of TABS) {
    const page = await target.newPage();
    if (options.withoutLocks) await withoutLocks(page);
    await page.goto(address);
    await waitFor(`title in the tab of ${tab.name}`, 60, async () => (await probe(page)).state === STATE_TITLE);
    pages.push(page);
  }
  for (const [i, page] of pages.entries()) {
    await page.bringToFront();
    await page.evaluate((score) => _quarzoTestEndGame(score), TABS[i].score);
    await waitFor(`name entry for ${TABS[i].name}`, 10, async () => (await probe(page)).entryRow > 0);
    await new Promise((resolve) => setTimeout(resolve, 3000));  // the new row slides onto the panel
    for (const key of TABS[i].name) await tap(page, key, 30);
  }
  for (const page of pages) {
    await page.bringToFront();
    if (options.withoutLocks) await holdNextStore(page);
    await tap(page, 'Enter');
    await waitFor('end of the name entry', 10, async () => (await probe(page)).entryRow === 0);
    if (options.withoutLocks) await waitFor('a store on hold', 10, () => storeHeld(page));
  }
  if (options.withoutLocks) for (const page of pages) await releaseStore(page);

  for (const [i, page] of pages.entries()) {
    await page.bringToFront();
    const state = await waitFor(`both rows in the tab of ${TABS[i].name}`, 20, async () => {
      const now = await probe(page);
      return showsBoth(now) && now;
    });
    log(`the tab of ${TABS[i].name} shows ${state.names.slice(0, 3).map((name) => name.trimEnd()).join(', ')}`);
  }

  await pages[1].bringToFront();
  await pages[1].reload();
  const reloaded = await waitFor('high-score page after the reload', 90, async () => {
    const now = await probe(pages[1]);
    return now.state === STATE_TITLE && now.titlePage === PAGE_SCORES && now;
  });
  if (!showsBoth(reloaded)) throw new Error(`after the reload the table holds ${JSON.stringify(reloaded.names)}`);
  const how = options.withoutLocks ? 'without navigator.locks, after two stores at once, ' : '';
  log(`${how}after a reload the high-score page shows ${reloaded.names.slice(0, 3).map((name) => name.trimEnd()).join(', ')}`);
  for (const page of pages) await page.close();
}

module.exports = { checkTwoTabsShareScores };
