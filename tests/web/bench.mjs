// make bench: the live page's click-to-picture time and the server's CPU, in the cases
// users meet, against their budgets.
//   node bench.mjs GAUGEHOST LAYOUT [--no-budget]
// (--no-budget: the figures alone, for a server with no budget: gaugehost.exe under Wine,
// where the CPU counted is the program's own threads, not Wine's server process.)
// Click to picture: from the press dispatched in the page to the first animation frame
// whose canvas shows the battery switch's new pixels (checked once the frame's callbacks
// have drawn), and to the socket message that brings its new state, 20 presses, on a still
// panel (also while another client loops GET /api/panel) and while needles move every frame (twelve
// engine variables set at the host's rate by another client), with 1 and with 50
// clients (the page and 49 light clients, in a process of their own, reading the same
// stream). Server CPU: its
// threads' time on a CPU over 5 s, idle, needles moving, and 50 clients with needles moving.
// And how soon the page finds a restarted server again.
import { spawn } from 'node:child_process';
import http from 'node:http';
import { ended, gaugeDigest, launch, load as loadOf, serve } from './harness.mjs';

const [gaugehost, layout, budgets = ''] = process.argv.slice(2);
const running = await serve(gaugehost, layout);
const server = running.process;
const url = running.url;
const agent = new http.Agent({ keepAlive: true, maxSockets: 4 });
const post = (path, body) => new Promise((resolve, reject) => {
  const data = JSON.stringify(body);
  const req = http.request(new URL(path, url), { method: 'POST', agent,
    headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } }, res => {
    res.resume();
    res.on('end', resolve);
  });
  req.on('error', reject);
  req.end(data);
});

const load = seconds => loadOf(server.pid, seconds);

// Needles moving: both engines' instruments, every frame of the host (18 a second).
let moving = null;
function move(on) {
  if (!on) { clearInterval(moving); moving = null; return; }
  let i = 0;
  const vars = ['engine_1_rpm', 'engine_2_rpm', 'engine_1_tgt', 'engine_2_tgt', 'engine_1_psi', 'engine_2_psi',
                'engine_1_oil_pressure', 'engine_2_oil_pressure', 'engine_1_oil_temperature',
                'engine_2_oil_temperature', 'engine_1_fuel_flow', 'engine_2_fuel_flow'];
  const base = [1650, 1660, 1900, 1910, 0.8, 0.81, 40000, 40100, 600, 601, 900, 905];
  const step = [1, 1, 2, 2, 0.001, 0.001, 50, 50, 0.5, 0.5, 3, 3];
  moving = setInterval(() => {
    i = (i + 1) % 100;
    post('/api/vars', vars.map((v, n) => ({ var: v, value: base[n] + step[n] * i }))).catch(() => {});
  }, 1000 / 18);
}

// Light clients: a process of their own (so that this driver's event loop stays free),
// each following the page's stream (its WebSocket) and throwing the messages away.
let readers = null;
function read(n) {
  const ws = new URL('/api/ws', url);
  ws.protocol = 'ws:';
  readers = spawn(process.execPath, ['--experimental-websocket', '--no-warnings', '-e', `
    for (let i = 0; i < ${n}; i++) new WebSocket('${ws}').onmessage = () => {};
  `], { stdio: 'ignore' });
}

// Another client asking for the panel's description over and over, as fast as it is
// answered (a process of its own).
let asker = null;
function ask(on) {
  if (!on) { asker?.kill(); asker = null; return; }
  asker = spawn(process.execPath, ['-e', `
    (async () => { for (;;) { try { await (await fetch('${new URL('/api/panel', url)}')).arrayBuffer(); } catch (e) {} } })();
  `], { stdio: 'ignore' });
}

// The panel's description: the median and slowest of 50 requests after the first.
async function describeTimes() {
  const get = () => new Promise((resolve, reject) => {
    const t = performance.now();
    http.get(new URL('/api/panel', url), { agent }, res => {
      res.resume();
      res.on('end', () => resolve(performance.now() - t));
    }).on('error', reject);
  });
  await get();
  const times = [];
  for (let i = 0; i < 50; i++) times.push(await get());
  times.sort((a, b) => a - b);
  return [(times[24] + times[25]) / 2, times[49]];
}

