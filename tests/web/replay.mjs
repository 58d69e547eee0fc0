// A flight recorded from FlightGear (scripts/flightgear-check --update-fixture) replayed
// into the live panel: the page shows what the recording says, in its order, nothing of
// FlightGear's start-up frames, and says when the recording has ended while the needles hold.
//   node replay.mjs GAUGEHOST RECORDING OUTDIR
import { mkdirSync, readFileSync } from 'node:fs';
import { ended, gaugeDigest, launch, openPanel, serve } from './harness.mjs';

const [gaugehost, recording, out] = process.argv.slice(2);
mkdirSync(out, { recursive: true });
let failures = 0;
const check = (ok, what) => { console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`); if (!ok) failures++; };
const sleep = ms => new Promise(r => setTimeout(r, ms));

// The recording's packets, as FlightGear sent them: the FlightGear protocol's values in
// order; the first is FlightGear's clock (0 in its start-up frames), the third engine 1's
// speed in RPM, the eleventh its fuel flow in US gallons an hour (6 pounds each).
const packets = readFileSync(recording, 'utf8').trim().split('\n').slice(1)
  .map(l => JSON.parse(l).data.trim().split(',').map(Number));
const flying = packets.filter(p => p[0] > 0);
const rpms = flying.map(p => p[2]);
check(packets.length > flying.length && flying.length > 300, `the recording: ${packets.length} packets, ${packets.length - flying.length} of them start-up frames`);
check(Math.max(...rpms) > 1400, `the recording holds an engine start (up to ${Math.max(...rpms).toFixed(0)} RPM)`);

const server = await serve(gaugehost, 'panel/panel.json', 0, '--panel', ['--feed', `replay:${recording}`]);
const browser = await launch();
try {
  const { page, panel } = await openPanel(browser, server.url);
  check(panel.feed && panel.feed.variables.engine_1_rpm === '/engines/engine[0]/rpm',
    'the panel says engine_1_rpm comes from the feed\'s /engines/engine[0]/rpm');
  const rpmGauge = panel.gauges.find(g => g.name === 'vk4_rpm1');
  const pixels = () => page.evaluate(gaugeDigest, [rpmGauge, panel.size[0]]);
  // Everything the page shows of engine 1, until the recording ends.
  const seen = [];
  const pictures = new Set();
  let state;
  for (const end = Date.now() + 5 * 60 * 1000; Date.now() < end; await sleep(50)) {
    const s = await page.evaluate(() => [window.vk4.vars.engine_1_rpm, window.vk4.vars.engine_1_fuel_flow, window.vk4.feed?.state]);
    state = s[2];
    if (seen.length === 0 || seen[seen.length - 1][0] !== s[0]) seen.push(s);
    if (seen.length % 20 === 0) pictures.add(await pixels());
    if (state === 'ended') break;
  }
  check(state === 'ended', 'the page says the recording has ended');
  // Each value shown is one the recording sent, in the recording's order.
  let at = 0, unknown = 0, backwards = 0;
  for (const [rpm] of seen.slice(1)) {
    const i = rpms.indexOf(rpm, at);
    if (i < 0) (rpms.includes(rpm) ? backwards++ : unknown++);
    else at = i;
  }
  check(seen.length > 30 && unknown === 0 && backwards === 0,
    `${seen.length} RPM values shown, each the recording's (${unknown} not, ${backwards} out of order)`);
  const last = flying[flying.length - 1];
  const [rpm, flow] = seen[seen.length - 1];
  check(rpm === last[2], `the RPM shown last ${rpm} is the last packet's ${last[2]}`);
  check(Math.abs(flow - last[10] * 6) < 1e-9 * Math.max(1, flow),
    `the fuel flow shown last ${flow} is the last packet's ${last[10]} gal/h x 6 lb/gal`);
  check(pictures.size > 3, `the RPM needle moved with the recording (${pictures.size} pictures seen)`);
  // Ended: the needles hold, and the status line says why they do not move.
  const held = await pixels();
  await sleep(1500);
  check(await pixels() === held, 'after the end the RPM needle holds');
  const status = await page.locator('#status').textContent();
  check(/the recording has ended: the needles hold/.test(status), `the status line: "${status}"`);
  const feedLine = await page.locator('#feed-state').textContent();
  check(/has ended; the needles hold/.test(feedLine), `the side panel: "${feedLine}"`);
  await page.screenshot({ path: `${out}/replay-ended.png` });
} finally {
  await browser.close();
  server.process.kill('SIGTERM');
  await ended(server.process);
}
console.log(failures ? `FAIL: ${failures} checks failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
