// Where things are on the panel: the mapping from the page's pointer to panel pixels and
// from panel pixels to a gauge's own, and the snapping of a moved gauge. Pure functions,
// the same in the browser and under Node's test runner.

// The part of the panel a gauge covers: its picture at its scale, whole pixels.
export const shownSize = g => [Math.ceil(g.size[0] * g.scale), Math.ceil(g.size[1] * g.scale)];

// The panel point under a pointer at (clientX, clientY) on a canvas whose client rectangle
// is `rect` and which shows `view` (x, y, w, h in panel pixels); whole pixels if `whole`.
export function panelPoint(rect, view, clientX, clientY, whole = true) {
  const x = view.x + (clientX - rect.left) * view.w / rect.width;
  const y = view.y + (clientY - rect.top) * view.h / rect.height;
  return whole ? [Math.floor(x), Math.floor(y)] : [x, y];
}

// The gauge pixel under panel pixel (x, y): the one whose enlarged square holds the panel
// pixel's centre, as the host maps it; null off the gauge's picture.
export function gaugePixel(g, x, y) {
  const lx = Math.floor((x - g.at[0] + 0.5) / g.scale), ly = Math.floor((y - g.at[1] + 0.5) / g.scale);
  if (lx < 0 || ly < 0 || lx >= g.size[0] || ly >= g.size[1]) return null;
  return [lx, ly];
}

// The mouse area under panel pixel (x, y): the topmost gauge shown there takes the point,
// whether or not one of its areas holds it (then null).
export function areaAt(gauges, x, y, shown = () => true) {
  for (let i = gauges.length - 1; i >= 0; --i) {
    const g = gauges[i];
    if (!shown(g)) continue;
    const p = gaugePixel(g, x, y);
    if (!p) continue;
    const [lx, ly] = p;
    for (const a of g.areas)
      if (lx >= a.box[0] && ly >= a.box[1] && lx < a.box[0] + a.box[2] && ly < a.box[1] + a.box[3]) return a;
    return null;
  }
  return null;
}

// The part of the panel that holds these gauges.
export function cropTo(gauges) {
  const x0 = Math.min(...gauges.map(g => g.at[0])), y0 = Math.min(...gauges.map(g => g.at[1]));
  const x1 = Math.max(...gauges.map(g => g.at[0] + shownSize(g)[0]));
  const y1 = Math.max(...gauges.map(g => g.at[1] + shownSize(g)[1]));
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

// Where a gauge moved to `at` (its left and top edges) comes to rest, and the guide lines
// to show: each edge snaps to another gauge's edge or the panel's (`doc.size`) within
// `reach` panel pixels, the nearest first; otherwise it rounds to the grid (0: to whole
// pixels). `i` is the moved gauge's index in doc.gauges (-1 for one not placed yet), `size`
// the part of the panel it covers.
export function snap(doc, i, at, size, { grid = 0, reach = 0, edges = true } = {}) {
  const guides = [];
  const rest = at.map((v, axis) => {
    let best = null;
    if (edges) {
      const lines = [0, doc.size[axis]];
      doc.gauges.forEach((o, j) => {
        if (j !== i) lines.push(o.at[axis], o.at[axis] + shownSize(o)[axis]);
      });
      for (const e of lines)
        for (const offset of [0, size[axis]]) {
          const d = Math.abs(v + offset - e);
          if (d <= reach && (!best || d < best.d)) best = { d, at: e - offset, line: e };
        }
    }
    if (best) { guides.push([axis ? 'y' : 'x', best.line]); return best.at; }
    return grid > 0 ? Math.round(v / grid) * grid : Math.round(v);
  });
  return { at: rest, guides };
}

// ---- zoom
// What a URL may ask for, and the largest canvas browsers draw reliably (beyond it one
// may stay blank without a word).
export const zoomRange = [0.25, 8];
export const maxCanvasSide = 16384;
export const maxCanvasPixels = 2 ** 27;

const percent = z => `${Math.round(z * 100)}%`;

// The zoom a URL asks for ('fit' or a number) as the page shows it, and a note when that
// is not what was asked.
export function askedZoom(text) {
  if (text === 'fit') return { zoom: 'fit', note: '' };
  const n = Number(text);
  if (!Number.isFinite(n) || !(n > 0)) return { zoom: '1', note: `zoom ${text} is not a zoom: shown at 100%` };
  const z = Math.min(Math.max(n, zoomRange[0]), zoomRange[1]);
  return { zoom: String(z), note: z === n ? '' : `zoom ${text} is beyond ${percent(zoomRange[0])} to ${percent(zoomRange[1])}: shown at ${percent(z)}` };
}

// Canvas pixels per panel pixel for a panel w x h at `scale` on a screen with `dpr` device
// pixels per CSS pixel: as asked, but never a canvas larger than a browser draws.
export function canvasScale(scale, w, h, dpr) {
  return Math.min(scale * dpr, maxCanvasSide / w, maxCanvasSide / h, Math.sqrt(maxCanvasPixels / (w * h)));
}
