// Uploads files through Kestrelle's form page with headless Chromium, as a person's browser does.
// Usage: node upload.mjs <address> <file>...   Prints a JSON report on stdout.
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

const [address, ...files] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const report = { links: [], same: [], title: '' };
try {
  const page = await browser.newPage();
  await page.goto(address);
  await page.setInputFiles('#files', files);
  await Promise.all([page.waitForURL('**/upload.html'), page.click('#send')]);
  report.title = await page.title();
  report.links = await page.$$eval('#files a', (as) => as.map((a) => a.getAttribute('href')));
  for (const file of files) {
    const link = report.links.find((l) => decodeURIComponent(l) === '/upload/' + basename(file));
    if (!link) { report.same.push(false); continue; }
    const answer = await page.request.get(new URL(link, address).toString());
    report.same.push(Buffer.compare(await answer.body(), readFileSync(file)) === 0);
  }
} finally {
  await browser.close();
}
process.stdout.write(JSON.stringify(report) + '\n');
