// The panel in headless Chromium: open it with its token, set channel 0 of
// the PWM module in slot 2 to 1 kHz at 25 % from the keyboard and start it,
// then check what the simulated module latched and the scope's trace. A
// request without the token and one from a page of another origin in the
// same browser change nothing. Saves a screenshot of the panel.
//
// node browser_test.js SCREENSHOT.png KOVCTL...
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const [screenshot, ...kovctl] = process.argv.slice(2);
const CHROMIUM = process.env.KOV_CHROMIUM || '/usr/bin/chromium';
const START_MS = 90000;

function startServer() {
  const log = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kov-panel-')), 'serve.log');
  const out = fs.openSync(log, 'w');
  const child = spawn(kovctl[0], [...kovctl.slice(1), 'serve', '--port', '0'],
    { stdio: ['ignore', out, out] });
  return new Promise((resolve, reject) => {
    const deadline = Date.now() + START_MS;
    const poll = setInterval(() => {
      const text = fs.readFileSync(log, 'utf8');
      const found = /open (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]{32}))/.exec(text);
      if (found) {
        clearInterval(poll);
        resolve({ child, url: found[1], port: Number(found[2]), token: found[3] });
      } else if (child.exitCode !== null || Date.now() > deadline) {
        clearInterval(poll);
        child.kill();
        reject(new Error('kovctl serve printed no URL:\n' + text));
      }
    }, 100);
  });
}

