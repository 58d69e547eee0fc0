// make bench: an outside feed at 60 packets a second, as a simulator sends it, with the
// page open: the server's CPU beside the same server with no packets, and how soon a
// packet's value is on the page's canvas (from the datagram sent to the start of the
// animation frame that draws it: the page draws new states in the next frame), against
// their budgets.
//   node feed-bench.mjs GAUGEHOST LAYOUT
import dgram from 'node:dgram';
import { ended, launch, load, serve } from './harness.mjs';

const [gaugehost, layout] = process.argv.slice(2);
const sleep = ms => new Promise(r => setTimeout(r, ms));
const median = a => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

// A free UDP port for the feed.
const probe = dgram.createSocket('udp4');
await new Promise(r => probe.bind(0, '127.0.0.1', r));
const port = probe.address().port;
probe.close();
const running = await serve(gaugehost, layout, 0, '--panel', ['--feed', `udp:${port}`]);
const sender = dgram.createSocket('udp4');
const send = text => new Promise(r => sender.send(text, port, '127.0.0.1', r));

// What a simulator sends: both engines' instruments, every value changing every packet.
let n = 0;
const packet = () => {
  const k = Math.sin(n++ / 30);
  return [`engine_1_rpm=${1650 + 300 * k}`, `engine_2_rpm=${1660 - 300 * k}`,
          `engine_1_tgt=${1900 + 100 * k}`, `engine_2_tgt=${1910 - 100 * k}`,
          `engine_1_psi=${0.8 + 0.1 * k}`, `engine_2_psi=${0.81 - 0.1 * k}`,
          `engine_1_oil_pressure=${40000 + 3000 * k}`, `engine_2_oil_pressure=${40100 - 3000 * k}`,
          `engine_1_oil_temperature=${600 + 10 * k}`, `engine_2_oil_temperature=${601 - 10 * k}`,
          `engine_1_fuel_flow=${900 + 100 * k}`, `engine_2_fuel_flow=${905 - 100 * k}`].join('\n');
};

const browser = await launch();
let results = [];
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await page.goto(running.url);
  await page.waitForFunction(() => window.vk4 && window.vk4.frames > 0);
  // Quiet and fed in turns, so that a slow drift of the machine's own load falls on both.
  let quiet = 0, fed = 0, rate = 0;
  const turns = 3;
  for (let turn = 0; turn < turns; turn++) {
    await sleep(1000);
    quiet += await load(running.process.pid, 6) / turns;
    const timer = setInterval(() => send(packet()), 1000 / 60);
    await sleep(1000);
    fed += await load(running.process.pid, 6) / turns;
    rate = await page.evaluate(() => window.vk4.feed.rate);
    clearInterval(timer);
  }
  console.log(`server CPU, page open, no packets: ${quiet.toFixed(2)}% of a core; 60 packets a second (${rate} counted in the last second): ${fed.toFixed(2)}%; the feed adds ${(fed - quiet).toFixed(2)}% (${turns} turns of 6 s each)`);
  results.push(['the feed at 60 packets a second adds', fed - quiet, 2, '% of a core']);

  // From a datagram to the canvas: 30 values, one at a time, each new.
  const trips = [];
  await sleep(1500);
  for (let i = 0; i < 30; i++) {
    const value = 1234 + i;
    const drawn = page.evaluate(v => new Promise(resolve => {
      const look = () => {
        if (window.vk4.vars.engine_1_rpm === v) return resolve(Date.now());
        requestAnimationFrame(look);
      };
      look();
    }), value);
    await sleep(50);
    const t0 = Date.now();
    await send(`engine_1_rpm=${value}`);
    trips.push((await drawn) - t0);
    await sleep(100);
  }
  const frame = 1000 / 60;
  console.log(`a packet to the canvas: median ${median(trips)} ms, slowest ${Math.max(...trips)} ms (a display frame: ${frame.toFixed(1)} ms)`);
  results.push(['a packet to the canvas, median', median(trips), frame, 'ms (a display frame)']);
} finally {
  await browser.close();
  sender.close();
  running.process.kill('SIGTERM');
  await ended(running.process);
}
for (const [what, v, budget, unit] of results)
  console.log(`budget: ${what}: ${v.toFixed(2)}, at most ${budget.toFixed(1)} ${unit}: ${v <= budget ? 'within' : 'OVER'}`);
