// End to end: gaugehost serve in headless Chromium, driven with Playwright.
//   node e2e.mjs GAUGEHOST LAYOUT OUTDIR
// The page against a real server: a click reaches the gauge and its picture changes on
// every open page; holding a knob repeats, with the mouse and on a touch screen; a
// variable set moves a needle; the hotspots toggle; the panel fits its window; a
// scenario runs in its own host and the live panel comes back as it was; the page finds
// a restarted server again; a second server on the same port is refused; a page that goes
// or hides lets go of what it holds; a zoom too large and a small screen are shown well.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { ended, gaugeDigest, launch, serve as serveLayout } from './harness.mjs';

const [gaugehost, layout, outDir] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });
let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
};

const serve = (port = 0) => serveLayout(gaugehost, layout, port);
const notFound = [];  // whatever a page asked for and did not get
let server = await serve();
const browser = await launch();

// A page of the panel, with helpers that find a gauge's pixels on it.
async function open(url, viewport = { width: 1900, height: 1060 }, options = {}, noSocket = false) {
  const context = await browser.newContext({ viewport, ...options });
  const page = await context.newPage();
  page.setDefaultTimeout(15000);
  page.on('response', r => { if (r.status() === 404) notFound.push(r.url()); });
  // As behind a proxy that does not pass WebSockets: every socket is closed unopened.
  if (noSocket) await page.routeWebSocket(/\/api\/ws$/, ws => ws.close());
  await page.goto(url);
  await page.waitForFunction(() => window.vk4 && window.vk4.frames > 0);
  const panel = await page.evaluate(() => fetch('/api/panel').then(r => r.json()));
  const gauge = name => panel.gauges.find(g => g.name === name);
  const at = async (name, x, y) => {
    const box = await page.locator('#panel').boundingBox();
    const g = gauge(name);
    const s = box.width / panel.size[0];
    return [box.x + (g.at[0] + (x + 0.5) * g.scale) * s, box.y + (g.at[1] + (y + 0.5) * g.scale) * s];
  };
  // A digest of the gauge's pixels on the canvas.
  const pixels = name => page.evaluate(gaugeDigest, [gauge(name), panel.size[0]]);
  const logged = event => page.evaluate(e => window.vk4.events.filter(x => x.event === e).length, event);
  // Whether the gauge's pixels come to differ from `before` (or, with same, to equal it):
  // a condition awaited, with a deadline no busy machine reaches.
  const changes = async (name, before, same = false) => {
    for (const deadline = Date.now() + 15000; Date.now() < deadline;) {
      if ((await pixels(name) === before) === same) return true;
      await page.waitForTimeout(20);
    }
    return false;
  };
  // Holds a press with `down` until `event` has been sent five more times (or 15 s pass),
  // then releases it with `up`; resolves with how many were sent.
  const holdRepeats = async (event, down, up) => {
    const n0 = await logged(event);
    await down();
    for (const deadline = Date.now() + 15000; Date.now() < deadline && await logged(event) - n0 < 5;)
      await page.waitForTimeout(50);
    await up();
    return (await logged(event)) - n0;
  };
  return { page, context, panel, gauge, at, pixels, logged, changes, holdRepeats };
}

