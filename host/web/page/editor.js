// Edit mode of the live page (gaugehost serve --edit LAYOUT): gauges dragged, scaled,
// added from the palette and removed on the running panel; the panel's size and colour;
// undo and redo; the host's warnings beside it; save to the layout file. The page keeps
// the layout as it should be (`doc`) and sends all of it with each change; the host moves
// its gauges in place (they keep their state) and answers with its warnings.
import { History } from './history.js';
import { shownSize, snap as snapTo } from './geometry.js';
import { api } from './stream.js';
import {
  cssPerPanel, currentPanel, drawHotspots, onLoaded, placeGauges, pointOf, setMarks, shownView,
} from './view.js';

const $ = id => document.getElementById(id);
const section = $('edit');
const toggle = $('edit-toggle');
const minScale = 0.25, maxScale = 8;
const canvas = $('panel');
const ed = {
  active: false, token: null, generation: null,
  doc: null,             // {size, colour, gauges: [{id, module, at, scale}]}
  history: new History(), savedText: null,
  selected: null,        // the selected gauge's index in doc.gauges
  drag: null,            // what the pointer is doing
  guides: [],            // snapping lines shown while dragging: ['x'|'y', value]
  warnings: [], hovered: null,
  answered: 0,  // the panel's version the latest edit answered with
  sending: Promise.resolve(),
  palette: null,
  added: new Map(),      // a new gauge's key -> the id the host gave it
  keys: 0,
};
// Whether the editor has the pointer and the keys.
export const editing = () => ed.active;
// What the tests and the console may read.
window.vk4edit = { get active() { return ed.active; }, get sending() { return ed.sending; } };

const snapshot = d => JSON.stringify(d);
const file = () => currentPanel().edit.file;
const copy = d => JSON.parse(JSON.stringify(d));
const say = (text, bad = false) => { $('edit-status').textContent = text; $('edit-status').className = bad ? 'failed' : ''; };

function docFromPanel(p) {
  return {
    size: [...p.size], colour: p.colour.toLowerCase(),
    gauges: p.gauges.map(g => ({ id: g.id, module: g.module, name: g.name, at: [...g.at], scale: g.scale,
                                 size: [...g.size] })),
  };
}
// ---- the page's panel follows the doc at once; the host follows when the change is sent
function preview() {
  if (ed.doc) placeGauges(ed.doc.gauges);
}

function commit(next) {
  ed.history.commit(ed.doc);
  send(next);
}

// Sends the doc; one request at a time, in order.
function send(next) {
  ed.doc = next;
  preview();
  showDoc();
  const sent = copy(next);
  ed.sending = ed.sending.then(async () => {
    // A gauge added by an earlier change has its id by now, in whichever copy of the doc.
    for (const g of [...sent.gauges, ...next.gauges])
      if (g.id === undefined && ed.added.has(g.key)) g.id = ed.added.get(g.key);
    const body = {
      token: ed.token,
      panel: { size: sent.size, colour: sent.colour },
      gauges: sent.gauges.map(g => g.id !== undefined ? { id: g.id, at: g.at, scale: g.scale }
                                                     : { module: g.module, at: g.at, scale: g.scale }),
    };
    try {
      const r = await api('/api/edit', body);
      sent.gauges.forEach((g, i) => { if (g.id === undefined) ed.added.set(g.key, r.ids[i]); });
      next.gauges.forEach((g, i) => { g.id = r.ids[i]; });
      ed.answered = Math.max(ed.answered, r.panel);
      showWarnings(r.warnings);
      showDoc();
    } catch (e) {
      if (/did not open the edit session|no edit session/.test(e.message)) return lost(e.message);
      say(e.message, true);
    }
  });
  return ed.sending;
}

function undo() {
  const before = ed.history.undo(ed.doc);
  if (!before) return;
  ed.selected = null;
  send(before);
}
function redo() {
  const after = ed.history.redo(ed.doc);
  if (!after) return;
  ed.selected = null;
  send(after);
}

