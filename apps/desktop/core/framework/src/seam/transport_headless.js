// The seam's transport in the headless backend: one WebSocket to the program per document.
// request(text) sends a page message and resolves with the reply that carries the same id;
// texts queue until the socket opens. Messages without a waiting id (events, the window closing)
// go to the onMessage handler. When the socket closes, every waiting request is rejected, so no
// promise of the page waits for an answer that cannot come.
(() => {
  "use strict";
  const socketUrl = new URL("/__zr/ws", location.href);
  socketUrl.protocol = location.protocol === "https:" ? "wss:" : "ws:";
  socketUrl.search = "?label=" + encodeURIComponent(zrLabel);
  const socket = new WebSocket(socketUrl.href);
  const waiting = new Map(); // id → { resolve, reject }
  const queued = [];
  let onUnasked = () => {};
  let closed = false;
  const closedText = "conexão com o programa encerrada";

  socket.addEventListener("open", () => {
    for (const text of queued.splice(0)) socket.send(text);
  });
  socket.addEventListener("message", (event) => {
    if (typeof event.data !== "string") return;
    let id;
    try {
      id = JSON.parse(event.data).id;
    } catch (_) {
      return;
    }
    const pending = id === undefined ? undefined : waiting.get(id);
    if (pending) {
      waiting.delete(id);
      pending.resolve(event.data);
    } else {
      onUnasked(event.data);
    }
  });
  socket.addEventListener("close", () => {
    closed = true;
    queued.length = 0;
    for (const pending of waiting.values()) pending.reject(closedText);
    waiting.clear();
  });

  return Object.freeze({
    request(text) {
      if (closed) return Promise.reject(closedText);
      let id;
      try {
        id = JSON.parse(text).id;
      } catch (e) {
        return Promise.reject(String(e));
      }
      return new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject });
        if (socket.readyState === WebSocket.OPEN) socket.send(text);
        else queued.push(text);
      });
    },
    onMessage(handler) {
      onUnasked = handler;
    },
  });
})()
