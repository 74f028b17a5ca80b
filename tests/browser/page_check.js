// Checks HTML report pages in Debian's chromium, headless, driven through
// the DevTools protocol over --remote-debugging-pipe (fd 3 to the browser,
// fd 4 from it, one JSON message per NUL). One browser serves every page:
//   node page_check.js PLAN.json
// PLAN: {"chromium": path, "profile": folder, "axe": axe.min.js path,
//        "pages": [{"file": path, "filter": {"query": text, "expect": [addresses]},
//                   "pdf": path to write, "light": png, "dark": png}]}
// Each page is loaded and must log no Content-Security-Policy violation and
// run its script (the controls shown); axe-core, loaded into the page, must
// find no WCAG 2.x A/AA or best-practice violation, light and dark, with
// every item open; the filter must show exactly the expected devices and
// all of them again when cleared; the page printed while its devices are
// closed is written for the caller's pdftotext. Exit status 1 with every
// failure said.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');

const plan = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const failures = [];
const fail = (text) => { failures.push(text); console.log('FAIL ' + text); };

const browser = spawn(plan.chromium, [
  '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--remote-debugging-pipe',
  '--user-data-dir=' + plan.profile, 'about:blank',
], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let browserLog = '';
browser.stderr.on('data', (chunk) => { browserLog += chunk; });
const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];

let nextId = 1, pending = new Map(), listeners = [], buffered = Buffer.alloc(0);
fromBrowser.on('data', (chunk) => {
  buffered = Buffer.concat([buffered, chunk]);
  let end;
  while ((end = buffered.indexOf(0)) >= 0) {
    const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
    buffered = buffered.subarray(end + 1);
    if (message.id && pending.has(message.id)) {
      const { resolve, reject, method } = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) reject(new Error(method + ': ' + JSON.stringify(message.error)));
      else resolve(message.result);
    } else if (message.method) {
      for (const listener of listeners.slice()) listener(message);
    }
  }
});
browser.on('exit', (code) => {
  for (const { reject, method } of pending.values()) reject(new Error(method + ': the browser ended (' + code + ')\n' + browserLog));
  pending.clear();
});

function send(method, params = {}, sessionId) {
  const id = nextId++;
  const message = { id, method, params };
  if (sessionId) message.sessionId = sessionId;
  toBrowser.write(JSON.stringify(message) + '\0');
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject, method });
    setTimeout(() => { if (pending.delete(id)) reject(new Error(method + ': no answer in 60 s')); }, 60000);
  });
}

function nextEvent(method, sessionId) {
  return new Promise((resolve) => {
    const listener = (message) => {
      if (message.method === method && message.sessionId === sessionId) {
        listeners = listeners.filter((l) => l !== listener);
        resolve(message.params);
      }
    };
    listeners.push(listener);
  });
}

// An expression's value in the page (promises awaited); page errors thrown.
async function evaluate(session, expression) {
  const answer = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, session);
  if (answer.exceptionDetails) throw new Error('in the page: ' + JSON.stringify(answer.exceptionDetails).slice(0, 500));
  return answer.result.value;
}

async function load(session, file) {
  const loaded = nextEvent('Page.loadEventFired', session);
  await send('Page.navigate', { url: 'file://' + file }, session);
  await loaded;
}

const axeSource = fs.readFileSync(plan.axe, 'utf8');
const axeRun = `axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice']},
  resultTypes: ['violations']}).then(r => r.violations.map(v => v.id + ' (' + v.impact + '): ' + v.help + ' at ' +
  v.nodes.slice(0, 3).map(n => n.target.join(' ')).join(', ')))`;
// The addresses of the devices shown (no ancestor hidden).
const shownDevices = `[...document.querySelectorAll('details[id]')].filter(e => !e.closest('[hidden]'))
  .map(e => e.querySelector('summary code') ? e.querySelector('summary code').textContent : e.id)`;