// ---- opening, saving, reloading
async function open(take = false) {
  if (ed.token && !take) return begin();
  try {
    const r = await api('/api/edit/open', take ? { take: true } : {});
    ed.token = r.token;
  } catch (e) {
    if (!take && /another page/.test(e.message) &&
        confirm(`${e.message}\n\nTake the edit session over?`)) return open(true);
    say(e.message, true);
    return;
  }
  begin();
}
function begin() {
  ed.active = true;
  canvas.tabIndex = -1;  // a click on the panel takes the keys (arrows, Delete) from any field
  document.body.classList.add('editing');
  section.hidden = false;
  toggle.textContent = 'stop editing';
  // Back in edit mode, the history is as it was left.
  if (!ed.doc || currentPanel().edit.generation !== ed.generation) start(currentPanel());
  else { preview(); showDoc(); }
  loadPalette();
}
// Another page took the session over: this page's edits stop, its history goes.
function lost(why) {
  close();
  ed.token = null;
  ed.doc = null;
  ed.history.clear();
  section.hidden = false;
  say(`${why}`, true);
  $('edit-status').scrollIntoView({ block: 'nearest' });
}
function close() {
  ed.active = false;
  ed.drag = null;
  document.body.classList.remove('editing');
  section.hidden = true;
  toggle.textContent = 'edit';
  drawHotspots();
}
function start(p) {
  ed.generation = p.edit.generation;
  ed.answered = p.panel;
  ed.doc = docFromPanel(p);
  ed.history.clear();
  ed.selected = null;
  ed.savedText = snapshot(stripped(ed.doc));
  showWarnings(p.edit.warnings);
  showDoc();
  drawHotspots();
}
// What the file holds of a doc (sizes and names are the host's, not the file's).
const stripped = d => ({ size: d.size, colour: d.colour, gauges: d.gauges.map(g => [g.id, g.at, g.scale]) });

async function save() {
  say('saving…');
  await ed.sending;
  try {
    const r = await api('/api/edit/save', { token: ed.token });
    ed.savedText = snapshot(stripped(ed.doc));
    say(r.changed ? `saved ${file()} (${r.bytes} bytes)` : `${file()} already says this`);
    $('edit-reload').classList.remove('offer');
  } catch (e) {
    say(e.message, true);
    if (/changed on disk|was removed/.test(e.message)) $('edit-reload').classList.add('offer');
  }
  showDoc();
}
async function reload() {
  const unsaved = ed.savedText !== snapshot(stripped(ed.doc));
  if (unsaved && !confirm(`Load ${file()} as it is on disk? The edits made here are lost.`)) return;
  await ed.sending;
  try {
    await api('/api/edit/reload', { token: ed.token });
    ed.generation = null;  // the next panel starts the session afresh
    say(`loaded ${file()} from disk`);
    $('edit-reload').classList.remove('offer');
  } catch (e) {
    say(e.message, true);
  }
}

// The page fetched the panel again (after an edit, a reload, another page's edit).
onLoaded(p => {
  toggle.hidden = !p.edit;
  if (!p.edit) return;
  if (!ed.active) {
    if (new URLSearchParams(location.search).get('edit') === '1' && !ed.token && !ed.opening) {
      ed.opening = true;
      open();
    }
    return;
  }
  if (p.edit.generation !== ed.generation) start(p);
  // (A panel fetched before the latest edit was answered, and come after it, is older than
  // the warnings shown.)
  else if (p.panel >= ed.answered) showWarnings(p.edit.warnings);
  preview();
});

// ---- the side panel
function showDoc() {
  if (!ed.doc) return;
  // A field being typed in keeps what is typed.
  const put = (id, v) => { if (document.activeElement !== $(id)) $(id).value = v; };
  put('edit-width', ed.doc.size[0]);
  put('edit-height', ed.doc.size[1]);
  put('edit-colour', ed.doc.colour);
  $('edit-undo').disabled = !ed.history.canUndo;
  $('edit-redo').disabled = !ed.history.canRedo;
  const unsaved = ed.savedText !== snapshot(stripped(ed.doc));
  $('edit-file').textContent = `${currentPanel() ? file() : ''}${unsaved ? ' (unsaved changes)' : ''}`;
  const g = ed.selected !== null ? ed.doc.gauges[ed.selected] : null;
  $('edit-selected').hidden = !g;
  if (g) {
    $('edit-name').textContent = `${g.name || g.module} (${g.module}, ${g.size[0]} x ${g.size[1]})`;
    put('edit-x', g.at[0]);
    put('edit-y', g.at[1]);
    put('edit-scale', g.scale);
  }
}

