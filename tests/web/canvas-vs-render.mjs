// The page draws what the renderer draws: every gauge of a states file, in each state
// that sets variables, on the live page's canvas against `gaugehost render` of the same
// state.
//   node canvas-vs-render.mjs GAUGEHOST STATES.json OUTDIR   (VK4_SHOW_ALL=1 lists every state)
// A pixel differs when a channel differs by more than `near` (anti-aliasing). Outside
// the strings' boxes a gauge matches when at most `allowedPixels` differ; in each box,
// where the browser sets type its own way, when at most `textShare` of its pixels differ
// with the text moved by at most a pixel either way. Controls show the measure catches
// what matters: a needle 2 degrees off, a wrong frame, a wrong digit and a text 2 pixels
// from its place each fail it.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { launch, serve } from './harness.mjs';

const [gaugehost, statesFile, outDir] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });
const near = 48;          // a channel within this is anti-aliasing
const nearText = 96;      // in type, where the browser's gamma differs
const allowedPixels = 4;  // outside the strings' boxes
const textShare = 0.02;   // of a string box's pixels, with the text at its best match a pixel away
let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
};

// Every gauge once, at scale 1, in a grid.
const states = JSON.parse(readFileSync(statesFile, 'utf8')).gauges;
const gauges = [];
let x = 10, y = 10, row = 0;
for (const g of states) {
  const info = execFileSync(gaugehost, ['info', g.module]).toString();
  const [, w, h] = info.match(/gauge size: (\d+) x (\d+)/).map(Number);
  if (x + w > 1600) { x = 10; y += row + 10; row = 0; }
  gauges.push({ module: g.module, at: [x, y], w, h });
  x += w + 10;
  row = Math.max(row, h);
}
const colour = '#2a2f35';
const layout = `${outDir}/all-gauges.json`;
writeFileSync(layout, JSON.stringify({
  panel: { size: [1620, y + row + 10], colour },
  gauges: gauges.map(g => ({ module: g.module, at: g.at })),
}));

const server = await serve(gaugehost, layout);
const url = server.url;
const browser = await launch(['--force-device-scale-factor=1']);

