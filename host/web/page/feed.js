// The outside feed in the side panel: where it comes from, how it is doing, and which
// variables it supplies. feedText() is the pure part (what the page says for a state).

// What the page says of a feed's state: the line, its class, and a note for the status
// line when the picture is not live (null while it is).
export function feedText(s) {
  if (!s) return null;
  const rate = `${s.rate} packet${s.rate === 1 ? '' : 's'} a second`;
  const age = s.age === null || s.age === undefined ? '' : `, the last ${s.age.toFixed(1)} s ago`;
  switch (s.state) {
    case 'waiting':
      return { line: `waiting for ${s.source}: nothing received yet`, cls: 'waiting', note: 'waiting for the feed' };
    case 'start-up':
      return { line: `${s.source} is starting up: its values are not shown yet (${rate})`, cls: 'waiting', note: 'the feed is starting up' };
    case 'live':
      return { line: `live from ${s.source}: ${rate}${age}`, cls: 'live', note: null };
    case 'lost':
      return { line: `lost ${s.source}: nothing for ${s.age.toFixed(1)} s; the needles hold`, cls: 'lost', note: 'FEED LOST: the needles hold' };
    case 'ended':
      return { line: `${s.source} has ended; the needles hold`, cls: 'lost', note: 'the recording has ended: the needles hold' };
    default:
      return { line: `${s.source}: ${s.state}`, cls: 'waiting', note: null };
  }
}

// The counts of what was dropped, as a line ('' when nothing was).
export function droppedText(dropped) {
  const parts = Object.entries(dropped || {}).map(([why, n]) => `${n} ${why}`);
  return parts.length ? `dropped or held: ${parts.join(', ')}` : '';
}

let shownNote = null;
export const feedNote = () => shownNote;

// The feed's state as the host sent it.
export function showFeed(s) {
  const section = document.getElementById('feed');
  const t = feedText(s);
  section.hidden = !t;
  shownNote = t ? t.note : null;
  if (!t) return;
  const state = document.getElementById('feed-state');
  state.textContent = t.line;
  state.className = t.cls;
  document.getElementById('feed-dropped').textContent = droppedText(s.dropped);
  document.getElementById('feed-controls').textContent =
    `the panel's controls: ${s.controls}${s.sent ? `; ${s.sent} sent` : ''}`;
}

// Which variables come from the feed (the panel's description says); the rest the model
// computes or holds.
export function feedOrigins(panel) {
  const f = panel && panel.feed;
  return f ? { variables: f.variables || {}, model: f.model } : null;
}
