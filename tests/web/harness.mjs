// What the browser tests and the bench share: a gaugehost serve to talk to, headless
// Chromium, and a digest of a gauge's pixels on the page's canvas.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

// Starts `gaugehost serve` on a layout (to edit, with how = '--edit'; more options in
// `extra`); resolves with its URL, port, process and what it said on standard error.
export function serve(gaugehost, layout, port = 0, how = '--panel', extra = []) {
  const p = spawn(gaugehost, ['serve', '--port', String(port), how, layout, ...extra],
                  { stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  p.stderr.on('data', d => { err += d; });
  return new Promise((resolve, reject) => {
    let out = '';
    p.stdout.on('data', d => {
      out += d;
      const m = out.match(/http:\/\/[0-9.]+:([0-9]+)\//);
      if (m) resolve({ url: m[0], port: Number(m[1]), process: p, stderr: () => err });
    });
    p.on('exit', code => reject(new Error(`gaugehost serve ended (${code}): ${err}`)));
    setTimeout(() => reject(new Error('gaugehost serve said nothing in 20 s')), 20000);
  });
}

// A page of the panel at `url` in its own context, once it has drawn, with the panel's
// description.
export async function openPanel(browser, url, viewport = { width: 1900, height: 1060 }) {
  const page = await (await browser.newContext({ viewport })).newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  await page.waitForFunction(() => window.vk4 && window.vk4.frames > 0);
  const panel = await page.evaluate(() => fetch('/api/panel').then(r => r.json()));
  return { page, panel };
}

// Resolves with a process's exit status once it has ended.
export const ended = p => new Promise(r => (p.exitCode !== null ? r(p.exitCode) : p.on('exit', r)));

// Debian's Chromium, headless. --disable-dev-shm-usage: shared memory goes to /tmp, since
// a container's /dev/shm is often small (64 MB in many).
export function launch(extra = []) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--disable-dev-shm-usage', ...extra],
  });
}

// Runs in the page: a digest of gauge `g`'s pixels on the canvas of a panel `w` pixels
// wide, at whatever size the canvas has. page.evaluate(gaugeDigest, [g, w]).
export function gaugeDigest([g, w]) {
  const c = document.getElementById('panel');
  const k = c.width / w;
  const d = c.getContext('2d').getImageData(Math.floor(g.at[0] * k), Math.floor(g.at[1] * k),
    Math.ceil(g.size[0] * g.scale * k), Math.ceil(g.size[1] * g.scale * k)).data;
  let h = 0;
  for (let i = 0; i < d.length; i++) h = (h * 31 + d[i]) | 0;
  return h;
}

// A process's CPU time in seconds: every thread's time on a CPU, in nanoseconds, from the
// scheduler (finer than the 10 ms ticks of /proc/PID/stat).
export const cpu = pid => {
  let ns = 0;
  for (const t of readdirSync(`/proc/${pid}/task`)) {
    try { ns += Number(readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]); }
    catch (e) { /* a thread that ended */ }
  }
  return ns / 1e9;
};
// Percent of a core the process used over the next `seconds`.
export async function load(pid, seconds) {
  const a = cpu(pid), t = Date.now();
  await new Promise(r => setTimeout(r, seconds * 1000));
  return 100 * (cpu(pid) - a) / ((Date.now() - t) / 1000);
}