function showWarnings(list) {
  ed.warnings = list || [];
  const ul = $('edit-warnings');
  ul.replaceChildren();
  $('edit-warning-count').textContent = ed.warnings.length ? `${ed.warnings.length}` : 'none';
  ed.warnings.forEach((w, n) => {
    const li = document.createElement('li');
    li.dataset.kind = w.kind;
    li.textContent = w.text;
    li.addEventListener('mouseenter', () => { ed.hovered = n; drawHotspots(); });
    li.addEventListener('mouseleave', () => { ed.hovered = null; drawHotspots(); });
    li.addEventListener('click', () => { ed.selected = w.gauges[w.gauges.length - 1]; showDoc(); drawHotspots(); });
    ul.appendChild(li);
  });
  drawHotspots();
}

async function loadPalette() {
  if (ed.palette) return;
  try { ed.palette = await api('/api/edit/palette'); } catch (e) { say(e.message, true); return; }
  const list = $('edit-palette');
  for (const m of ed.palette) {
    const li = document.createElement('li');
    li.draggable = true;
    li.dataset.module = m.module;
    li.title = `add ${m.module}: drag it onto the panel, or click to put it at the panel's top-left`;
    li.innerHTML = '<img alt=""><span class="module"></span><span class="size"></span>';
    li.querySelector('img').src = m.picture;
    li.querySelector('.module').textContent = m.module;
    li.querySelector('.size').textContent = `${m.size[0]} x ${m.size[1]}`;
    li.addEventListener('dragstart', ev => ev.dataTransfer.setData('text/x-vk4-module', m.module));
    li.addEventListener('click', () => add(m, [shownView().x + 10, shownView().y + 10]));
    list.appendChild(li);
  }
  filterPalette();
}
function filterPalette() {
  const f = $('edit-palette-filter').value.toLowerCase();
  for (const li of $('edit-palette').children) li.hidden = f !== '' && !li.dataset.module.includes(f);
}

function add(m, at) {
  ed.guides = [];
  const next = copy(ed.doc);
  next.gauges.push({ module: m.module, name: m.module, at: at.map(Math.round), scale: 1, size: [...m.size],
                     key: `new${++ed.keys}` });
  ed.selected = next.gauges.length - 1;
  commit(next);
}
function remove() {
  if (ed.selected === null) return;
  const next = copy(ed.doc);
  next.gauges.splice(ed.selected, 1);
  ed.selected = null;
  commit(next);
}
// Later gauges are drawn over earlier ones and take the clicks where they meet.
function restack(toFront) {
  if (ed.selected === null) return;
  const next = copy(ed.doc);
  const [g] = next.gauges.splice(ed.selected, 1);
  if (toFront) next.gauges.push(g); else next.gauges.unshift(g);
  ed.selected = toFront ? next.gauges.length - 1 : 0;
  if (snapshot(next) !== snapshot(ed.doc)) commit(next);
}
function changeSelected(f) {
  if (ed.selected === null) return;
  const next = copy(ed.doc);
  f(next.gauges[ed.selected]);
  commit(next);
}

// ---- the pointer on the panel
const point = ev => pointOf(ev, false);
function gaugeAt(x, y) {
  for (let i = ed.doc.gauges.length - 1; i >= 0; --i) {
    const g = ed.doc.gauges[i], [w, h] = shownSize(g);
    if (x >= g.at[0] && y >= g.at[1] && x < g.at[0] + w && y < g.at[1] + h) return i;
  }
  return null;
}
// The corner handle of the selected gauge under the point: 0 top-left, 1 top-right,
// 2 bottom-right, 3 bottom-left.
function handleAt(x, y) {
  if (ed.selected === null) return null;
  const g = ed.doc.gauges[ed.selected], [w, h] = shownSize(g), r = 6 / cssPerPanel();
  const corners = [[0, 0], [w, 0], [w, h], [0, h]];
  for (let c = 0; c < 4; c++)
    if (Math.abs(x - g.at[0] - corners[c][0]) <= r && Math.abs(y - g.at[1] - corners[c][1]) <= r) return c;
  return null;
}

// Snaps a moved gauge's left/top edge: to another gauge's or the panel's edges within a
// few screen pixels, else to the grid.
function snap(i, at, size = shownSize(ed.doc.gauges[i])) {
  const { at: rest, guides } = snapTo(ed.doc, i, at, size,
    { grid: Number($('edit-grid').value), reach: 6 / cssPerPanel(), edges: $('edit-snap').checked });
  ed.guides = guides;
  return rest;
}

