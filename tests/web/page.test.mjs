// Unit tests of the page's pure modules (node --test): where a pointer lands on the panel
// and on a gauge, where a dragged gauge snaps to, the editor's undo history, how the
// stream's messages are taken in, and what the side panel says of a feed.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  areaAt, askedZoom, canvasScale, cropTo, gaugePixel, panelPoint, shownSize, snap,
} from '../../host/web/page/geometry.js';
import { droppedText, feedText } from '../../host/web/page/feed.js';
import { History } from '../../host/web/page/history.js';
import { changedSince, forPanel, mergeStates, needsPanel } from '../../host/web/page/messages.js';

// A 40 x 50 gauge at (100, 50), shown 1.5 times as large, with one area over its left half.
const battery = { name: 'bat', at: [100, 50], size: [40, 50], scale: 1.5, areas: [{ box: [0, 0, 20, 50], id: 'switch' }] };

describe('the pointer on the panel', () => {
  it('maps a panel pixel to the gauge pixel whose enlarged square holds its centre', () => {
    const cases = [
      [[100, 50], [0, 0]],
      [[101, 51], [1, 1]],      // 1.5 / 1.5: the centre is on gauge pixel 1's edge
      [[157, 121], [38, 47]],   // 57.5 / 1.5 = 38.3, 71.5 / 1.5 = 47.7
      [[159, 124], [39, 49]],   // the picture's last pixel
      [[160, 86], null],        // 60.5 / 1.5 = 40.3: off the picture
      [[130, 125], null],       // 75.5 / 1.5 = 50.3: below it
      [[99, 86], null],         // left of it
    ];
    for (const [[x, y], want] of cases) assert.deepEqual(gaugePixel(battery, x, y), want, `${x}, ${y}`);
  });

  it('gives the topmost gauge the point, even where none of its areas is', () => {
    const over = { name: 'over', at: [100, 50], size: [30, 30], scale: 1, areas: [{ box: [20, 0, 10, 10], id: 'top' }] };
    assert.equal(areaAt([battery, over], 105, 55)?.id, undefined);   // over's picture, outside its area
    assert.equal(areaAt([battery, over], 121, 51)?.id, 'top');
    assert.equal(areaAt([battery, over], 105, 85)?.id, 'switch');    // below over: the battery's
    assert.equal(areaAt([battery, over], 105, 55, g => g.name !== 'over')?.id, 'switch');
    assert.equal(areaAt([battery], 140, 55), null);                  // the battery's right half
  });

  it('maps the pointer to the panel through the view and the canvas on the screen', () => {
    const rect = { left: 10, top: 20, width: 200, height: 100 };
    const view = { x: 50, y: 0, w: 400, h: 200 };
    assert.deepEqual(panelPoint(rect, view, 110, 70), [250, 100]);
    assert.deepEqual(panelPoint(rect, view, 10.25, 20.75), [50, 1]);
    assert.deepEqual(panelPoint(rect, view, 10.25, 20.75, false), [50.5, 1.5]);
  });

  it('covers whole pixels at a scale, and crops the view to the gauges', () => {
    assert.deepEqual(shownSize(battery), [60, 75]);
    assert.deepEqual(shownSize({ size: [41, 3], scale: 0.25 }), [11, 1]);
    const other = { at: [300, 10], size: [20, 20], scale: 1 };
    assert.deepEqual(cropTo([battery, other]), { x: 100, y: 10, w: 220, h: 115 });
  });
});

describe('snapping a dragged gauge', () => {
  const doc = { size: [400, 300], gauges: [{ at: [100, 100], size: [50, 40], scale: 1 }, { at: [0, 0], size: [30, 30], scale: 1 }] };
  const options = { reach: 5, grid: 0, edges: true };

  it('takes another gauge\'s or the panel\'s edge within reach, with its guide', () => {
    // The left edge to the first gauge's right edge (150), the top to nothing: rounded.
    assert.deepEqual(snap(doc, 1, [152.4, 10.4], [30, 30], options), { at: [150, 10], guides: [['x', 150]] });
    // The right edge (368 + 30) to the panel's (400), the bottom (267 + 30) to it too (300).
    assert.deepEqual(snap(doc, 1, [368, 267], [30, 30], options), { at: [370, 270], guides: [['x', 400], ['y', 300]] });
    // The nearest edge wins: 97 is 3 from 100 (the top), 97 + 30 is 13 from 140.
    assert.deepEqual(snap(doc, 1, [200, 97], [30, 30], options).at, [200, 100]);
    // Exactly at reach still snaps.
    assert.deepEqual(snap(doc, 1, [155, 10], [30, 30], options).at, [150, 10]);
  });

  it('does not snap a gauge to itself, nor beyond reach', () => {
    const alone = { size: [400, 300], gauges: [{ at: [100, 100], size: [50, 40], scale: 1 }] };
    assert.deepEqual(snap(alone, 0, [101, 141], [50, 40], options), { at: [101, 141], guides: [] });
    assert.deepEqual(snap(doc, 1, [156, 10], [30, 30], options).guides, []);
  });

  it('rounds to the grid when edges are off or out of reach', () => {
    assert.deepEqual(snap(doc, 1, [13, 11], [30, 30], { reach: 5, grid: 8, edges: false }), { at: [16, 8], guides: [] });
    assert.deepEqual(snap(doc, 1, [13, 11], [30, 30], { reach: 1, grid: 8, edges: true }).at, [16, 8]);
  });
});

