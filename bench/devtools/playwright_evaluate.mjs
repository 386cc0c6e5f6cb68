// The same Runtime.evaluate round trip as bench_devtools, through
// playwright-core's CDP session on the same browser and page.
// Usage: node playwright_evaluate.mjs <frontend dir> <http endpoint> <page url> <count>
// Prints one JSON line: {"median_us": ..., "mean_us": ...}.
import { createRequire } from 'node:module';
import path from 'node:path';

const [frontendDir, endpoint, pageUrl, countText] = process.argv.slice(2);
const require = createRequire(path.join(frontendDir, 'package.json'));
const { chromium } = require('playwright-core');

const count = Number(countText);
const browser = await chromium.connectOverCDP(endpoint);
const context = browser.contexts()[0];
const page = context.pages().find((candidate) => candidate.url() === pageUrl);
if (!page) {
    console.error(`no page at ${pageUrl}`);
    process.exit(1);
}
const session = await context.newCDPSession(page);
const params = { expression: '1 + 1', returnByValue: true, awaitPromise: true };
for (let i = 0; i < 20; ++i)
    await session.send('Runtime.evaluate', params);
const samples = [];
for (let i = 0; i < count; ++i) {
    const started = process.hrtime.bigint();
    const reply = await session.send('Runtime.evaluate', params);
    samples.push(Number(process.hrtime.bigint() - started) / 1000);
    if (reply.result.value !== 2)
        throw new Error('unexpected value');
}
samples.sort((a, b) => a - b);
const mean = samples.reduce((sum, value) => sum + value, 0) / samples.length;
console.log(JSON.stringify({ median_us: samples[Math.floor(samples.length / 2)], mean_us: mean }));
// Leaves the browser running: it belongs to the benchmark program.
process.exit(0);
