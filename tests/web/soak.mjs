// A soak of the live panel: one page in headless Chromium, 20 readers of its stream,
// needles moving every frame, for MINUTES minutes; the server's resident memory every
// 30 s. Not part of make test (it takes minutes): run it after changing the server.
//   node soak.mjs GAUGEHOST LAYOUT [MINUTES]
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { launch, serve } from './harness.mjs';

const [gaugehost, layout, minutes = '5'] = process.argv.slice(2);
const running = await serve(gaugehost, layout);
const rss = () => Number(readFileSync(`/proc/${running.process.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]) / 1024;
const ws = new URL('/api/ws', running.url);
ws.protocol = 'ws:';
const readers = spawn(process.execPath, ['--experimental-websocket', '--no-warnings', '-e', `
  for (let i = 0; i < 20; i++) new WebSocket('${ws}').onmessage = () => {};
`], { stdio: 'ignore' });
const vars = ['engine_1_rpm', 'engine_2_rpm', 'engine_1_tgt', 'engine_2_tgt', 'engine_1_fuel_flow', 'engine_2_fuel_flow'];
let i = 0;
const moving = setInterval(() => {
  i = (i + 1) % 100;
  fetch(new URL('/api/vars', running.url), { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(vars.map((v, n) => ({ var: v, value: 1000 + 10 * i + n }))) }).catch(() => {});
}, 1000 / 18);
const browser = await launch();
const samples = [];
try {
  const page = await browser.newPage({ viewport: { width: 1900, height: 1060 } });
  await page.goto(running.url);
  await page.waitForFunction(() => window.vk4 && window.vk4.frames > 0);
  for (let t = 0; t <= Number(minutes) * 60; t += 30) {
    samples.push(rss());
    console.log(`${t} s: RSS ${samples.at(-1).toFixed(1)} MB, page frames ${await page.evaluate(() => window.vk4.frames)}`);
    if (t < Number(minutes) * 60) await new Promise(r => setTimeout(r, 30000));
  }
} finally {
  clearInterval(moving);
  readers.kill();
  await browser.close();
  running.process.kill('SIGTERM');
}
const after = samples.slice(2);  // once warmed up
console.log(`RSS after the first minute: ${Math.min(...after).toFixed(1)} to ${Math.max(...after).toFixed(1)} MB`);
