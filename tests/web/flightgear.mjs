// The panel flown by FlightGear, through the page: scripts/flightgear-check starts
// FlightGear (sending to udp 5500, its property server on 5401) and runs this.
//   node flightgear.mjs GAUGEHOST MAPPING OUTDIR
// Turns the battery on, opens the H.P. cock and starts engine 1 with the panel's own
// controls, opens the throttle by a property, turns the heading bug with its knob; checks
// that FlightGear's properties changed and that the page shows what FlightGear reports;
// prints the packets a second and the round trip from a click to the picture.
import { connect } from 'node:net';
import { mkdirSync } from 'node:fs';
import { ended, gaugeDigest, launch, openPanel, serve } from './harness.mjs';

const [gaugehost, mapping, out] = process.argv.slice(2);
mkdirSync(out, { recursive: true });
let failures = 0;
const check = (ok, what) => { console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`); if (!ok) failures++; };
const sleep = ms => new Promise(r => setTimeout(r, ms));
const median = a => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

// FlightGear's property server: "get PATH" answers "PATH = 'VALUE' (TYPE)".
const props = await new Promise((resolve, reject) => {
  const s = connect(5401, '127.0.0.1', () => resolve(s));
  s.on('error', reject);
});
let heard = '';
props.on('data', d => { heard += d; });
async function get(path) {
  heard = '';
  props.write(`get ${path}\r\n`);
  for (let i = 0; i < 100 && !heard.includes('\n'); i++) await sleep(10);
  const m = heard.match(/= '([^']*)'/);
  if (!m) throw new Error(`no answer for ${path}: ${heard}`);
  return m[1] === 'true' ? 1 : m[1] === 'false' ? 0 : Number(m[1]);
}
const set = (path, value) => props.write(`set ${path} ${value}\r\n`);
// Waits up to `ms` for `f` to hold; resolves with whether it did.
async function until(f, ms = 15000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(20)) if (await f()) return true;
  return false;
}

const server = await serve(gaugehost, 'panel/panel.json', 0, '--panel', ['--feed', 'flightgear', '--mapping', mapping]);
const browser = await launch();
try {
  const { page, panel } = await openPanel(browser, server.url);
  const gauge = name => panel.gauges.find(g => g.name === name);
  const at = async (name, x, y) => {
    const box = await page.locator('#panel').boundingBox();
    const g = gauge(name), s = box.width / panel.size[0];
    return [box.x + (g.at[0] + (x + 0.5) * g.scale) * s, box.y + (g.at[1] + (y + 0.5) * g.scale) * s];
  };
  const pixels = name => page.evaluate(gaugeDigest, [gauge(name), panel.size[0]]);
  const shown = name => page.evaluate(n => window.vk4.vars[n], name);
  const feed = () => page.evaluate(() => window.vk4.feed);
  const logged = e => page.evaluate(x => window.vk4.events.filter(v => v.event === x).length, e);

  check(await until(async () => (await feed())?.state === 'live', 60000), 'the page shows the feed live');
  const rates = [];
  for (let i = 0; i < 5; i++, await sleep(1000)) rates.push((await feed()).rate);
  console.log(`packets a second: ${rates.join(', ')} (median ${median(rates)})`);

  // The battery, five times: each click is a property change; the picture changes when
  // FlightGear reports it, not before.
  const trips = [];
  for (let i = 0; i < 5; i++) {
    const before = await pixels('vk4_battery'), was = await get('/controls/switches/master-bat');
    const t0 = Date.now();
    await page.mouse.click(...await at('vk4_battery', 20, 24));
    const changed = await until(async () => await pixels('vk4_battery') !== before);
    trips.push(Date.now() - t0);
    check(changed && await get('/controls/switches/master-bat') === 1 - was,
      `battery click ${i + 1}: FlightGear's master-bat ${was} -> ${1 - was}, the switch's picture follows`);
  }
  console.log(`click to simulator to picture: median ${median(trips)} ms, slowest ${Math.max(...trips)} ms (${trips.join(', ')})`);
  if (await get('/controls/switches/master-bat') === 0) await page.mouse.click(...await at('vk4_battery', 20, 24));
  check(await until(async () => await shown('battery_master') === 1), 'battery on, as FlightGear reports');

  // What the panel has no control for, set as the aircraft needs it (the c172p's magnetos,
  // primer and a starting throttle).
  set('/controls/switches/magnetos', 3);
  set('/controls/engines/engine/primer', 4);
  set('/controls/engines/current-engine/throttle', 0.2);
  // The H.P. cock to OPEN: the mixture rich.
  await page.mouse.click(...await at('vk4_throttle', 126, 95));
  check(await until(async () => await get('/controls/engines/current-engine/mixture') === 1),
    'the H.P. cock opened: FlightGear\'s mixture 1');
  check(await until(async () => await shown('engine_1_hp_cock') === 0.25), 'the page shows the H.P. cock OPEN');
  // START held until the engine turns.
  const rpmBefore = await pixels('vk4_rpm1');
  await page.mouse.move(...await at('vk4_engstart', 25, 60));
  await page.mouse.down();
  const cranked = await until(async () => await get('/engines/engine[0]/rpm') > 400);
  await sleep(2500);
  await page.mouse.up();
  check(cranked, 'START held: FlightGear\'s engine 1 cranks');
  check(await until(async () => await get('/engines/engine[0]/running') === 1, 20000), 'engine 1 runs');
  check(await until(async () => await get('/controls/switches/starter') === 0, 5000), 'START let go: the starter released');
  check(await pixels('vk4_rpm1') !== rpmBefore, 'the RPM needle moved');
  // (The c172p takes its mixture from the primer for 5 s after the starter: a throttle
  // opened before then starves it.)
  await sleep(6000);

  // The throttle opened by a property: the needles follow what FlightGear reports.
  set('/controls/engines/current-engine/throttle', 0.7);
  check(await until(async () => await get('/engines/engine[0]/rpm') > 1400, 20000), 'throttle open: FlightGear\'s RPM above 1400');
  await sleep(3000);
  const close = async (variable, property, scale, tolerance) => {
    const [a, b] = [await shown(variable), await get(property)];
    return { ok: Math.abs(a - b * scale) <= tolerance, a, b };
  };
  for (const [v, p, k, tol] of [['engine_1_rpm', '/engines/engine[0]/rpm', 1, 25],
                                 ['engine_1_fuel_flow', '/engines/engine[0]/fuel-flow-gph', 6, 3]]) {
    const c = await close(v, p, k, tol);
    check(c.ok, `${v} on the page ${c.a.toFixed(1)} is FlightGear's ${p} ${c.b.toFixed(2)} x ${k}`);
  }

  // The heading bug: five steps of its knob, each from what FlightGear last reported.
  const h0 = await get('/autopilot/settings/heading-bug-deg');
  const n0 = await logged('0x10157');
  await page.mouse.move(...await at('vk4_knob_heading', 40, 26));
  await page.mouse.down();
  await until(async () => await logged('0x10157') - n0 >= 5);
  await page.mouse.up();
  await sleep(1500);
  const steps = await logged('0x10157') - n0;
  const h1 = await get('/autopilot/settings/heading-bug-deg');
  check(h1 === (h0 + steps) % 360, `heading bug ${h0} + ${steps} steps = ${h1} in FlightGear`);
  check(await until(async () => await shown('heading_bug') === h1), 'the page shows FlightGear\'s heading bug');

  await page.screenshot({ path: `${out}/flightgear.png` });
  console.log(`the page: ${out}/flightgear.png`);
} finally {
  await browser.close();
  props.end();
  server.process.kill('SIGTERM');
  await ended(server.process);
}
console.log(failures ? `FAIL: ${failures} checks failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
