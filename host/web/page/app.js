// The live panel page. The host computes what every element shows (a needle's direction,
// an icon's frame, a string's text and where it sits, a slider's offset) and streams
// only what changed; the page fetches each gauge's bitmaps once and draws the panel on
// a canvas at the display's rate, placing what the host computed.
//
// The URL may say ?zoom=1 (or 0.5 ... 4, or fit), ?view=panel (the panel alone, for a
// second screen) and ?gauges=vk4_rpm1,vk4_tgt1 (only those gauges, cropped to them).
'use strict';

const canvas = document.getElementById('panel');
const overlay = document.getElementById('hotspots');
const ctx = canvas.getContext('2d');
const status = document.getElementById('status');
const params = new URLSearchParams(location.search);
const only = params.has('gauges') ? new Set(params.get('gauges').split(',')) : null;
if (params.get('view') === 'panel') document.body.classList.add('panel-only');

let panel = null;            // /api/panel
let images = new Map();      // "module/bitmap/transparent" -> ImageBitmap
let backdrop = null;
let states = [];             // per gauge: the element states last streamed
let view = { x: 0, y: 0, w: 1, h: 1 };  // the part of the panel shown, in panel pixels
let zoom = 'fit', k = 1;     // k: canvas pixels per panel pixel (zoom x device pixels)
let dirty = null;            // gauge indexes to draw again; 'all' for everything
let frameRequested = false;
let loading = null;          // the panel being fetched
let pending = [];            // messages that arrived while it was
let lastSeq = 0;
window.vk4 = { frames: 0, drawnSeq: 0, instance: null, events: [], transport: 'socket' };