try {
  const a = await open(server.url);
  const b = await open(server.url);
  const c = await open(server.url + '?view=panel');

  // The battery switch: one event, the lever picture changes on every open page.
  const before = [await a.pixels('vk4_battery'), await b.pixels('vk4_battery'), await c.pixels('vk4_battery')];
  await a.page.mouse.click(...await a.at('vk4_battery', 20, 24));
  await a.page.waitForSelector('#event-log li[data-event="0x102C1"]');
  check(await a.logged('0x102C1') === 1, 'a click on the battery switch sends 0x102C1 once');
  check(await a.changes('vk4_battery', before[0]), 'the battery lever picture changes');
  check(await b.changes('vk4_battery', before[1]) && await c.changes('vk4_battery', before[2]),
        'and on the other two pages open');
  check(await c.page.evaluate(() => getComputedStyle(document.querySelector('aside')).display) === 'none',
        '?view=panel shows the panel alone');
  await b.context.close();
  await c.context.close();

  // Where no WebSocket gets through, the page follows the stream as Server-Sent Events and
  // presses by POST.
  const d = await open(server.url, undefined, {}, true);
  check(await d.page.evaluate(() => window.vk4.transport) === 'events', 'without a WebSocket the page follows Server-Sent Events');
  const dBefore = await d.pixels('vk4_battery');
  await d.page.mouse.click(...await d.at('vk4_battery', 20, 24));
  check(await d.changes('vk4_battery', dBefore), 'and a click still changes the battery lever');
  await d.context.close();

  // The cursor follows the area: a hand over the switch, the up arrow over the knob's right half.
  await a.page.mouse.move(...await a.at('vk4_battery', 20, 24));
  check(await a.page.evaluate(() => document.getElementById('panel').style.cursor) === 'pointer', 'a hand over the switch');
  await a.page.mouse.move(...await a.at('vk4_knob_heading', 40, 26));
  check(await a.page.evaluate(() => document.getElementById('panel').style.cursor) === 'n-resize', 'an up arrow over the knob');

  // Holding the heading knob's right half repeats its event.
  const held = await a.holdRepeats('0x10157', () => a.page.mouse.down(), () => a.page.mouse.up());
  check(held >= 5, `holding the heading knob sends 0x10157 again and again (${held} times)`);

  // Setting an engine speed moves the RPM needle.
  const needle = await a.pixels('vk4_rpm1');
  const input = a.page.locator('#vars tr[data-var="engine_1_rpm"] input');
  await input.fill('1500');
  await input.press('Enter');
  check(await a.changes('vk4_rpm1', needle), 'setting engine_1_rpm moves the RPM needle');

  // The hotspots: on, then off again.
  const overlayShown = () => a.page.evaluate(() => {
    const o = document.getElementById('hotspots');
    const d = o.getContext('2d').getImageData(0, 0, o.width, o.height).data;
    let lit = 0;
    for (let i = 3; i < d.length; i += 4) lit += d[i] > 0;
    return getComputedStyle(o).display !== 'none' && lit > 1000;
  });
  await a.page.locator('#show-hotspots').check();
  check(await overlayShown(), 'the hotspots show over the panel');
  await a.page.screenshot({ path: `${outDir}/live-panel.png` });
  await a.page.locator('#show-hotspots').uncheck();
  check(!await overlayShown(), 'and hide again');

  // A touch press-and-hold on the heading knob repeats as the mouse does.
  const t = await open(server.url, { width: 1024, height: 700 }, { hasTouch: true });
  const cdp = await t.context.newCDPSession(t.page);
  const [tx, ty] = await t.at('vk4_knob_heading', 40, 26);
  const touched = await t.holdRepeats('0x10157',
    () => cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: tx, y: ty }] }),
    () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }));
  check(touched >= 5, `a finger held on the heading knob sends 0x10157 again and again (${touched} times)`);

  // A page that goes, or is hidden, while it holds the heading knob lets it go: the other
  // page sees its events stop.
  const goes = [['is closed', h => h.context.close()],
                ['is hidden', h => h.page.evaluate(() => {
                  Object.defineProperty(document, 'hidden', { value: true });
                  document.dispatchEvent(new Event('visibilitychange'));
                })]];
  for (const [how, leave] of goes) {
    const h = await open(server.url);
    const n0 = await a.logged('0x10158');
    await h.page.mouse.move(...await h.at('vk4_knob_heading', 14, 26));
    await h.page.mouse.down();
    for (const deadline = Date.now() + 15000; Date.now() < deadline && await a.logged('0x10158') - n0 < 3;)
      await a.page.waitForTimeout(50);
    const firing = await a.logged('0x10158') - n0 >= 3;
    await leave(h);
    await a.page.waitForTimeout(400);
    const stopped = await a.logged('0x10158');
    await a.page.waitForTimeout(800);
    check(firing && await a.logged('0x10158') === stopped,
          `a page that ${how} while it holds the heading knob lets it go`);
    if (how !== 'is closed') await h.context.close();
  }

  // A zoom beyond what the page offers is shown at the most it offers, and says so.
  const z = await open(server.url + '?zoom=1e6', { width: 1024, height: 700 });
  const zs = await z.page.evaluate(() => {
    const c = document.getElementById('panel');
    const d = c.getContext('2d').getImageData(c.width / 2 - 32, c.height / 2 - 32, 64, 64).data;
    let drawn = 0;
    for (let i = 3; i < d.length; i += 4) drawn += d[i] > 0;
    return { status: document.getElementById('status').textContent, width: c.width, drawn };
  });
  check(/shown at 800%/.test(zs.status) && zs.width === 8 * z.panel.size[0] && zs.drawn === 64 * 64,
        `?zoom=1e6 draws the panel at 800% and says so (${zs.status}; ${zs.width} px, ${zs.drawn} drawn)`);
  await z.context.close();

  // A small screen (800 x 480): the panel keeps most of the width, the toolbar one line.
  const small = await open(server.url, { width: 800, height: 480 });
  const lay = await small.page.evaluate(() => ({
    side: document.getElementById('side').getBoundingClientRect().width,
    bar: document.getElementById('toolbar').getBoundingClientRect().height,
    stage: document.getElementById('stage').getBoundingClientRect().width,
  }));
  check(lay.side <= 240 && lay.bar <= 30 && lay.stage >= 520,
        `at 800x480 the side panel takes ${lay.side} px, the toolbar ${lay.bar} px high, the panel ${lay.stage} px`);
  await small.page.screenshot({ path: `${outDir}/small-screen.png` });
  await small.context.close();

  // The panel fits its window: the whole panel in view, as large as the space allows.
  // The page lays the panel out again when the window has changed: awaited, not timed.
  const fit = async () => {
    let f;
    for (const deadline = Date.now() + 15000; Date.now() < deadline;) {
      f = await t.page.evaluate(() => {
        const s = document.getElementById('stage').getBoundingClientRect();
        const c = document.getElementById('panel').getBoundingClientRect();
        return { sw: s.width, sh: s.height, cw: c.width, ch: c.height };
      });
      f.scale = f.cw / t.panel.size[0];
      f.best = Math.min(f.sw / t.panel.size[0], f.sh / t.panel.size[1]);
      f.ok = f.cw <= f.sw + 1 && f.ch <= f.sh + 1 && f.scale > f.best * 0.98;
      if (f.ok) break;
      await t.page.waitForTimeout(50);
    }
    return f;
  };
  for (const [w, h] of [[1024, 700], [2560, 1440]]) {
    await t.page.setViewportSize({ width: w, height: h });
    const f = await fit();
    check(f.ok, `at ${w}x${h} the panel fits its space at ${f.scale.toFixed(2)}x (the most it can: ${f.best.toFixed(2)}x)`);
  }
  await t.page.locator('#zoom').selectOption('2');
  await t.page.waitForFunction(w => Math.abs(document.getElementById('panel').getBoundingClientRect().width - w) < 2,
                               2 * t.panel.size[0]).catch(() => {});
  const zoomed = await t.page.evaluate(() => document.getElementById('panel').getBoundingClientRect().width);
  check(Math.abs(zoomed - 2 * t.panel.size[0]) < 2, 'the zoom control draws it at 200%');
  await t.context.close();

  // A scenario in a host of its own: the live panel (battery ON) stays as it was.
  const battery = await a.pixels('vk4_battery');
  await a.page.locator('#scenario-list').selectOption('engine_start.scn');
  await a.page.locator('#run-scenario').click();
  await a.page.waitForFunction(() => document.getElementById('scenario-progress').textContent.includes('command'));
  check(await a.page.waitForFunction(() => /s simulated/.test(document.getElementById('scenario-progress').textContent))
          .then(() => true, () => false),
        'the running scenario shows its progress and simulated time');
  await a.page.locator('#stop-scenario').click();
  await a.page.waitForFunction(() => document.getElementById('scenario-progress').textContent.includes('stopped'));
  await a.page.waitForFunction(() => window.vk4.frames > 0);
  check(await a.changes('vk4_battery', battery, true), 'stopped: the live panel is back as it was (battery ON)');
  const vars = await a.page.evaluate(() => fetch('/api/panel').then(r => r.json()));
  check(vars.gauges.length === a.panel.gauges.length, 'with all its gauges');

  // A restarted server: the page finds it, clears its banner, and follows the new state.
  const port = server.port;
  server.process.kill('SIGTERM');
  await ended(server.process);
  await a.page.waitForFunction(() => document.getElementById('status').className === 'lost');
  server = await serve(port);
  // How soon it comes back is a figure of make bench; here, that it does.
  check(await a.page.waitForFunction(() => document.getElementById('status').className !== 'lost')
          .then(() => true, () => false), 'the page is back after the server');
  check(await a.page.evaluate(i => window.vk4.instance !== i, a.panel.instance), 'the page knows the new server');
  check(await a.changes('vk4_battery', before[0], true), 'and shows its panel (battery OFF)');
  await a.page.mouse.click(...await a.at('vk4_battery', 20, 24));
  check(await a.changes('vk4_battery', before[0]), 'and a click there redraws');

  // A second server on the same port is refused.
  const second = spawn(gaugehost, ['serve', '--port', String(port), '--panel', layout], { stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  second.stderr.on('data', d => { said += d; });
  const code = await ended(second);
  check(code === 1 && said.trim() === `gaugehost: port ${port} is in use`,
        `a second server on port ${port} is refused (${code}: ${said.trim()})`);
  check(notFound.length === 0, `every page found all it asked for (${notFound.join(', ') || 'no 404'})`);
} finally {
  await browser.close();
  server.process.kill('SIGTERM');
}
console.log(failures === 0 ? 'all checks passed' : `${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
