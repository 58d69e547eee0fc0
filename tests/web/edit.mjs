// The layout editor end to end: gaugehost serve --edit in headless Chromium, driven as a
// designer drives it.
//   node edit.mjs GAUGEHOST OUTDIR
// A gauge dragged (snapped to the grid, nudged with the arrow keys) and saved is there
// after a reload, and the file changed only on its line; a gauge scaled by its handle
// takes clicks at the new scale; an overlap, a covered mouse area and a START without its
// selector are warned of; undoing everything and saving gives the file's bytes back; a
// change made on disk is not overwritten; a panel built from nothing in the browser
// renders as the page shows it.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { launch, serve } from './harness.mjs';

const [gaugehost, outDir] = process.argv.slice(2);
rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });
let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
};

const original = `{
  "comment": "an edit test",
  "panel": {"size": [520, 300], "colour": "#2a2f35"},
  "gauges": [
    {"module": "vk4_battery", "at": [10, 10], "comment": "the switch"},
    {"module": "vk4_rpm1", "at": [100, 10]},
    {"module": "vk4_engselect", "at": [300, 10]},
    {"module": "vk4_engstart", "at": [400, 10]}
  ]
}
`;
const file = `${outDir}/panel.json`;
writeFileSync(file, original);

const serveEdit = layout => serve(gaugehost, layout, 0, '--edit');

const browser = await launch(['--force-device-scale-factor=1']);
// Waits for `fn` on the page, naming what it waited for if it times out.
// (With what the editor's status line said then.)
const waitFor = (page, what, fn, arg) => page.waitForFunction(fn, arg).catch(async err => {
  const said = await page.locator('#edit-status').textContent().catch(() => '?');
  throw new Error(`waiting for ${what}: ${err.message.split('\n')[0]} (the status line: "${said}")`);
});
const servers = [];

// A page in edit mode at zoom 1: a panel pixel is a CSS pixel.
async function editPage(url) {
  const page = await browser.newPage({ viewport: { width: 1700, height: 1000 }, deviceScaleFactor: 1 });
  page.setDefaultTimeout(15000);
  page.on('dialog', d => d.accept());
  page.on('pageerror', e => check(false, `no error on the page: ${e.message}`));
  await page.goto(`${url}?edit=1&zoom=1`);
  await waitFor(page, 'the page in edit mode', () => window.vk4edit && window.vk4edit.active && window.vk4.frames > 0);
  const box = await page.locator('#panel').boundingBox();
  const at = (x, y) => [box.x + x + 0.5, box.y + y + 0.5];
  const host = () => page.evaluate(() => fetch('/api/panel').then(r => r.json()));
  const gauge = async name => (await host()).gauges.find(g => g.name === name);
  // Waits until the host's panel has the gauge where `ok` says (15 s at most).
  const until = async (name, ok) => {
    for (const deadline = Date.now() + 15000; Date.now() < deadline;) {
      const g = await gauge(name);
      if (g && ok(g)) return g;
      await page.waitForTimeout(30);
    }
    return gauge(name);
  };
  const drag = async ([x0, y0], [x1, y1]) => {
    await page.mouse.move(...at(x0, y0));
    await page.mouse.down();
    await page.mouse.move(...at(x1, y1), { steps: 6 });
    await page.mouse.up();
  };
  const settled = () => page.evaluate(() => window.vk4edit.sending);
  const warnings = () => page.$$eval('#edit-warnings li', l => l.map(li => [li.dataset.kind, li.textContent]));
  const status = () => page.locator('#edit-status').textContent();
  return { page, at, host, gauge, until, drag, settled, warnings, status };
}

