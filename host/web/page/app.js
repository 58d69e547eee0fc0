// The live panel page. The host computes what every element shows (a needle's direction,
// an icon's frame, a string's text and where it sits, a slider's offset) and streams
// only what changed; the page fetches each gauge's bitmaps once and draws the panel on
// a canvas at the display's rate, placing what the host computed (view.js).
//
// This module is the live controls: the stream taken in, the pointer on the panel, the
// event log, the variables, the scenarios, the model and the view's controls.
//
// The URL may say ?zoom=1 (0.25 to 8, or fit), ?view=panel (the panel alone, for a
// second screen) and ?gauges=vk4_rpm1,vk4_tgt1 (only those gauges, cropped to them).
import { areaAt, askedZoom } from './geometry.js';
import { changedSince, forPanel, needsPanel } from './messages.js';
import { api, connect, link, mouse } from './stream.js';
import {
  currentPanel, drawHotspots, fit, loadPanel, onLoaded, onZoomLimited, pointOf, setZoom, showOnly,
  shows, stats, takeStates, zoomLimited,
} from './view.js';
import { editing } from './editor.js';
import { feedNote, feedOrigins, showFeed } from './feed.js';

const canvas = document.getElementById('panel');
const status = document.getElementById('status');
const params = new URLSearchParams(location.search);
if (params.has('gauges')) showOnly(new Set(params.get('gauges').split(',')));
if (params.get('view') === 'panel') document.body.classList.add('panel-only');

// What the tests and the console may read.
window.vk4 = {
  get frames() { return stats.frames; },
  get drawnSeq() { return stats.drawnSeq; },
  get transport() { return link.transport; },
  instance: null,
  events: [],
  vars: {},     // each variable's value as last shown
  feed: null,   // the outside feed's state as last shown
  panel: currentPanel,
};

let zoomNote = '';           // why the URL's zoom is not the one shown, or ''
let loading = null;          // the panel being fetched
let pending = [];            // messages that arrived while it was

onLoaded(p => {
  window.vk4.instance = p.instance;
  const o = feedOrigins(p);
  document.getElementById('feed-model').textContent = o
    ? `${Object.keys(o.variables).length} variables from the feed (marked in the list below); the model ${o.model}` : '';
  markOrigins();
  if (status.className !== 'lost' && / gauges? at /.test(status.textContent)) showStatus();
});

// ---- the stream
function showStatus() {
  const panel = currentPanel();
  const n = panel.gauges.length;
  const notes = [zoomNote, zoomLimited()].filter(Boolean);
  if (feedNote()) notes.unshift(feedNote());
  status.textContent = `${n} gauge${n === 1 ? '' : 's'} at ${panel.rate} frames a second` +
    (link.transport === 'events' ? ' (no WebSocket through this connection: presses are slower)' : '') +
    notes.map(t => `; ${t}`).join('');
  status.classList.toggle('feed-lost', feedNote() !== null);
}
onZoomLimited(() => {
  if (currentPanel() && status.className !== 'lost' && / gauges? at /.test(status.textContent)) showStatus();
});

function take(m) {
  if (m.snapshot) {
    // Caught up with the server: the banner goes.
    status.className = '';
    showStatus();
    document.getElementById('event-log').replaceChildren();
    window.vk4.events = [];
  }
  if (m.events) showEvents(m.events);
  if (m.vars) showVars(m.vars);
  if (m.scenario) showScenario(m.scenario);
  if (m.model !== undefined) document.getElementById('model-running').checked = m.model;
  if (m.feed !== undefined) {
    const before = feedNote();
    showFeed(m.feed);
    window.vk4.feed = m.feed;
    if (feedNote() !== before && currentPanel() && status.className !== 'lost') showStatus();
  }
  takeStates(m);
}

async function receive(m) {
  // A new server, or a new panel (a scenario's, or the live one back): fetched first.
  if (!needsPanel(currentPanel(), m) && !loading) return take(m);
  pending.push(m);
  if (loading) return;
  loading = (async () => {
    for (;;) {
      try { await loadPanel(); } catch (e) { await new Promise(r => setTimeout(r, 300)); continue; }
      if (!changedSince(pending, currentPanel())) break;
    }
  })();
  await loading;
  loading = null;
  const queued = pending;
  pending = [];
  for (const q of forPanel(queued, currentPanel())) take(q);
}