try {
  const page = await browser.newPage({ viewport: { width: 1700, height: 1000 }, deviceScaleFactor: 1 });
  page.setDefaultTimeout(15000);
  await page.goto(`${url}?zoom=1&view=panel`);
  await page.waitForFunction(() => window.vk4 && window.vk4.frames > 0);
  // The model holds: the variables stay as set.
  const post = (path, body) => page.evaluate(([p, b]) => fetch(p, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(b) }).then(r => r.json()), [path, body]);
  await post('/api/model', { running: false });
  const described = await page.evaluate(() => fetch('/api/panel').then(r => r.json()));
  for (const g of gauges) {
    const d = described.gauges.find(x => x.module === g.module);
    g.strings = d.elements.filter(e => e.kind === 'string').map(e => [e.at[0], e.at[1], e.box[0], e.box[1]]);
  }

  // The variables as the live panel started, to set each back after a state.
  const atRest = await page.evaluate(() => new Promise(resolve => {
    const s = new EventSource('/api/stream');
    s.onmessage = ev => { const m = JSON.parse(ev.data); if (m.snapshot) { s.close(); resolve(m.vars); } };
  }));
  // Sets the variables, waits for the page to draw what followed, and compares the
  // gauge's pixels with the renderer's picture of `sets` (the same, unless a control).
  let n = 0;
  async function compare(g, sets, renderSets = sets, moved = [0, 0]) {
    const undo = [];
    let seq = 0;
    for (const a of sets) {
      const [v, value] = a.split('=');
      const r = await post('/api/vars', { var: v, value });
      seq = Math.max(seq, r.seq ?? 0);
      undo.push(v);
    }
    await page.waitForFunction(s => window.vk4.drawnSeq >= s, seq);
    const file = `${outDir}/r${n++}.png`;
    execFileSync(gaugehost, ['render', '--panel', layout, ...renderSets.flatMap(s => ['--set', s]), '-o', file]);
    const png = readFileSync(file).toString('base64');
    const result = await page.evaluate(async ([g, png, near, nearText, shift, moved]) => {
      const bytes = Uint8Array.from(atob(png), c => c.charCodeAt(0));
      const img = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const off = new OffscreenCanvas(g.w, g.h);
      const o = off.getContext('2d');
      o.drawImage(img, -g.at[0], -g.at[1]);
      const want = o.getImageData(0, 0, g.w, g.h).data;
      const got = document.getElementById('panel').getContext('2d').getImageData(g.at[0], g.at[1], g.w, g.h).data;
      const far = (i, j, limit = near) => Math.max(Math.abs(want[i] - got[j]), Math.abs(want[i + 1] - got[j + 1]),
                                                   Math.abs(want[i + 2] - got[j + 2])) > limit;
      // The strings' boxes: type is set a little differently by the browser (it puts a
      // baseline on a whole pixel), so a text may sit up to a pixel away.
      const boxes = g.strings;
      const inBox = (x, y) => boxes.some(([bx, by, bw, bh]) => x >= bx && y >= by && x < bx + bw && y < by + bh);
      let differ = 0;
      for (let y = 0; y < g.h; y++)
        for (let x = 0; x < g.w; x++)
          if (!inBox(x, y) && far((y * g.w + x) * 4, (y * g.w + x) * 4)) differ++;
      let text = 0;
      for (const [bx, by, bw, bh] of boxes) {
        let best = Infinity;
        for (let dy = moved[1] - shift; dy <= moved[1] + shift; dy++)
          for (let dx = moved[0] - shift; dx <= moved[0] + shift; dx++) {
            let c = 0;
            for (let y = Math.max(0, by); y < Math.min(g.h, by + bh); y++)
              for (let x = Math.max(0, bx); x < Math.min(g.w, bx + bw); x++) {
                const x2 = Math.min(g.w - 1, Math.max(0, x + dx)), y2 = Math.min(g.h - 1, Math.max(0, y + dy));
                if (far((y * g.w + x) * 4, (y2 * g.w + x2) * 4, nearText)) c++;
              }
            best = Math.min(best, c);
          }
        text += best;
      }
      return { differ, text };
    }, [g, png, near, nearText, 1, moved]);
    // Back to rest: each variable as the live panel started.
    for (const v of undo) await post('/api/vars', { var: v, value: atRest[v] });
    const letters = g.strings.reduce((n, b) => n + b[2] * b[3], 0);
    const allowedText = Math.round(letters * textShare);
    return { ...result, allowedText, ok: result.differ <= allowedPixels && result.text <= allowedText };
  }


  let compared = 0, worstShare = 0;
  for (const entry of states) {
    const g = gauges.find(x => x.module === entry.module);
    for (const s of entry.states) {
      if (s.click) continue;  // render cannot click
      const r = await compare(g, s.set ?? []);
      compared++;
      worstShare = Math.max(worstShare, r.differ);
      if (process.env.VK4_SHOW_ALL) console.log(`${g.module} ${s.state}: ${r.differ} ${r.text}/${r.allowedText}`);
      if (!r.ok) check(false, `${g.module} ${s.state}: ${r.differ} pixels differ outside the strings ` +
                       `(at most ${allowedPixels}), ${r.text} in them (at most ${r.allowedText})`);
    }
  }
  check(failures === 0, `${compared} states of ${states.length} gauges drawn by the page as the renderer draws them ` +
        `(the most pixels that differ outside strings: ${worstShare})`);

  // The controls: each must be caught.
  const gauge = m => gauges.find(x => x.module === m);
  // RPM: 0 to 2000 over about 297 degrees, so 13.5 RPM is 2 degrees.
  const controls = [
    ['a needle 2 degrees off', gauge('vk4_rpm1'), ['engine_1_rpm=1100'], ['engine_1_rpm=1113.5']],
    ['a wrong frame', gauge('vk4_battery'), ['battery_master=1'], ['battery_master=0']],
    ['a wrong digit', gauge('vk4_fuel'), ['fuel_quantity=14.5'], ['fuel_quantity=17.5']],
    ['a text 2 pixels to the right', gauge('vk4_fuel'), ['fuel_quantity=14.5'], ['fuel_quantity=14.5'], [3, 0]],
    ['a text 2 pixels lower', gauge('vk4_nav1_course'), ['nav_1_course=92'], ['nav_1_course=92'], [0, 3]],
  ];
  for (const [what, g, sets, wrong, moved] of controls) {
    const r = await compare(g, sets, wrong, moved);
    check(!r.ok, `${what} is caught: ${r.differ} pixels differ outside strings, ${r.text} in them`);
  }
} finally {
  await browser.close();
  server.process.kill('SIGTERM');
}
console.log(failures === 0 ? 'all checks passed' : `${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