// One API call from outside the browser; token false sends none.
function call(server, method, urlPath, body, token = true) {
  return new Promise((resolve, reject) => {
    const headers = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = 'Bearer ' + server.token;
    const request = http.request({ host: '127.0.0.1', port: server.port, method, path: urlPath, headers,
      timeout: 20000 }, (response) => {
      let data = '';
      response.on('data', (chunk) => { data += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body: JSON.parse(data) }));
    });
    request.on('error', reject);
    request.on('timeout', () => request.destroy(new Error('no answer')));
    request.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

async function latched(server, channel) {
  const answer = await call(server, 'POST', '/api/run', { command: 'sim channel 2 ' + channel });
  assert.equal(answer.status, 200);
  return answer.body.result;
}

// A page of another origin (another port of the same host: same site, so
// the browser sends the panel's cookie along) that tries to drive channel 1.
function startAttacker(panelPort) {
  const page = `<!doctype html><body><form id="f" method="POST" enctype="text/plain"
    action="http://127.0.0.1:${panelPort}/api/run"><input name='{"command":"pwm start 2 1","x":"' value='"}'></form>
    <script>
      fetch('http://127.0.0.1:${panelPort}/api/run', { method: 'POST', credentials: 'include', mode: 'no-cors',
        headers: { 'Content-Type': 'text/plain' }, body: '{"command":"pwm duty 2 1 500 50"}' })
        .finally(() => { document.title = 'sent'; document.getElementById('f').submit(); });
    </script></body>`;
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(page);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
  const server = await startServer();
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    args: ['--headless=new', '--no-sandbox', '--disable-gpu'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 1000 });
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(server.url, { waitUntil: 'networkidle2', timeout: 30000 });
    assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
    await page.waitForSelector('#pwm-2-0 input[name=a]');
    await page.waitForFunction(() => document.getElementById('link').textContent === 'live');

    // Timing from the keyboard: type into the card's fields, Enter submits.
    const card = await page.$('#pwm-2-0');
    const frequency = await card.$('input[name=a]');
    await frequency.click({ clickCount: 3 });
    await page.keyboard.type('1000');
    await page.keyboard.press('Tab');
    await page.keyboard.type('25'); // Tab selected the field's text: typing replaces it
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#pwm-2-0 .plan').textContent.includes('prescaler 0'));
    const plan = await page.$eval('#pwm-2-0 .plan', (node) => node.textContent);
    assert.match(plan, /high 250, low 750 counts/);
    assert.match(plan, /achieved 1000 Hz at 25 %/);
    await (await card.$('button[data-action=start]')).click();
    await page.waitForFunction(() => document.querySelector('#pwm-2-0 .call-status').textContent === 'pwm start 2 0: 0 OK');

    const channel = await latched(server, 0);
    assert.deepEqual([channel.high_count, channel.low_count, channel.prescaler, channel.enable, channel.starts],
      [250, 750, 0, 1, 1]);

    // The command line offers what the command table offers the panel, and runs it.
    const offered = await page.$$eval('#offered-commands option', (options) => options.map((o) => o.value));
    assert.ok(offered.includes('pwm get-sync ') && offered.includes('sim place ') && !offered.includes('sim vcd '),
      'offered: ' + offered.join(','));
    await page.type('#command-input', 'pwm sync 2 0 on');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#log li').textContent === '> pwm sync 2 0 on: 0 OK');

    // The scope's trace: edges of out0 250 us and 750 us apart over the span
    // it shows (older changes are kept only as far as a poll reaches back).
    const visibleEdges = () => (scope.changes.get('slot2_pwm.out0') || []).map((c) => c[0])
      .filter((t) => t >= scope.now - scope.spanUs());
    await page.waitForFunction(() => (scope.changes.get('slot2_pwm.out0') || [])
      .filter((c) => c[0] >= scope.now - scope.spanUs()).length >= 8, { timeout: 20000 });
    // Hold the scope from the keyboard, so that what is checked stays put.
    await page.keyboard.press('Escape');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('s');
    await page.waitForFunction(() => scope.hold);
    const edges = await page.evaluate(visibleEdges);
    const gaps = new Set(edges.slice(1).map((t, i) => t - edges[i]));
    assert.deepEqual([...gaps].sort((a, b) => a - b), [250, 750]);
    const tracePixels = () => page.$eval('#scope', (canvas) => {
      scope.draw();
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let count = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i + 1] > 180 && data[i] < 120) count++;
      return count;
    });
    // A loaded machine has shown a canvas read back almost blank once in a
    // while; a second look after a pause has always found the trace.
    let green = await tracePixels();
    for (let attempt = 0; attempt < 3 && green < 200; attempt++) {
      await new Promise((resolve) => setTimeout(resolve, 500));
      green = await tracePixels();
    }
    if (green < 200) {
      await page.screenshot({ path: screenshot, fullPage: true });
      console.error(await page.evaluate(() => JSON.stringify({ now: scope.now, span: scope.spanUs(),
        chosen: [...scope.chosen], values: scope.values,
        lists: [...scope.changes].map(([n, l]) => [n, l.length, l.slice(0, 3), l.slice(-3)]) })));
    }
    assert.ok(green >= 200, 'the scope draws the trace (' + green + ' trace pixels; page errors: ' +
      errors.join('; ') + ')');
    await page.keyboard.press('s'); // and let it run on

    // Phone width: nothing wider than the screen.
    await page.setViewport({ width: 390, height: 800 });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, 'no horizontal scrolling at phone width, found ' + overflow + ' px');
    await page.setViewport({ width: 1280, height: 1000 });

    // Nothing without the token, nothing from another origin.
    const before = await latched(server, 1);
    const bare = await call(server, 'POST', '/api/run', { command: 'pwm duty 2 1 500 50' }, false);
    assert.equal(bare.status, 401);
    const attacker = await startAttacker(server.port);
    const evil = await browser.newPage();
    await evil.goto('http://127.0.0.1:' + attacker.address().port + '/', { waitUntil: 'networkidle0' });
    await evil.waitForFunction(() => document.readyState === 'complete');
    await new Promise((resolve) => setTimeout(resolve, 500));
    attacker.close();
    await evil.close();
    assert.deepEqual(await latched(server, 1), before, 'another origin changed nothing');
    const stranger = await browser.createBrowserContext();
    const strangerPage = await stranger.newPage();
    const refused = await strangerPage.goto('http://127.0.0.1:' + server.port + '/');
    assert.equal(refused.status(), 401);
    await stranger.close();

    // The screenshot for the guide: a moving axis and a running clock.
    await call(server, 'POST', '/api/run', { command: 'enc mode 4 0 ab' });
    await call(server, 'POST', '/api/run', { command: 'sim move 4 0 100000 2000' });
    await call(server, 'POST', '/api/run', { command: 'sim inputs 2 9' });
    await page.bringToFront();
    // Past the page's next look at the settings (every 3 s), which shows the axis's mode.
    await new Promise((resolve) => setTimeout(resolve, 3500));
    await page.screenshot({ path: screenshot, fullPage: true });
    assert.deepEqual(errors, [], 'no script errors on the page');
    console.log('browser test passed; screenshot in ' + screenshot);
  } finally {
    await browser.close();
    server.child.kill();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