canvas.addEventListener('pointerdown', ev => {
  if (!ed.active || !ed.doc) return;
  ev.preventDefault();
  canvas.focus();
  const [x, y] = point(ev);
  const handle = handleAt(x, y);
  if (handle !== null) {
    const g = ed.doc.gauges[ed.selected], [w, h] = shownSize(g);
    // The corner across from the handle stays where it is.
    const anchor = [g.at[0] + (handle === 1 || handle === 2 ? 0 : w), g.at[1] + (handle >= 2 ? 0 : h)];
    ed.drag = { kind: 'scale', i: ed.selected, handle, anchor, before: copy(ed.doc) };
  } else {
    ed.selected = gaugeAt(x, y);
    if (ed.selected !== null) {
      const g = ed.doc.gauges[ed.selected];
      ed.drag = { kind: 'move', i: ed.selected, from: [x, y], at: [...g.at], before: copy(ed.doc) };
    }
  }
  canvas.setPointerCapture(ev.pointerId);
  showDoc();
  drawHotspots();
});
canvas.addEventListener('pointermove', ev => {
  if (!ed.active || !ed.doc) return;
  const [x, y] = point(ev);
  const d = ed.drag;
  if (!d) {
    const h = handleAt(x, y);
    canvas.style.cursor = h === null ? (gaugeAt(x, y) !== null ? 'move' : 'default')
      : (h === 0 || h === 2 ? 'nwse-resize' : 'nesw-resize');
    return;
  }
  const g = ed.doc.gauges[d.i];
  if (d.kind === 'move') {
    g.at = snap(d.i, [d.at[0] + x - d.from[0], d.at[1] + y - d.from[1]]);
  } else {
    // The scale that takes the pointer's corner to the pointer, the same in both directions.
    const s = Math.max(Math.abs(x - d.anchor[0]) / g.size[0], Math.abs(y - d.anchor[1]) / g.size[1]);
    // In steps of 0.05: the scales a designer writes (1.25, 1.5, 2).
    g.scale = Math.min(maxScale, Math.max(minScale, Math.round(s * 20) / 20));
    const [w, h] = shownSize(g);
    g.at = [d.handle === 1 || d.handle === 2 ? d.anchor[0] : d.anchor[0] - w,
            d.handle >= 2 ? d.anchor[1] : d.anchor[1] - h];
  }
  d.moved = true;
  preview();
  showDoc();
});
const drop = () => {
  const d = ed.drag;
  ed.drag = null;
  ed.guides = [];
  if (!d || !d.moved) { drawHotspots(); return; }
  const next = ed.doc;
  ed.doc = d.before;
  if (snapshot(next) !== snapshot(d.before)) commit(next);
  drawHotspots();
};
canvas.addEventListener('pointerup', drop);
canvas.addEventListener('pointercancel', drop);
canvas.addEventListener('dragover', ev => { if (ed.active) ev.preventDefault(); });
canvas.addEventListener('drop', ev => {
  if (!ed.active) return;
  ev.preventDefault();
  const name = ev.dataTransfer.getData('text/x-vk4-module');
  const m = ed.palette && ed.palette.find(p => p.module === name);
  if (m) add(m, snap(-1, point(ev), m.size));
});

// Arrow keys move the selected gauge by a pixel (ten with shift); the host hears of it
// when the keys rest.
let nudge = null;
document.addEventListener('keydown', ev => {
  if (!ed.active || ev.target.closest('input, select, textarea')) return;
  const mod = ev.ctrlKey || ev.metaKey;
  if (mod && ev.key.toLowerCase() === 'z') { ev.preventDefault(); (ev.shiftKey ? redo : undo)(); return; }
  if (mod && ev.key.toLowerCase() === 'y') { ev.preventDefault(); redo(); return; }
  if (mod && ev.key.toLowerCase() === 's') { ev.preventDefault(); save(); return; }
  if (ed.selected === null) return;
  if (ev.key === 'Delete' || ev.key === 'Backspace') { ev.preventDefault(); remove(); return; }
  const step = ev.shiftKey ? 10 : 1;
  const move = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] }[ev.key];
  if (!move) return;
  ev.preventDefault();
  if (!nudge) nudge = { before: copy(ed.doc) };
  const g = ed.doc.gauges[ed.selected];
  g.at = [g.at[0] + move[0], g.at[1] + move[1]];
  preview();
  showDoc();
  clearTimeout(nudge.timer);
  nudge.timer = setTimeout(() => {
    const next = ed.doc;
    ed.doc = nudge.before;
    nudge = null;
    commit(next);
  }, 250);
});

