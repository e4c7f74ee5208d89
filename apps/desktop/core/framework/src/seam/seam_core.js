// The page's one way to the program, injected before any page script runs. The native side
// prepends two definitions: `zrLabel` (this window's label, a JSON string) and `zrTransport`
// (see transport_gtk.js / transport_headless.js): request(text) → Promise of the reply text, and
// onMessage(handler) for what the program sends unasked (events, the window closing).
//
// Page → program: {"id": N, "cmd": name, "args": {...}}. A name with a "." is a framework
// operation ("window.close", "event.listen"); any other name is an application command.
// Reply: {"id": N, "ok": true, "value": ...} or {"id": N, "ok": false, "error": ...}.
// Program → page: {"event": name, "payload": ...} or {"closed": true}.
(function installSeam(zrLabel, zrTransport) {
  "use strict";
  let nextId = 1;
  const listeners = new Map(); // event name → Set of handlers

  function invoke(cmd, args) {
    const id = nextId++;
    let text;
    try {
      text = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return zrTransport.request(text).then((replyText) => {
      const reply = JSON.parse(replyText);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  zrTransport.onMessage((text) => {
    let message;
    try {
      message = JSON.parse(text);
    } catch (_) {
      return;
    }
    if (message.closed) {
      listeners.clear();
      location.replace("about:blank");
      return;
    }
    const handlers = listeners.get(message.event);
    if (!handlers) return; // nobody listens: the event is lost
    for (const handler of [...handlers]) {
      try {
        handler({ event: message.event, payload: message.payload });
      } catch (e) {
        console.error(e);
      }
    }
  });

  // Resolves to a function that stops this handler. The program is asked to deliver an event
  // only while some handler of this page listens to it.
  async function listen(event, handler) {
    const name = String(event);
    let handlers = listeners.get(name);
    if (!handlers) {
      handlers = new Set();
      listeners.set(name, handlers);
      await invoke("event.listen", { event: name });
    }
    handlers.add(handler);
    return async function unlisten() {
      const set = listeners.get(name);
      if (!set || !set.delete(handler) || set.size > 0) return;
      listeners.delete(name);
      await invoke("event.unlisten", { event: name });
    };
  }

  const win = Object.freeze({
    close: () => invoke("window.close"),
    setFocus: () => invoke("window.set_focus"),
    setTitle: (title) => invoke("window.set_title", { title: String(title) }),
    setFullscreen: (on) => invoke("window.set_fullscreen", { value: !!on }),
    isFullscreen: () => invoke("window.is_fullscreen"),
    isVisible: () => invoke("window.is_visible"),
    isMinimized: () => invoke("window.is_minimized"),
    title: () => invoke("window.title"),
  });

  Object.defineProperty(window, "__zr", {
    value: Object.freeze({ label: zrLabel, invoke, listen, window: win }),
    writable: false,
    configurable: false,
  });
})(zrLabel, zrTransport);