function lost() {
  status.className = 'lost';
  status.textContent = 'lost the host: trying again…';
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
function varRow(name) {
  const row = document.createElement('tr');
  row.dataset.var = name;
  row.innerHTML = '<td class="name"></td><td class="value"></td><td class="origin"></td><td><input aria-label="new value"></td>';
  row.querySelector('.name').textContent = name;
  const input = row.querySelector('input');
  input.addEventListener('keydown', async ev => {
    if (ev.key !== 'Enter') return;
    try { await api('/api/vars', { var: name, value: input.value }); input.value = ''; }
    catch (e) { input.setCustomValidity(e.message); input.reportValidity(); }
  });
  input.addEventListener('input', () => input.setCustomValidity(''));
  return row;
}
function showVars(vars) {
  const body = document.querySelector('#vars tbody');
  let added = false;
  for (const [name, value] of Object.entries(vars)) {
    window.vk4.vars[name] = value;
    let row = varRows.get(name);
    if (!row) {
      row = varRow(name);
      body.appendChild(row);
      varRows.set(name, row);
      added = true;
    }
    row.querySelector('.value').textContent = typeof value === 'number' ? +value.toFixed(4) : value;
  }
  if (added) markOrigins();
  filterVars();
}

// Each variable's source: the feed's name for it, or nothing (the model's, or set here).
function markOrigins() {
  const o = feedOrigins(currentPanel());
  for (const [name, row] of varRows) {
    const from = o ? o.variables[name] : undefined;
    const cell = row.querySelector('.origin');
    cell.textContent = from ? 'feed' : '';
    cell.title = from ? `from the feed's ${from}` : '';
  }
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

// ---- the pointer: mouse, pen and touch alike (while editing, the editor has it)
const buttons = ['left', 'middle', 'right'];
let pressed = null;
canvas.addEventListener('pointermove', ev => {
  if (!currentPanel() || editing()) return;
  const a = areaAt(currentPanel().gauges, ...pointOf(ev), shows);
  canvas.style.cursor = a ? a.css_cursor : 'default';
});
canvas.addEventListener('pointerdown', ev => {
  if (!currentPanel() || pressed !== null || editing()) return;
  ev.preventDefault();
  pressed = ev.pointerId;
  canvas.setPointerCapture(ev.pointerId);
  const [x, y] = pointOf(ev);
  mouse({ action: 'down', x, y, button: buttons[ev.button] || 'left' }, e => { status.textContent = e.message; });
});
const release = ev => {
  if (pressed === null || ev.pointerId !== pressed) return;
  pressed = null;
  mouse({ action: 'up' }, () => {});
};
canvas.addEventListener('pointerup', release);
canvas.addEventListener('pointercancel', release);
canvas.addEventListener('lostpointercapture', release);
// A page hidden, left or out of focus holds no button: its release may never come.
const releaseAll = () => { if (pressed !== null) release({ pointerId: pressed }); };
document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });
window.addEventListener('pagehide', releaseAll);
window.addEventListener('blur', releaseAll);
canvas.addEventListener('contextmenu', ev => ev.preventDefault());

// ---- controls
document.getElementById('show-hotspots').addEventListener('change', drawHotspots);
document.getElementById('model-running').addEventListener('change', ev =>
  api('/api/model', { running: ev.target.checked }).catch(e => status.textContent = e.message));
const zoomSelect = document.getElementById('zoom');
zoomSelect.addEventListener('change', () => {
  zoomNote = '';
  setZoom(zoomSelect.value);
  if (currentPanel() && status.className !== 'lost') showStatus();
});
if (params.has('zoom')) {
  const { zoom, note } = askedZoom(params.get('zoom'));
  zoomNote = note;
  if (![...zoomSelect.options].some(o => o.value === zoom)) zoomSelect.add(new Option(`${Math.round(zoom * 100)}%`, zoom));
  zoomSelect.value = zoom;
  setZoom(zoom);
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

connect(receive, lost);
(async () => {
  const list = document.getElementById('scenario-list');
  try { for (const n of await api('/api/scenarios')) list.add(new Option(n, n)); } catch (e) { /* shown by the stream */ }
})();
