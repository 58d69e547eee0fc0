// The page's line to the server: the JSON API, and the stream of messages. One WebSocket
// takes the stream in (a frame holds one or more JSON lines) and the mouse out; lost, it is
// opened again every half second until the server answers. Where the socket never opens
// but the server answers (a proxy that does not pass WebSockets), the page follows the
// same stream as Server-Sent Events and presses by POST.

export const link = { transport: 'socket' };

export async function api(path, body) {
  const r = await fetch(path, body === undefined ? {} : {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  const j = await r.json();
  if (!r.ok) throw new Error(j.error || r.statusText);
  return j;
}

let socket = null;
let asked = 0;
let unopened = 0;            // sockets in a row that never opened
const replies = new Map();  // request id -> what to do with the server's reply

// Follows the stream: `receive(message)` for each message, `lost()` when the server is gone.
export function connect(receive, lost) {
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
      if (answers) return follow(receive, lost);
    }
    setTimeout(() => connect(receive, lost), 500);
  };
}

function follow(receive, lost) {
  link.transport = 'events';
  const source = new EventSource('/api/stream');
  source.onmessage = ev => receive(JSON.parse(ev.data));
  source.onerror = lost;
}

// A mouse press or release: over the socket when it is open (the quickest way to the host).
export function mouse(request, failed) {
  if (!socket) return api('/api/mouse', request).catch(failed);
  const id = ++asked;
  replies.set(id, m => { if (m.error) failed(new Error(m.error)); });
  socket.send(JSON.stringify({ id, mouse: request }));
}
