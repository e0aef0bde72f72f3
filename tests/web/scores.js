// Two tabs of one browser, one store: each ends a game with a new high score
// and saves a name, one right after the other. Neither row may be lost: each
// tab shows both rows without a reload, and so does a tab after its reload.
// Only the tab in front runs (a hidden one pauses the game).
'use strict';

const STATE_TITLE = 2;
const PAGE_SCORES = 2;
const TABS = [
  { name: 'alpha', score: 500000 },
  { name: 'bravo', score: 400000 },
];

const showsBoth = (state) => TABS.every((tab) => (state.names || []).some((name) => name.trimEnd() === tab.name));

async function checkTwoTabsShareScores(browser, address, { probe, waitFor, tap, log }) {
  const pages = [];
  for (const tab of TABS) {
    const page = await browser.newPage();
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
    await tap(page, 'Enter');
    await waitFor('end of the name entry', 10, async () => (await probe(page)).entryRow === 0);
  }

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
  log(`after a reload the high-score page shows ${reloaded.names.slice(0, 3).map((name) => name.trimEnd()).join(', ')}`);
  for (const page of pages) await page.close();
}

module.exports = { checkTwoTabsShareScores };