// ---- the overlay: selection, handles, guides, the gauges a warning names
function drawMarks(o) {
  if (!ed.doc) return;
  const view = shownView();
  const px = 1 / cssPerPanel();
  ed.warnings.forEach((w, n) => {
    for (const i of w.gauges) {
      const g = ed.doc.gauges[i];
      if (!g) continue;
      const [sw, sh] = shownSize(g);
      o.strokeStyle = n === ed.hovered ? 'rgb(255, 80, 60)' : 'rgba(255, 120, 60, 0.7)';
      o.lineWidth = (n === ed.hovered ? 3 : 1.5) * px;
      o.setLineDash(n === ed.hovered ? [] : [4 * px, 3 * px]);
      o.strokeRect(g.at[0], g.at[1], sw, sh);
    }
  });
  o.setLineDash([]);
  o.strokeStyle = 'rgb(80, 200, 255)';
  o.lineWidth = px;
  for (const [axis, v] of ed.guides) {
    o.beginPath();
    if (axis === 'x') { o.moveTo(v, view.y); o.lineTo(v, view.y + view.h); } else { o.moveTo(view.x, v); o.lineTo(view.x + view.w, v); }
    o.stroke();
  }
  if (ed.selected === null || !ed.doc.gauges[ed.selected]) return;
  const g = ed.doc.gauges[ed.selected], [w, h] = shownSize(g);
  o.lineWidth = 2 * px;
  o.strokeRect(g.at[0], g.at[1], w, h);
  o.fillStyle = 'rgb(80, 200, 255)';
  for (const [cx, cy] of [[0, 0], [w, 0], [w, h], [0, h]])
    o.fillRect(g.at[0] + cx - 4 * px, g.at[1] + cy - 4 * px, 8 * px, 8 * px);
  o.font = `${12 * px}px system-ui, sans-serif`;
  const label = `${g.name || g.module}  ${g.at[0]}, ${g.at[1]}  ×${g.scale}`;
  // Above the gauge, or below it where the panel's top edge would cut it off.
  const top = g.at[1] - 16 * px >= view.y ? g.at[1] - 16 * px : g.at[1] + h + 2 * px;
  o.fillStyle = 'rgba(0, 0, 0, 0.75)';
  o.fillRect(g.at[0], top, o.measureText(label).width + 8 * px, 15 * px);
  o.fillStyle = 'rgb(180, 230, 255)';
  o.fillText(label, g.at[0] + 4 * px, top + 11 * px);
}
setMarks({ active: () => ed.active, draw: drawMarks });

// ---- the controls
toggle.addEventListener('click', () => (ed.active ? close() : open()));
$('edit-undo').addEventListener('click', undo);
$('edit-redo').addEventListener('click', redo);
$('edit-save').addEventListener('click', save);
$('edit-reload').addEventListener('click', reload);
$('edit-remove').addEventListener('click', remove);
$('edit-front').addEventListener('click', () => restack(true));
$('edit-back').addEventListener('click', () => restack(false));
$('edit-palette-filter').addEventListener('input', filterPalette);
const whole = (v, lo, hi) => Math.min(hi, Math.max(lo, Math.round(Number(v) || 0)));
const panelChange = () => {
  const next = copy(ed.doc);
  next.size = [whole($('edit-width').value, 1, 16384), whole($('edit-height').value, 1, 16384)];
  next.colour = $('edit-colour').value;
  if (snapshot(next) !== snapshot(ed.doc)) commit(next);
};
for (const id of ['edit-width', 'edit-height', 'edit-colour']) $(id).addEventListener('change', panelChange);
$('edit-x').addEventListener('change', () => changeSelected(g => { g.at[0] = whole($('edit-x').value, -16384, 16384); }));
$('edit-y').addEventListener('change', () => changeSelected(g => { g.at[1] = whole($('edit-y').value, -16384, 16384); }));
$('edit-scale').addEventListener('change', () => changeSelected(g => {
  g.scale = Math.min(maxScale, Math.max(minScale, Number($('edit-scale').value) || 1));
}));