try {
  const server = await serveEdit(file);
  servers.push(server.process);
  let e = await editPage(server.url);
  const { page } = e;

  // ---- drag, snap, nudge, save, reload
  await page.selectOption('#edit-grid', '0');
  await page.uncheck('#edit-snap');
  await e.drag([340, 30], [353, 57]);
  let g = await e.until('vk4_engselect', g => g.at[0] !== 300);
  check(g.at[0] === 313 && g.at[1] === 37, `dragged by (13, 27) with no grid: at ${g.at}`);
  await page.selectOption('#edit-grid', '10');
  await e.drag([350, 40], [357, 44]);
  g = await e.until('vk4_engselect', g => g.at[0] !== 313);
  check(g.at[0] === 320 && g.at[1] === 40, `snapped to the 10-pixel grid: at ${g.at}`);
  // With edges: its bottom (40 + 52) is 2 pixels from START's (10 + 80) and takes it.
  await page.check('#edit-snap');
  await e.drag([350, 40], [350, 41]);
  g = await e.until('vk4_engselect', g => g.at[1] !== 40);
  check(g.at[0] === 320 && g.at[1] === 38, `snapped to START's bottom edge: at ${g.at}`);
  for (const k of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'Shift+ArrowDown']) await page.keyboard.press(k);
  g = await e.until('vk4_engselect', g => g.at[1] !== 38);
  check(g.at[0] === 323 && g.at[1] === 48, `arrows move by 1, shift+arrow by 10: at ${g.at}`);
  await page.click('#edit-save');
  await waitFor(page, 'the first save', () => /^saved/.test(document.getElementById('edit-status').textContent));
  const afterDrag = original.replace('"at": [300, 10]', '"at": [323, 48]');
  check(readFileSync(file, 'utf8') === afterDrag, 'the saved file differs only in the moved gauge\'s place');
  await page.reload();
  await waitFor(page, 'the reloaded page in edit mode', () => window.vk4edit && window.vk4edit.active && window.vk4.frames > 0);
  const shown = await page.evaluate(() => window.vk4.panel().gauges.find(g => g.name === 'vk4_engselect').at);
  check(shown[0] === 323 && shown[1] === 48, `after a reload the page shows it there: ${shown}`);

  // ---- scale by the handle; the mouse maps at the new scale
  await page.mouse.click(...e.at(30, 30));
  await e.drag([50, 60], [90, 110]);
  g = await e.until('vk4_battery', g => g.scale !== 1);
  check(g.scale === 2 && g.at[0] === 10 && g.at[1] === 10, `the handle scaled the switch to ${g.scale} at ${g.at}`);
  await page.click('#edit-toggle');
  const presses = () => page.evaluate(() => window.vk4.events.filter(v => v.event === '0x102C1').length);
  // Its area is 39 gauge pixels wide: panel x 87 is its pixel 38, panel x 88 its pixel 39.
  // A click just beyond it, then one on it: the events come in order, so once the second
  // click's event is in, the first one's would be too.
  const before = await presses();
  await page.mouse.click(...e.at(88, 60));
  await page.mouse.click(...e.at(87, 60));
  await waitFor(page, 'the click on the switch', n => window.vk4.events.filter(v => v.event === '0x102C1').length > n,
                before).catch(() => {});
  const sent = (await presses()) - before;
  check(sent >= 1, 'a click on the scaled switch\'s last column of its area reaches it');
  check(sent <= 1, `a click just beyond its area at the new scale does not (the two clicks sent ${sent})`);
  await page.click('#edit-toggle');
  await waitFor(page, 'edit mode again', () => window.vk4edit.active);

  // ---- warnings: an overlap, then a START without its selector
  await e.drag([340, 60], [190, 60]);
  await waitFor(page, 'the overlap warning', () => [...document.querySelectorAll('#edit-warnings li')]
    .some(l => l.dataset.kind === 'overlap' && l.textContent.includes('vk4_rpm1')));
  let w = await e.warnings();
  check(w.some(([k, t]) => k === 'overlap' && t.includes('vk4_rpm1') && t.includes('vk4_engselect')),
        `an overlap is warned of, naming both gauges: ${JSON.stringify(w)}`);
  // Put under the dial, the selector's mouse area is covered: a click there reaches the dial.
  await page.click('#edit-back');
  await waitFor(page, 'the covered warning', () => [...document.querySelectorAll('#edit-warnings li')]
    .some(l => l.dataset.kind === 'covered'));
  w = await e.warnings();
  check(w.some(([k, t]) => k === 'covered' && t.includes('of vk4_engselect') && t.includes('reaches vk4_rpm1')),
        `sent to the back, its covered mouse area is warned of: ${JSON.stringify(w)}`);
  await page.keyboard.press('Delete');
  await waitFor(page, 'the unbound warning', () => [...document.querySelectorAll('#edit-warnings li')].some(l => l.dataset.kind === 'unbound'));
  w = await e.warnings();
  check(w.some(([k, t]) => k === 'unbound' && t.includes('vk4_engstart') && t.includes('"engselect"') &&
                 t.includes('vk4_engselect publishes it')),
        `START without its selector is warned of: ${JSON.stringify(w)}`);
  check(!w.some(([k]) => k === 'overlap' || k === 'covered'), 'the overlap went with the selector');

  // ---- undo everything, save: the file as it was loaded
  for (let i = 0; i < 20 && !(await page.locator('#edit-undo').isDisabled()); i++) {
    await page.keyboard.press('Control+z');
    await e.settled();
  }
  g = await e.until('vk4_engselect', g => g.at[0] === 323);
  const battery = await e.gauge('vk4_battery');
  check(g && g.at[0] === 323 && g.at[1] === 48 && battery.scale === 1,
        `undone to the page's start: the selector is back (${g && g.at}), the switch at scale 1 (${battery.scale})`);
  // The page's session started after the first save; undo all edits made since and redo
  // none: the file keeps those bytes.
  await page.click('#edit-save');
  await waitFor(page, 'the save after undo', () => /^saved|already says/.test(document.getElementById('edit-status').textContent));
  check(readFileSync(file, 'utf8') === afterDrag, 'after undoing every edit, a save leaves the file\'s bytes as they were');
  await page.keyboard.press('Control+Shift+z');
  g = await e.until('vk4_battery', g => g.scale === 2);
  check(g.scale === 2, 'redo scales the switch again');
  await page.keyboard.press('Control+z');
  await e.settled();

  // ---- a change on disk meanwhile is not overwritten
  await page.mouse.click(...e.at(120, 60));
  await page.keyboard.press('ArrowLeft');
  await e.until('vk4_rpm1', g => g.at[0] === 99);
  const theirs = afterDrag.replace('an edit test', 'changed by someone else');
  writeFileSync(file, theirs);
  await page.click('#edit-save');
  await waitFor(page, 'the refused save', () => /changed on disk/.test(document.getElementById('edit-status').textContent));
  check(readFileSync(file, 'utf8') === theirs, 'a file changed on disk since it was loaded is not overwritten');
  check(await page.locator('#edit-reload.offer').count() === 1, 'the page offers to reload it');
  await page.click('#edit-reload');
  g = await e.until('vk4_rpm1', g => g.at[0] === 100);
  check(g.at[0] === 100, 'reloaded: the panel is the file\'s again');
  await page.close();

  // ---- a panel from nothing, in the browser alone
  const fresh = `${outDir}/new.json`;
  const second = await serveEdit(fresh);
  servers.push(second.process);
  e = await editPage(second.url);
  const p2 = e.page;
  await p2.evaluate(() => fetch('/api/model', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                                body: JSON.stringify({ running: false }) }));
  await p2.fill('#edit-width', '420');
  await p2.fill('#edit-height', '200');
  await p2.locator('#edit-height').press('Enter');
  await p2.locator('#edit-width').dispatchEvent('change');
  await p2.evaluate(() => { const c = document.getElementById('edit-colour'); c.value = '#30343a'; c.dispatchEvent(new Event('change')); });
  await waitFor(p2, 'the panel resized and coloured', () => {
    const p = window.vk4.panel();
    return p.size[0] === 420 && p.size[1] === 200 && p.colour === '#30343A';
  });
  await p2.locator('#edit-palette li[data-module="vk4_engselect"]').click();
  await e.until('vk4_engselect', g => g.at[0] === 10);
  const box2 = await p2.locator('#panel').boundingBox();
  await p2.locator('#edit-palette li[data-module="vk4_engstart"]').dragTo(p2.locator('#panel'),
    { targetPosition: { x: 150, y: 20 } });
  g = await e.until('vk4_engstart', g => g.at !== undefined);
  check(g && g.at[0] === 150 && g.at[1] === 20, `dropped from the palette at ${g && g.at} (box at ${box2.x})`);
  await p2.locator('#edit-palette li[data-module="vk4_battery"]').click();
  await e.until('vk4_battery', g => g.at[0] === 10);
  await p2.fill('#edit-x', '260');
  await p2.locator('#edit-x').dispatchEvent('change');
  await p2.fill('#edit-y', '40');
  await p2.locator('#edit-y').dispatchEvent('change');
  await p2.fill('#edit-scale', '1.5');
  await p2.locator('#edit-scale').dispatchEvent('change');
  g = await e.until('vk4_battery', g => g.scale === 1.5 && g.at[0] === 260 && g.at[1] === 40);
  check(g.scale === 1.5 && g.at[0] === 260, `placed and scaled by its fields: ${g.at} x${g.scale}`);
  check((await e.warnings()).length === 0, `no warnings for ${JSON.stringify(await e.warnings())}`);
  await p2.click('#edit-save');
  await waitFor(p2, 'the new file saved', () => /^saved/.test(document.getElementById('edit-status').textContent));
  const made = readFileSync(fresh, 'utf8');
  check(made === `{
  "panel": {"size": [420, 200], "colour": "#30343a"},
  "gauges": [
    {"module": "vk4_engselect", "at": [10, 10]},
    {"module": "vk4_engstart", "at": [150, 20]},
    {"module": "vk4_battery", "at": [260, 40], "scale": 1.5}
  ]
}
`, `the new layout file:\n${made}`);
  // The saved file renders as the page shows it.
  await p2.click('#edit-toggle');
  await waitFor(p2, 'edit mode off', () => !window.vk4edit.active);
  // How many pixels of the page's canvas differ from render --panel of `layout`; with
  // `settle`, awaited (15 s at most) until the page has drawn what the file says.
  const differ = async (layout, settle = false) => {
    const png = `${outDir}/${layout.replace(/.*\//, '')}.png`;
    execFileSync(gaugehost, ['render', '--panel', layout, '-o', png]);
    const b64 = readFileSync(png).toString('base64');
    let n = await compare(b64);
    for (const deadline = Date.now() + 15000; settle && n > 20 && Date.now() < deadline; n = await compare(b64))
      await p2.waitForTimeout(50);
    return n;
  };
  const compare = b64 => p2.evaluate(async b64 => {
    const bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0));
    const img = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const c = document.getElementById('panel');
    const off = new OffscreenCanvas(c.width, c.height);
    off.getContext('2d').drawImage(img, 0, 0);
    const want = off.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const got = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < want.length; i += 4)
      if (Math.max(Math.abs(want[i] - got[i]), Math.abs(want[i + 1] - got[i + 1]), Math.abs(want[i + 2] - got[i + 2])) > 48) n++;
    return n;
  }, b64);
  const same = await differ(fresh, true);
  check(same <= 20, `render --panel of the saved file is the page's picture: ${same} of 84000 pixels differ (at most 20)`);
  writeFileSync(`${outDir}/moved.json`, made.replace('[260, 40]', '[262, 40]'));
  const control = await differ(`${outDir}/moved.json`);
  check(control > 20, `control: the switch 2 pixels away is caught (${control} pixels differ)`);
} catch (err) {
  check(false, `the edit session ran to its end: ${err.stack}`);
} finally {
  await browser.close();
  for (const p of servers) p.kill('SIGTERM');
}
console.log(failures === 0 ? 'all checks passed' : `${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