describe('the editor\'s history', () => {
  it('undoes and redoes in order, and a new change forgets what was undone', () => {
    const h = new History();
    assert.equal(h.undo('a'), null);
    h.commit('a');            // a -> b
    h.commit('b');            // b -> c
    assert.equal(h.undo('c'), 'b');
    assert.equal(h.undo('b'), 'a');
    assert.equal(h.canUndo, false);
    assert.equal(h.redo('a'), 'b');
    assert.equal(h.canRedo, true);
    h.commit('b');            // b -> d: c is forgotten
    assert.equal(h.canRedo, false);
    assert.equal(h.redo('d'), null);
    assert.equal(h.undo('d'), 'b');
  });
});

describe('the stream\'s messages', () => {
  it('takes states in and says what to draw again', () => {
    const states = [null, null, null];
    assert.equal(mergeStates(states, null, { seq: 1, snapshot: true, gauges: [[0, [1]], [2, [3]]] }), 'all');
    assert.deepEqual(states, [[1], null, [3]]);
    const dirty = mergeStates(states, null, { seq: 2, gauges: [[1, [5]]] });
    assert.deepEqual([...dirty], [1]);
    assert.deepEqual([...mergeStates(states, dirty, { seq: 3, gauges: [[2, [6]]] })], [1, 2]);
    assert.equal(mergeStates(states, 'all', { seq: 4, gauges: [[0, [7]]] }), 'all');
    assert.equal(mergeStates(states, null, { seq: 5, events: [] }), null);
    assert.deepEqual(states, [[7], [5], [6]]);
  });

  it('fetches the panel first for a new server or another panel', () => {
    const panel = { instance: 'a', panel: 3 };
    assert.equal(needsPanel(null, { snapshot: true, instance: 'a', panel: 3 }), true);
    assert.equal(needsPanel(panel, { snapshot: true, instance: 'b', panel: 3 }), true);
    assert.equal(needsPanel(panel, { seq: 9, panel: 4 }), true);
    assert.equal(needsPanel(panel, { seq: 9, panel: 3 }), false);
    assert.equal(needsPanel(panel, { snapshot: true, instance: 'a', panel: 3 }), false);
  });

  it('keeps of the waiting messages those of the panel fetched', () => {
    const queued = [{ seq: 1, panel: 2 }, { seq: 2, panel: 3 }, { seq: 3, panel: 2, snapshot: true }];
    assert.deepEqual(forPanel(queued, { panel: 3 }).map(m => m.seq), [2, 3]);
    assert.equal(changedSince(queued, { panel: 3 }), false);
    assert.equal(changedSince(queued, { panel: 2 }), true);
  });
});

describe('zoom', () => {
  it('takes 0.25 to 8 or fit from the URL, and says so when it shows another', () => {
    const cases = [
      ['fit', 'fit', ''], ['1.5', '1.5', ''], ['0.25', '0.25', ''], ['8', '8', ''],
      ['1e6', '8', 'zoom 1e6 is beyond 25% to 800%: shown at 800%'],
      ['0.01', '0.25', 'zoom 0.01 is beyond 25% to 800%: shown at 25%'],
      ['-2', '1', 'zoom -2 is not a zoom: shown at 100%'],
      ['banana', '1', 'zoom banana is not a zoom: shown at 100%'],
      ['Infinity', '1', 'zoom Infinity is not a zoom: shown at 100%'],
    ];
    for (const [text, zoom, note] of cases) assert.deepEqual(askedZoom(text), { zoom, note }, text);
  });
  it('never makes a canvas larger than a browser draws', () => {
    // As asked while it fits; then 16384 pixels a side, and 2^27 pixels in all.
    assert.equal(canvasScale(2, 1000, 800, 1), 2);
    assert.equal(canvasScale(2, 1000, 800, 2), 4);
    assert.equal(canvasScale(8, 4000, 100, 1), 4.096);
    assert.equal(canvasScale(8, 100, 8192, 1), 2);
    assert.equal(canvasScale(8, 4096, 4096, 1), Math.sqrt(2 ** 27 / 4096 ** 2));
  });
});

describe('the feed in the side panel', () => {
  it('says how the feed is doing, and the status line says when the picture is not live', () => {
    const base = { source: 'FlightGear on udp 127.0.0.1:5500', rate: 30, age: 0.02 };
    const cases = [
      [{ ...base, state: 'live' }, 'live from FlightGear on udp 127.0.0.1:5500: 30 packets a second, the last 0.0 s ago', null],
      [{ ...base, state: 'live', rate: 1, age: 0.95 }, 'live from FlightGear on udp 127.0.0.1:5500: 1 packet a second, the last 0.9 s ago', null],
      [{ ...base, state: 'lost', rate: 0, age: 3.25 }, 'lost FlightGear on udp 127.0.0.1:5500: nothing for 3.3 s; the needles hold', 'FEED LOST: the needles hold'],
      [{ ...base, state: 'waiting', age: null }, 'waiting for FlightGear on udp 127.0.0.1:5500: nothing received yet', 'waiting for the feed'],
      [{ ...base, state: 'start-up' }, 'FlightGear on udp 127.0.0.1:5500 is starting up: its values are not shown yet (30 packets a second)', 'the feed is starting up'],
      [{ ...base, state: 'ended', source: 'the recording f.jsonl' }, 'the recording f.jsonl has ended; the needles hold', 'the recording has ended: the needles hold'],
    ];
    for (const [status, line, note] of cases) {
      const t = feedText(status);
      assert.equal(t.line, line);
      assert.equal(t.note, note, line);
    }
    assert.equal(feedText(null), null);
  });

  it('lists what was dropped, and nothing when nothing was', () => {
    assert.equal(droppedText({}), '');
    assert.equal(droppedText({ 'malformed packets': 2, 'start-up frames': 40 }),
      'dropped or held: 2 malformed packets, 40 start-up frames');
  });
});