const browser = await launch();
const results = [];
let restarted = null;
try {
  const page = await browser.newPage({ viewport: { width: 1900, height: 1060 } });
  // Where the time goes: when the page's socket delivers the first message that holds
  // the pressed gauge's new state (the server and the network), before the frame shows it.
  await page.addInitScript(() => {
    const Socket = window.WebSocket;
    window.WebSocket = function (...args) {
      const ws = new Socket(...args);
      ws.addEventListener('message', ev => {
        const b = window.bench;
        if (!b || b.press === null || b.arrived !== null) return;
        for (const line of ev.data.split('\n'))
          if ((JSON.parse(line).gauges || []).some(x => x[0] === b.gauge)) b.arrived = performance.now() - b.press;
      });
      return ws;
    };
  });
  await page.goto(url);
  await page.waitForFunction(() => window.vk4 && window.vk4.frames > 0);
  const panel = await page.evaluate(() => fetch('/api/panel').then(r => r.json()));
  const g = panel.gauges.find(x => x.name === 'vk4_battery');
  await page.evaluate(`window.gaugeDigest = ${gaugeDigest}`);
  // The harness: the press time, and after each animation frame callback of the page,
  // whether the canvas now shows the gauge's new pixels (what it holds then is what that
  // frame presents).
  await page.evaluate(([g, w]) => {
    const c = document.getElementById('panel');
    const digest = () => window.gaugeDigest([g, w]);
    window.bench = { press: null, before: null, result: null, arrived: null, gauge: g.index };
    c.addEventListener('pointerdown', () => { window.bench.before = digest(); window.bench.press = performance.now(); }, true);
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = cb => raf(ts => {
      cb(ts);
      const now = performance.now();  // before the digest, which takes time of its own
      const b = window.bench;
      if (b.press !== null && b.result === null && digest() !== b.before) b.result = now - b.press;
    });
  }, [{ ...g, index: panel.gauges.indexOf(g) }, panel.size[0]]);
  const box = await page.locator('#panel').boundingBox();
  const s = box.width / panel.size[0];
  const point = [box.x + (g.at[0] + 20.5 * g.scale) * s, box.y + (g.at[1] + 24.5 * g.scale) * s];

  const medianAndSlowest = list => {
    const v = [...list].sort((a, b) => a - b);
    return [(v[(v.length - 1) >> 1] + v[v.length >> 1]) / 2, v[v.length - 1]];
  };
  async function clicks(what) {
    const times = [], arrivals = [];
    for (let i = 0; i < 20; i++) {
      await page.evaluate(() => { window.bench.press = null; window.bench.result = null; window.bench.arrived = null; });
      await page.mouse.move(...point);
      await page.mouse.down();
      await page.waitForFunction(() => window.bench.result !== null, null, { timeout: 10000 });
      const [result, arrived] = await page.evaluate(() => [window.bench.result, window.bench.arrived]);
      times.push(result);
      arrivals.push(arrived ?? result);
      await page.mouse.up();
      await page.waitForTimeout(60);
    }
    const [median, slowest] = medianAndSlowest(times);
    const [arrivedMedian, arrivedSlowest] = medianAndSlowest(arrivals);
    console.log(`click to picture, ${what}: median ${median.toFixed(1)} ms, slowest ${slowest.toFixed(1)} ms` +
                ` (the new state reaches the page: median ${arrivedMedian.toFixed(1)} ms,` +
                ` slowest ${arrivedSlowest.toFixed(1)} ms)`);
    results.push(['click', what, median, slowest]);
  }
  async function serverCpu(what) {
    const p = await load(5);
    console.log(`server CPU, ${what}: ${p.toFixed(1)}% of a core`);
    results.push(['cpu', what, p]);
  }

  // The page's request connections close after 2 s idle; then it only holds its stream.
  await page.waitForTimeout(3000);
  await serverCpu('one page, idle');
  await clicks('still panel, 1 client');
  const [describeMedian, describeSlowest] = await describeTimes();
  console.log(`GET /api/panel after the first: median ${describeMedian.toFixed(1)} ms, slowest ${describeSlowest.toFixed(1)} ms`);
  results.push(['describe', 'GET /api/panel', describeMedian]);
  ask(true);
  await page.waitForTimeout(500);
  await clicks('still panel, 1 client, another looping GET /api/panel');
  ask(false);
  move(true);
  await page.waitForTimeout(500);
  await serverCpu('one page, needles moving');
  await clicks('needles moving, 1 client');
  read(49);
  await page.waitForTimeout(1000);
  await serverCpu('50 clients, needles moving');
  await clicks('needles moving, 50 clients');
  move(false);
  await page.waitForTimeout(500);
  await clicks('still panel, 50 clients');

  // A restarted server: from the new one saying it serves to the page's banner clearing.
  if (readers) readers.kill();
  readers = null;
  server.kill('SIGTERM');
  await ended(server);
  await page.waitForFunction(() => document.getElementById('status').className === 'lost');
  restarted = await serve(gaugehost, layout, Number(new URL(url).port));
  const back = Date.now();
  await page.waitForFunction(() => document.getElementById('status').className !== 'lost', null, { timeout: 30000 });
  const took = Date.now() - back;
  console.log(`the page back after a server restart: ${took} ms`);
  results.push(['back', 'after a server restart', took]);
} finally {
  move(false);
  ask(false);
  if (readers) readers.kill();
  await browser.close();
  server.kill('SIGTERM');
  if (restarted) restarted.process.kill('SIGTERM');
  agent.destroy();
}
let over = 0;
for (const r of budgets === '--no-budget' ? [] : results) {
  if (r[0] === 'back') {
    const ok = r[2] <= 2000;
    over += !ok;
    console.log(`budget: the page back ${r[1]}: at most 2000 ms: ${ok ? 'within' : 'OVER'}`);
  } else if (r[0] === 'describe') {
    const ok = r[2] <= 5;
    over += !ok;
    console.log(`budget: ${r[1]} after the first: median at most 5 ms: ${ok ? 'within' : 'OVER'}`);
  } else if (r[0] === 'click') {
    const ok = r[2] <= 10 && r[3] <= 25;
    over += !ok;
    console.log(`budget: click to picture, ${r[1]}: median at most 10 ms, slowest at most 25 ms: ${ok ? 'within' : 'OVER'}`);
  } else {
    const budget = r[1].includes('idle') ? 1 : r[1].includes('50') ? 100 : 10;
    const ok = r[2] <= budget;
    over += !ok;
    console.log(`budget: server CPU, ${r[1]}: at most ${budget}% of a core: ${ok ? 'within' : 'OVER'}`);
  }
}
process.exit(0);