async function api(path, body) {
  const r = await fetch(path, body === undefined ? {} : {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  const j = await r.json();
  if (!r.ok) throw new Error(j.error || r.statusText);
  return j;
}

const key = (m, id, t) => `${m}/${id}/${t ? 1 : 0}`;

// The panel and everything it draws with: bitmaps and fonts, each fetched once.
async function loadPanel() {
  const p = await api('/api/panel');
  // Bitmaps are the modules' own: kept while the host that loaded them lives (an edit
  // that moves or adds gauges fetches only the new ones).
  const version = `${p.instance}.${p.bitmaps}`;
  const reuse = panel && panel.instance === p.instance && panel.bitmaps === p.bitmaps;
  const wanted = new Map();
  for (const g of p.gauges) {
    g.shown = g.size.map(n => Math.ceil(n * g.scale));
    for (const e of g.elements) {
      if (e.kind === 'string' || e.bitmap < 0) continue;
      for (let f = 0; f < (e.kind === 'icon' ? e.frames : 1); f++)
        wanted.set(key(g.module_index, e.bitmap + f, e.transparent),
          `/api/bitmap/${g.module_index}/${e.bitmap + f}.png?transparent=${e.transparent ? 1 : 0}&v=${version}`);
    }
  }
  const fresh = new Map();
  await Promise.all([...wanted].map(async ([k, url]) => {
    if (reuse && images.has(k)) { fresh.set(k, images.get(k)); return; }
    const r = await fetch(url);
    if (r.ok) fresh.set(k, await createImageBitmap(await r.blob()));
  }));
  await Promise.all(p.fonts.map(async (url, i) => {
    if (reuse && panel.fonts[i] === url) return;
    const face = new FontFace(`vk4font${i}`, `url(${url})`);
    document.fonts.add(await face.load());
  }));
  const bytes = Uint8Array.from(atob(p.backdrop), c => c.charCodeAt(0));
  backdrop = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
  panel = p;
  images = fresh;
  states = p.gauges.map(() => null);
  window.vk4.instance = p.instance;
  const shown = p.gauges.filter(g => !only || only.has(g.name));
  if (only && shown.length) {
    const x0 = Math.min(...shown.map(g => g.at[0])), y0 = Math.min(...shown.map(g => g.at[1]));
    const x1 = Math.max(...shown.map(g => g.at[0] + g.shown[0])), y1 = Math.max(...shown.map(g => g.at[1] + g.shown[1]));
    view = { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
  } else {
    view = { x: 0, y: 0, w: p.size[0], h: p.size[1] };
  }
  fit();
  if (status.className !== 'lost' && / gauges? at /.test(status.textContent)) showStatus();
  window.vk4edit?.loaded(p);
}

// The canvas's size: the panel fitted to the space it has (or at the zoom chosen), with
// as many canvas pixels as the screen has, so that it is crisp on a dense screen.
function fit() {
  if (!panel) return;
  const stage = document.getElementById('stage');
  let scale = zoom === 'fit'
    ? Math.min(stage.clientWidth / view.w, stage.clientHeight / view.h) : Number(zoom);
  if (!(scale > 0)) scale = 1;
  const dpr = window.devicePixelRatio || 1;
  k = scale * dpr;
  canvas.width = overlay.width = Math.max(1, Math.round(view.w * k));
  canvas.height = overlay.height = Math.max(1, Math.round(view.h * k));
  canvas.style.width = overlay.style.width = `${canvas.width / dpr}px`;
  canvas.style.height = overlay.style.height = `${canvas.height / dpr}px`;
  dirty = 'all';
  request();
  drawHotspots();
}
new ResizeObserver(() => { if (zoom === 'fit') fit(); }).observe(document.getElementById('stage'));
window.matchMedia('(resolution: 1dppx)').addEventListener?.('change', fit);

function request() {
  if (!frameRequested) { frameRequested = true; requestAnimationFrame(draw); }
}

// ---- drawing: what the host computed, placed as its renderer places it
function drawElement(g, e, s) {
  switch (e.kind) {
    case 'static image': case 'icon': case 'slider': {
      const img = images.get(key(g.module_index, e.bitmap + (e.kind === 'icon' ? s : 0), e.transparent));
      if (!img) return;
      const [dx, dy] = e.kind === 'slider' ? s : [0, 0];
      ctx.drawImage(img, e.at[0] + dx, e.at[1] + dy);
      return;
    }
    case 'needle': {
      const img = images.get(key(g.module_index, e.bitmap, e.transparent));
      if (!img) return;
      // The bitmap points along +x; turned about the centre of its pivot pixel so that +x
      // points `s` degrees clockwise from 12 o'clock.
      ctx.save();
      ctx.translate(e.at[0] + 0.5, e.at[1] + 0.5);
      ctx.rotate((s - 90) * Math.PI / 180);
      ctx.drawImage(img, -e.pivot[0] - 0.5, -e.pivot[1] - 0.5);
      ctx.restore();
      return;
    }
    case 'string': {
      const [text, em, x, baseline] = s;
      ctx.save();
      ctx.beginPath();
      ctx.rect(e.at[0], e.at[1], e.box[0], e.box[1]);
      ctx.clip();
      if (e.bg) { ctx.fillStyle = e.bg; ctx.fillRect(e.at[0], e.at[1], e.box[0], e.box[1]); }
      ctx.fillStyle = e.fg;
      ctx.font = `${em}px vk4font${e.font}`;
      // Outlines where the host put them, unhinted, as the renderer sets type.
      ctx.textRendering = 'geometricPrecision';
      ctx.fillText(text, x, baseline);
      ctx.restore();
      return;
    }
  }
}

function drawGauge(g, i) {
  const s = states[i];
  if (!s) return;
  ctx.save();
  ctx.translate(g.at[0], g.at[1]);
  if (g.scale !== 1) {
    ctx.beginPath();
    ctx.rect(0, 0, g.shown[0], g.shown[1]);
    ctx.clip();
    ctx.scale(g.scale, g.scale);
  }
  g.elements.forEach((e, n) => drawElement(g, e, s[n]));
  ctx.restore();
}

function draw() {
  frameRequested = false;
  if (!panel || dirty === null) return;
  const rects = dirty === 'all' ? [[view.x, view.y, view.w, view.h]]
    : [...dirty].map(i => { const g = panel.gauges[i]; return [g.at[0], g.at[1], g.shown[0], g.shown[1]]; });
  ctx.setTransform(k, 0, 0, k, -view.x * k, -view.y * k);
  ctx.imageSmoothingEnabled = true;
  for (const [x, y, w, h] of rects) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.clip();
    // Only the part of the backdrop under the rectangle (the whole picture would be
    // filtered for each rectangle).
    const bx = Math.max(0, x), by = Math.max(0, y);
    const bw = Math.min(backdrop.width, x + w) - bx, bh = Math.min(backdrop.height, y + h) - by;
    if (bw > 0 && bh > 0) ctx.drawImage(backdrop, bx, by, bw, bh, bx, by, bw, bh);
    panel.gauges.forEach((g, i) => {
      if (only && !only.has(g.name)) return;
      if (g.at[0] < x + w && x < g.at[0] + g.shown[0] && g.at[1] < y + h && y < g.at[1] + g.shown[1])
        drawGauge(g, i);
    });
    ctx.restore();
  }
  dirty = null;
  window.vk4.frames++;
  window.vk4.drawnSeq = lastSeq;
}

function drawHotspots() {
  const o = overlay.getContext('2d');
  o.setTransform(1, 0, 0, 1, 0, 0);
  o.clearRect(0, 0, overlay.width, overlay.height);
  const hotspots = document.getElementById('show-hotspots').checked;
  overlay.hidden = !hotspots && !editing();
  if (!panel || overlay.hidden) return;
  o.setTransform(k, 0, 0, k, -view.x * k, -view.y * k);
  if (editing()) window.vk4edit.drawOverlay(o);
  if (!hotspots) return;
  o.font = 'bold 10px system-ui, sans-serif';
  o.lineWidth = 1 / k;
  for (const g of panel.gauges) {
    if (only && !only.has(g.name)) continue;
    for (const a of g.areas) {
      const [x, y, w, h] = [g.at[0] + a.box[0] * g.scale, g.at[1] + a.box[1] * g.scale,
                            a.box[2] * g.scale, a.box[3] * g.scale];
      o.fillStyle = 'rgba(255, 215, 30, 0.22)';
      o.fillRect(x, y, w, h);
      o.strokeStyle = 'rgb(255, 215, 30)';
      o.strokeRect(x, y, w, h);
      if (a.label) {
        o.fillStyle = 'rgba(0, 0, 0, 0.7)';
        o.fillRect(x + 1, y + 1, o.measureText(a.label).width + 4, 12);
        o.fillStyle = 'rgb(255, 230, 80)';
        o.fillText(a.label, x + 3, y + 10);
      }
    }
  }
}

// ---- the stream
function showStatus() {
  const n = panel.gauges.length;
  status.textContent = `${n} gauge${n === 1 ? '' : 's'} at ${panel.rate} frames a second` +
    (window.vk4.transport === 'events' ? ' (no WebSocket through this connection: presses are slower)' : '');
}

function apply(m) {
  if (m.snapshot) {
    // Caught up with the server: the banner goes.
    status.className = '';
    showStatus();
    for (const [i, s] of m.gauges) states[i] = s;
    document.getElementById('event-log').replaceChildren();
    window.vk4.events = [];
    dirty = 'all';
  } else if (m.gauges) {
    if (dirty !== 'all') dirty = dirty || new Set();
    for (const [i, s] of m.gauges) { states[i] = s; if (dirty !== 'all') dirty.add(i); }
  }
  lastSeq = m.seq;
  if (m.events) showEvents(m.events);
  if (m.vars) showVars(m.vars);
  if (m.scenario) showScenario(m.scenario);
  if (m.model !== undefined) document.getElementById('model-running').checked = m.model;
  request();
}

async function receive(m) {
  // A new server, or a new panel (a scenario's, or the live one back): fetched first.
  const fresh = m.snapshot && (!panel || m.instance !== panel.instance);
  if (fresh || (panel && m.panel !== panel.panel) || loading) {
    pending.push(m);
    if (loading) return;
    loading = (async () => {
      for (;;) {
        try { await loadPanel(); } catch (e) { await new Promise(r => setTimeout(r, 300)); continue; }
        // The panel changed again while it was fetched (edits in a row): fetched again.
        if (!pending.some(q => q.panel > panel.panel)) break;
      }
    })();
    await loading;
    loading = null;
    const queued = pending;
    pending = [];
    for (const q of queued) if (q.panel === panel.panel || q.snapshot) apply(q);
    return;
  }
  apply(m);
}

// One WebSocket: the stream's messages in (a frame holds one or more JSON lines), the mouse
// out. Lost, it is opened again every half second until the server answers. Where the
// socket never opens but the server answers (a proxy that does not pass WebSockets), the
// page follows the same stream as Server-Sent Events and presses by POST.
let socket = null;
let asked = 0;
let unopened = 0;            // sockets in a row that never opened
const replies = new Map();  // request id -> what to do with the server's reply
function lost() {
  status.className = 'lost';
  status.textContent = 'lost the host: trying again…';
}
function connect() {
  const ws = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/api/ws`);
  let opened = false;
  ws.onmessage = ev => {
    for (const line of ev.data.split('\n')) {
      const m = JSON.parse(line);
      if (m.reply !== undefined) {
        const done = replies.get(m.reply);
        replies.delete(m.reply);
        if (done) done(m);
      } else receive(m);
    }
  };
  ws.onopen = () => { socket = ws; opened = true; unopened = 0; };
  ws.onclose = async () => {
    if (socket === ws) socket = null;
    replies.clear();
    lost();
    if (!opened && ++unopened >= 2) {
      const answers = await fetch('/api/scenarios').then(r => r.ok, () => false);
      if (answers) return follow();
    }
    setTimeout(connect, 500);
  };
}
function follow() {
  window.vk4.transport = 'events';
  const source = new EventSource('/api/stream');
  source.onmessage = ev => receive(JSON.parse(ev.data));
  source.onerror = lost;
}
// A mouse press or release: over the socket when it is open (the quickest way to the host).
function mouse(request, failed) {
  if (!socket) return api('/api/mouse', request).catch(failed);
  const id = ++asked;
  replies.set(id, m => { if (m.error) failed(new Error(m.error)); });
  socket.send(JSON.stringify({ id, mouse: request }));
}

function showEvents(events) {
  const log = document.getElementById('event-log');
  for (const e of events) {
    window.vk4.events.push(e);
    const li = document.createElement('li');
    li.dataset.event = e.event;
    li.innerHTML = `${e.event}=${e.value} <span class="role"></span>`;
    li.querySelector('.role').textContent = e.role;
    log.prepend(li);
  }
  while (log.children.length > 200) log.lastChild.remove();
}

const varRows = new Map();
function showVars(vars) {
  const body = document.querySelector('#vars tbody');
  for (const [name, value] of Object.entries(vars)) {
    let row = varRows.get(name);
    if (!row) {
      row = document.createElement('tr');
      row.dataset.var = name;
      row.innerHTML = '<td class="name"></td><td class="value"></td><td><input aria-label="new value"></td>';
      row.querySelector('.name').textContent = name;
      const input = row.querySelector('input');
      input.addEventListener('keydown', async ev => {
        if (ev.key !== 'Enter') return;
        try { await api('/api/vars', { var: name, value: input.value }); input.value = ''; }
        catch (e) { input.setCustomValidity(e.message); input.reportValidity(); }
      });
      input.addEventListener('input', () => input.setCustomValidity(''));
      body.appendChild(row);
      varRows.set(name, row);
    }
    row.querySelector('.value').textContent = typeof value === 'number' ? +value.toFixed(4) : value;
  }
  filterVars();
}

function filterVars() {
  const f = document.getElementById('var-filter').value.toLowerCase();
  for (const [name, row] of varRows) row.hidden = f !== '' && !name.includes(f);
}
document.getElementById('var-filter').addEventListener('input', filterVars);

function showScenario(s) {
  const p = document.getElementById('scenario-progress');
  const running = s.state === 'running';
  document.getElementById('stop-scenario').disabled = !running;
  document.getElementById('run-scenario').disabled = running;
  p.className = s.state === 'failed' ? 'failed' : s.state === 'passed' ? 'passed' : '';
  const time = s.time !== undefined ? `, ${s.time} s simulated` : '';
  if (running) p.textContent = `${s.name}: command ${s.command} of ${s.commands} (line ${s.line ?? ''}, ${s.verb ?? ''})${time}`;
  else if (s.state === 'passed') p.textContent = `${s.name}: passed, ${s.expectations} expectations met${time}`;
  else if (s.state === 'failed') p.textContent = `${s.name}: ${s.error}`;
  else if (s.state === 'stopped') p.textContent = `${s.name}: stopped${time}; the live panel is back`;
  else p.textContent = 'none running';
}

// ---- the pointer: mouse, pen and touch alike (while editing, editor.js has it)
const editing = () => Boolean(window.vk4edit && window.vk4edit.active);
function panelPoint(ev) {
  const r = canvas.getBoundingClientRect();
  return [Math.floor(view.x + (ev.clientX - r.left) * view.w / r.width),
          Math.floor(view.y + (ev.clientY - r.top) * view.h / r.height)];
}
function areaAt(x, y) {
  for (let i = panel.gauges.length - 1; i >= 0; --i) {
    const g = panel.gauges[i];
    if (only && !only.has(g.name)) continue;
    // The gauge pixel whose enlarged square holds the panel pixel's centre, as the host maps it.
    const [lx, ly] = [Math.floor((x - g.at[0] + 0.5) / g.scale), Math.floor((y - g.at[1] + 0.5) / g.scale)];
    if (lx < 0 || ly < 0 || lx >= g.size[0] || ly >= g.size[1]) continue;
    for (const a of g.areas)
      if (lx >= a.box[0] && ly >= a.box[1] && lx < a.box[0] + a.box[2] && ly < a.box[1] + a.box[3]) return a;
    return null;
  }
  return null;
}
const buttons = ['left', 'middle', 'right'];
let pressed = null;
canvas.addEventListener('pointermove', ev => {
  if (!panel || editing()) return;
  const a = areaAt(...panelPoint(ev));
  canvas.style.cursor = a ? a.css_cursor : 'default';
});
canvas.addEventListener('pointerdown', ev => {
  if (!panel || pressed !== null || editing()) return;
  ev.preventDefault();
  pressed = ev.pointerId;
  canvas.setPointerCapture(ev.pointerId);
  const [x, y] = panelPoint(ev);
  mouse({ action: 'down', x, y, button: buttons[ev.button] || 'left' }, e => { status.textContent = e.message; });
});
const release = ev => {
  if (pressed === null || ev.pointerId !== pressed) return;
  pressed = null;
  mouse({ action: 'up' }, () => {});
};
canvas.addEventListener('pointerup', release);
canvas.addEventListener('pointercancel', release);
canvas.addEventListener('contextmenu', ev => ev.preventDefault());

// ---- controls
document.getElementById('show-hotspots').addEventListener('change', drawHotspots);
document.getElementById('model-running').addEventListener('change', ev =>
  api('/api/model', { running: ev.target.checked }).catch(e => status.textContent = e.message));
const zoomSelect = document.getElementById('zoom');
zoomSelect.addEventListener('change', () => { zoom = zoomSelect.value; fit(); });
if (params.has('zoom')) {
  zoom = params.get('zoom') === 'fit' ? 'fit' : String(Number(params.get('zoom')) || 1);
  if (![...zoomSelect.options].some(o => o.value === zoom)) zoomSelect.add(new Option(`${zoom * 100}%`, zoom));
  zoomSelect.value = zoom;
}
document.getElementById('fullscreen').addEventListener('click', () =>
  document.getElementById('stage').requestFullscreen().catch(e => status.textContent = e.message));
document.addEventListener('fullscreenchange', fit);
document.getElementById('toggle-side').addEventListener('click', () => {
  document.getElementById('side').hidden = !document.getElementById('side').hidden;
  fit();
});
const scenarioError = e => showScenario({ state: 'failed', name: document.getElementById('scenario-list').value, error: e.message });
document.getElementById('run-scenario').addEventListener('click', () =>
  api('/api/scenario', { name: document.getElementById('scenario-list').value,
                         speed: Number(document.getElementById('scenario-speed').value) }).catch(scenarioError));
document.getElementById('stop-scenario').addEventListener('click', () =>
  api('/api/scenario/stop', {}).catch(scenarioError));
document.getElementById('reset').addEventListener('click', () =>
  api('/api/reset', {}).catch(e => status.textContent = e.message));

(async () => {
  connect();
  const list = document.getElementById('scenario-list');
  try { for (const n of await api('/api/scenarios')) list.add(new Option(n, n)); } catch (e) { /* shown by the stream */ }
})();