async function checkPage(session, page) {
  const name = page.name || page.file;
  const problems = [];
  const listener = (message) => {
    if (message.sessionId !== session) return;
    const p = message.params;
    if (message.method === 'Log.entryAdded' && /Content.Security.Policy|Refused to/i.test(p.entry.text))
      problems.push(p.entry.text);
    if (message.method === 'Runtime.consoleAPICalled' && p.args.some((a) => /Content.Security.Policy|Refused to/i.test(String(a.value))))
      problems.push(p.args.map((a) => a.value).join(' '));
    if (message.method === 'Runtime.exceptionThrown') problems.push('exception: ' + JSON.stringify(p.exceptionDetails).slice(0, 300));
  };
  listeners.push(listener);
  await load(session, page.file);
  // What the page itself reports of a refused style, script or attribute.
  const violations = await evaluate(session, 'window.__cspViolations || []');
  problems.push(...violations);
  for (const text of problems) fail(`${name}: ${text}`);
  if (!problems.length) console.log(`ok   ${name}: loaded, no Content-Security-Policy violation or script error`);
  if (await evaluate(session, "document.getElementById('controls').hidden")) fail(`${name}: the script did not run (controls hidden)`);
  else console.log(`ok   ${name}: the script ran (controls shown)`);
  if (page.expectLang) {
    const lang = await evaluate(session, 'document.documentElement.lang');
    if (lang !== page.expectLang) fail(`${name}: lang ${lang}, expected ${page.expectLang}`);
  }

  if (page.pdf) {
    // Printed as a user would from the page as loaded: its devices closed.
    const open = await evaluate(session, "document.querySelectorAll('details[id][open]').length");
    const all = await evaluate(session, "document.querySelectorAll('details[id]').length");
    if (open !== 0 || all === 0) fail(`${name}: expected ${all} devices, all closed before printing; ${open} open`);
    // With the script stopped, so its beforeprint handler opens nothing: the
    // print style alone must show what is closed.
    await send('Emulation.setScriptExecutionDisabled', { value: true }, session);
    const pdf = await send('Page.printToPDF', { preferCSSPageSize: true, printBackground: true }, session);
    await send('Emulation.setScriptExecutionDisabled', { value: false }, session);
    fs.writeFileSync(page.pdf, Buffer.from(pdf.data, 'base64'));
  }

  // Every item open, as a reader who expands all sees it.
  await evaluate(session, "document.getElementById('expand').click()");
  const closed = await evaluate(session, "document.querySelectorAll('details:not([open])').length");
  if (closed) fail(`${name}: expand all left ${closed} items closed`);
  await evaluate(session, axeSource + '\n;0');
  for (const scheme of ['light', 'dark']) {
    await send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: scheme }] }, session);
    const dark = await evaluate(session, "matchMedia('(prefers-color-scheme: dark)').matches");
    if (dark !== (scheme === 'dark')) fail(`${name}: ${scheme} not in effect`);
    const found = await evaluate(session, axeRun);
    if (found.length) for (const v of found) fail(`${name} (${scheme}): axe: ${v}`);
    else console.log(`ok   ${name} (${scheme}): axe-core finds no violation, every item open`);
    if (page[scheme]) {
      await send('Emulation.setDeviceMetricsOverride', { width: 1000, height: page.shotHeight || 900, deviceScaleFactor: 1, mobile: false }, session);
      if (page.collapseForPicture) await evaluate(session, page.collapseForPicture);
      const shot = await send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: false }, session);
      fs.writeFileSync(page[scheme], Buffer.from(shot.data, 'base64'));
      await evaluate(session, "document.getElementById('expand').click()");
    }
  }
  await send('Emulation.setEmulatedMedia', { features: [] }, session);

  if (page.filter) {
    const all = await evaluate(session, shownDevices);
    const type = (text) => evaluate(session, `(() => { const f = document.getElementById('filter'); f.value = ${JSON.stringify(text)};
      f.dispatchEvent(new Event('input')); return ${shownDevices}; })()`);
    const shown = await type(page.filter.query);
    const expected = page.filter.expect.slice().sort();
    if (JSON.stringify(shown.slice().sort()) !== JSON.stringify(expected))
      fail(`${name}: filter "${page.filter.query}" shows ${JSON.stringify(shown)}, expected ${JSON.stringify(expected)}`);
    else console.log(`ok   ${name}: filter "${page.filter.query}" shows only ${JSON.stringify(shown)} of ${all.length}`);
    const nothing = await type('no device is called this');
    const message = await evaluate(session, "!document.getElementById('nomatch').hidden");
    if (nothing.length || !message) fail(`${name}: a filter matching nothing shows ${nothing.length} devices, message shown: ${message}`);
    const again = await type('');
    if (again.length !== all.length) fail(`${name}: the cleared filter shows ${again.length} of ${all.length} devices`);
  }
  listeners = listeners.filter((l) => l !== listener);
}

(async () => {
  try {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    await send('Page.enable', {}, sessionId);
    await send('Runtime.enable', {}, sessionId);
    await send('Log.enable', {}, sessionId);
    await send('Page.addScriptToEvaluateOnNewDocument', {
      source: "window.__cspViolations = []; document.addEventListener('securitypolicyviolation', e => " +
        "window.__cspViolations.push('refused ' + e.violatedDirective + ' ' + (e.blockedURI || '') + ' ' + (e.sample || '')));",
    }, sessionId);
    for (const page of plan.pages) await checkPage(sessionId, page);
  } catch (error) {
    fail(String(error && error.stack || error));
  }
  // The profile is the caller's to remove: the browser must be gone first.
  const ended = new Promise((resolve) => { if (browser.exitCode !== null) resolve(); else browser.on('exit', resolve); });
  try { await send('Browser.close'); } catch (error) { /* already gone */ }
  const killer = setTimeout(() => browser.kill('SIGKILL'), 10000);
  await ended;
  clearTimeout(killer);
  process.exit(failures.length ? 1 : 0);
})();
