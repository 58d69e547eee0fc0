// The canvas view of the panel: the panel and its bitmaps and fonts fetched, fitted to the
// space it has (or zoomed), and drawn at the display's rate from the element states the
// host computed, placed as its renderer places them; the mouse areas and the editor's
// marks drawn on an overlay.
import { api } from './stream.js';
import { canvasScale, cropTo, panelPoint, shownSize } from './geometry.js';
import { mergeStates } from './messages.js';

const canvas = document.getElementById('panel');
const overlay = document.getElementById('hotspots');
const ctx = canvas.getContext('2d');

let panel = null;            // /api/panel
let images = new Map();      // "module/bitmap/transparent" -> ImageBitmap
let backdrop = null;
let states = [];             // per gauge: the element states last streamed
let view = { x: 0, y: 0, w: 1, h: 1 };  // the part of the panel shown, in panel pixels
let limitNote = '';         // why the zoom shown is less than asked, or ''
const zoomHooks = [];
let zoom = 'fit', k = 1;     // k: canvas pixels per panel pixel (zoom x device pixels)
let dirty = null;            // gauge indexes to draw again; 'all' for everything
let frameRequested = false;
let only = null;             // the names of the gauges shown, or null for all
let marks = null;            // the editor's overlay: { active(), draw(context) }
let lastSeq = 0;             // the last message's whose states are in `states`
const loadedHooks = [];
// What the tests and the console may read.
export const stats = { frames: 0, drawnSeq: 0 };

export const currentPanel = () => panel;
export const shownView = () => ({ ...view });
export const shows = g => !only || only.has(g.name);
// The panel point under a pointer event; fractions of a pixel if not `whole`.
export const pointOf = (ev, whole = true) =>
  panelPoint(canvas.getBoundingClientRect(), view, ev.clientX, ev.clientY, whole);
// How many CSS pixels a panel pixel takes on the screen.
export const cssPerPanel = () => canvas.getBoundingClientRect().width / view.w;

export function showOnly(names) { only = names; }
export function onLoaded(f) { loadedHooks.push(f); }
// Told when the zoom shown stops or starts being less than asked (a canvas too large).
export function onZoomLimited(f) { zoomHooks.push(f); }
export const zoomLimited = () => limitNote;
export function setMarks(m) { marks = m; }

const key = (m, id, t) => `${m}/${id}/${t ? 1 : 0}`;

// The panel and everything it draws with: bitmaps and fonts, each fetched once.
export async function loadPanel() {
  const p = await api('/api/panel');
  // Bitmaps are the modules' own: kept while the host that loaded them lives (an edit
  // that moves or adds gauges fetches only the new ones).
  const version = `${p.instance}.${p.bitmaps}`;
  const reuse = panel && panel.instance === p.instance && panel.bitmaps === p.bitmaps;
  const wanted = new Map();
  for (const g of p.gauges) {
    g.shown = shownSize(g);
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
  const shown = p.gauges.filter(shows);
  view = only && shown.length ? cropTo(shown) : { x: 0, y: 0, w: p.size[0], h: p.size[1] };
  fit();
  for (const f of loadedHooks) f(p);
}

// The canvas's size: the panel fitted to the space it has (or at the zoom chosen), with
// as many canvas pixels as the screen has, so that it is crisp on a dense screen.
export function fit() {
  if (!panel) return;
  const stage = document.getElementById('stage');
  let scale = zoom === 'fit'
    ? Math.min(stage.clientWidth / view.w, stage.clientHeight / view.h) : Number(zoom);
  if (!(scale > 0)) scale = 1;
  const dpr = window.devicePixelRatio || 1;
  k = canvasScale(scale, view.w, view.h, dpr);
  const note = k < scale * dpr * 0.999
    ? `the panel at ${Math.round(scale * 100)}% is larger than a browser draws: shown at ${Math.round(k / dpr * 100)}%` : '';
  if (note !== limitNote) { limitNote = note; for (const f of zoomHooks) f(); }
  canvas.width = overlay.width = Math.max(1, Math.round(view.w * k));
  canvas.height = overlay.height = Math.max(1, Math.round(view.h * k));
  canvas.style.width = overlay.style.width = `${canvas.width / dpr}px`;
  canvas.style.height = overlay.style.height = `${canvas.height / dpr}px`;
  redraw('all');
  drawHotspots();
}
new ResizeObserver(() => { if (zoom === 'fit') fit(); }).observe(document.getElementById('stage'));
window.matchMedia('(resolution: 1dppx)').addEventListener?.('change', fit);

export function setZoom(z) {
  zoom = z;
  fit();
}

// Draws again at the next frame: 'all', or what is already due.
export function redraw(which) {
  if (which !== undefined) dirty = which;
  if (!frameRequested) { frameRequested = true; requestAnimationFrame(draw); }
}

// A stream message taken in: its element states, drawn at the next frame.
export function takeStates(m) {
  dirty = mergeStates(states, dirty, m);
  lastSeq = m.seq;
  redraw();
}

// An edit's gauge places shown at once, before the host has them.
export function placeGauges(places) {
  if (!panel) return;
  for (const { id, at, scale } of places) {
    const p = panel.gauges.find(x => x.id === id && id !== undefined);
    if (!p) continue;
    p.at = [...at];
    p.scale = scale;
    p.shown = shownSize(p);
  }
  redraw('all');
  drawHotspots();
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
      if (!shows(g)) return;
      if (g.at[0] < x + w && x < g.at[0] + g.shown[0] && g.at[1] < y + h && y < g.at[1] + g.shown[1])
        drawGauge(g, i);
    });
    ctx.restore();
  }
  dirty = null;
  stats.frames++;
  stats.drawnSeq = lastSeq;
}

export function drawHotspots() {
  const o = overlay.getContext('2d');
  o.setTransform(1, 0, 0, 1, 0, 0);
  o.clearRect(0, 0, overlay.width, overlay.height);
  const hotspots = document.getElementById('show-hotspots').checked;
  const marking = Boolean(marks && marks.active());
  overlay.hidden = !hotspots && !marking;
  if (!panel || overlay.hidden) return;
  o.setTransform(k, 0, 0, k, -view.x * k, -view.y * k);
  if (marking) marks.draw(o);
  if (!hotspots) return;
  o.font = 'bold 10px system-ui, sans-serif';
  o.lineWidth = 1 / k;
  for (const g of panel.gauges) {
    if (!shows(g)) continue;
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
