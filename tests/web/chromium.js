// Headless Chromium as the browser tests and benchmarks run it.
'use strict';
const puppeteer = require('puppeteer-core');

function launchChromium(profile) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    defaultViewport: { width: 800, height: 600 },
    args: [
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      // No GPU here: WebGL2 runs on Chromium's software renderer, which newer versions offer only when asked.
      '--disable-gpu', '--enable-unsafe-swiftshader', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
}

module.exports = { launchChromium };
