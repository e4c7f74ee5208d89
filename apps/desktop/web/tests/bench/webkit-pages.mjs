// The pages of a program's real WebKitGTK windows, reached through WebKit's own remote
// inspector: with WEBKIT_INSPECTOR_HTTP_SERVER in its environment the program lists its pages
// on that loopback port and takes inspector connections there. The benchmark evaluates small
// expressions in the viewer page with it. Every evaluation opens a connection of its own and
// closes it, so no inspector stays attached while a phase is measured.
//
// Needs a Node with WebSocket (node --experimental-websocket on Node 20).

import { setTimeout as sleep } from "node:timers/promises";

export const inspectorEnv = (port) => ({ WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });

// The inspector sockets of the pages listed now ("/socket/<connection>/<target>/WebPage").
async function listPages(port) {
  const response = await fetch(`http://127.0.0.1:${port}/`);
  if (!response.ok) throw new Error(`o inspetor respondeu ${response.status}`);
  return [...(await response.text()).matchAll(/\/socket\/\d+\/\d+\/WebPage/g)].map((m) => m[0]);
}

// Evaluates `expression` in the page behind `socket` over one connection; resolves with its
// value (which must be JSON), rejects when it throws or no answer comes within `timeoutMs`.
function evaluateOnce(port, socket, expression, timeoutMs) {
  if (typeof WebSocket === "undefined") throw new Error("este node não tem WebSocket (use node --experimental-websocket)");
  const connection = new WebSocket(`ws://127.0.0.1:${port}${socket}`);
  const seen = []; // what did come, to say why no answer did
  const answer = new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`o inspetor não respondeu em ${timeoutMs} ms (recebido: ${seen.join(", ") || "nada"})`)),
      timeoutMs,
    );
    const settle = (fn, value) => {
      clearTimeout(timer);
      fn(value);
    };
    connection.onerror = () => settle(reject, new Error(`sem conexão com o inspetor em ${socket}`));
    connection.onmessage = (event) => {
      const message = JSON.parse(event.data);
      seen.push(message.method ?? `resposta ${message.id}`);
      // The page's own target comes first; messages for it go inside Target messages.
      if (message.method === "Target.targetCreated" && message.params.targetInfo.type === "page") {
        const inner = { id: 1, method: "Runtime.evaluate", params: { expression, returnByValue: true } };
        const targetId = message.params.targetInfo.targetId;
        connection.send(JSON.stringify({ id: 1, method: "Target.sendMessageToTarget", params: { targetId, message: JSON.stringify(inner) } }));
      } else if (message.method === "Target.dispatchMessageFromTarget") {
        const reply = JSON.parse(message.params.message);
        if (reply.id !== 1) return;
        if (reply.error) settle(reject, new Error(reply.error.message));
        else if (reply.result.wasThrown) settle(reject, new Error(`a expressão falhou: ${JSON.stringify(reply.result.result)}`));
        else settle(resolve, reply.result.result.value);
      }
    };
  });
  return answer.finally(() => connection.close());
}

// Evaluates `expression` in the page behind `socket`, as evaluateOnce. Now and then a connection
// gets no answer at all (seen now and then on a busy machine): up to `attempts` connections are
// tried before it fails.
export async function evaluateIn(port, socket, expression, { timeoutMs = 5000, attempts = 3 } = {}) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await evaluateOnce(port, socket, expression, timeoutMs);
    } catch (error) {
      if (attempt >= attempts || !/não respondeu/.test(error.message)) throw error;
    }
  }
}

// Waits up to `timeoutMs` for a listed page where `test` (an expression) is true; resolves with
// its socket.
export async function waitForPage(port, test, what, timeoutMs = 20000) {
  let last = null;
  for (const deadline = Date.now() + timeoutMs; Date.now() < deadline; await sleep(200)) {
    try {
      for (const socket of await listPages(port)) {
        if ((await evaluateIn(port, socket, test, { attempts: 1 })) === true) return socket;
      }
    } catch (error) {
      last = error; // the server is not up yet, or a page went meanwhile
    }
  }
  throw new Error(`${what} não apareceu no inspetor em ${timeoutMs} ms${last ? `: ${last.message}` : ""}`);
}
