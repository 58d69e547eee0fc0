// The stream's messages as the page takes them in. Each holds what changed since the last
// (gauges' element states, events, variables, a scenario's progress); a snapshot holds
// everything. Pure functions over the page's copy of the states.

// Takes a message's gauge states into `states` (one entry per gauge) and returns what must
// be drawn again: 'all', a Set of gauge indexes (added to `dirty`), or `dirty` unchanged.
export function mergeStates(states, dirty, m) {
  if (m.snapshot) {
    for (const [i, s] of m.gauges) states[i] = s;
    return 'all';
  }
  if (!m.gauges) return dirty;
  if (dirty !== 'all') dirty = dirty || new Set();
  for (const [i, s] of m.gauges) {
    states[i] = s;
    if (dirty !== 'all') dirty.add(i);
  }
  return dirty;
}

// Whether a message needs the panel fetched first: a new server, or another panel (a
// scenario's, or the live one back, or an edit).
export function needsPanel(panel, m) {
  if (m.snapshot && (!panel || m.instance !== panel.instance)) return true;
  return Boolean(panel) && m.panel !== panel.panel;
}

// Of the messages that waited while the panel was fetched, those that belong to it.
export const forPanel = (queued, panel) => queued.filter(q => q.panel === panel.panel || q.snapshot);

// Whether the panel changed again while it was fetched (edits in a row).
export const changedSince = (queued, panel) => queued.some(q => q.panel > panel.panel);
