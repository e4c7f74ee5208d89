// Two instances of the real program on one machine, each with its own data directory, both
// registered at the loopback test server: ZAVEL_AUTO_CONNECT on the viewer asks for a session
// with the host, which opens a viewer window on the first ("session-<id>" in its window list)
// and, on the second, the request in its main window and, with unattended access on, a host
// session under the same ID.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { launchBrowser, startProgram, startTestServer } from "../../web/tests/support/harness.mjs";

let browser;
let server;
let host;
let viewer;

before(async () => {
  browser = await launchBrowser();
  server = await startTestServer();
});
after(async () => {
  await viewer?.stop();
  await host?.stop();
  await server?.stop();
  await browser?.close();
});

const settings = () => ({ "settings.json": JSON.stringify({ server_url: server.signalUrl }) });

async function waitForOutput(run, pattern, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const found = pattern.exec(run.output);
    if (found) return found;
    if (run.exit) break;
    await sleep(50);
  }
  throw new Error(`${run.name}: ${pattern} não apareceu\n${run.output}`);
}

async function identityOf(page) {
  await page.waitForFunction(() => document.getElementById("app")?.childElementCount > 0);
  return page.evaluate(() => window.__zr.invoke("get_identity"));
}

test("auto-connect opens a viewer window on one instance and a session on the other", async () => {
  host = await startProgram({ name: "host", files: settings() });
  const hostPage = await host.openWindow(browser, "main");
  const hostId = (await identityOf(hostPage)).device_id;
  await hostPage.evaluate(async () => {
    window.heard = [];
    for (const name of ["session-request", "session-state"]) {
      await window.__zr.listen(name, (event) => window.heard.push({ name, payload: event.payload }));
    }
    await window.__zr.invoke("set_unattended_password", { password: "senha de teste 1" });
  });
  await waitForOutput(host, /registrado; relay/);

  viewer = await startProgram({ name: "viewer", files: settings(), env: { ZAVEL_AUTO_CONNECT: hostId } });
  await waitForOutput(viewer, /registrado; relay/);
  // About 4 s after the start.
  const [, sessionId] = await waitForOutput(viewer, /auto-connect iniciado: ([0-9a-f]+)/);
  const windows = await viewer.waitForWindows((list) => list.some((w) => w.label.startsWith("session-")));
  const viewerWindow = windows.find((w) => w.label === `session-${sessionId}`);
  assert.ok(viewerWindow, JSON.stringify(windows));
  assert.equal(viewerWindow.title, `${hostId.replace(/(\d{3})(\d{3})(\d{3})/, "$1 $2 $3")} — Zavel Remote`);
  assert.equal(viewerWindow.visible, true);

  const viewerId = (await identityOf(await viewer.openWindow(browser, "main"))).device_id;
  await hostPage.waitForFunction(
    (id) => window.heard.some((e) => e.name === "session-request" && e.payload.session_id === id),
    sessionId,
    { timeout: 20000 },
  );
  const heard = await hostPage.evaluate(() => window.heard);
  const request = heard.find((e) => e.name === "session-request").payload;
  assert.equal(request.from, viewerId);
  assert.equal(request.password_available, true);
  // Unattended access is on: the host session under the viewer's session ID has begun.
  const state = heard.find((e) => e.name === "session-state" && e.payload.session_id === sessionId);
  assert.ok(state, JSON.stringify(heard));
  assert.equal(state.payload.role, "host");
  assert.equal(state.payload.peer, viewerId);
  // The request brought the host's main window forward.
  const [main] = (await host.windows()).filter((w) => w.label === "main");
  assert.equal(main.visible, true);

  // The viewer window's page is served under its label.
  const viewerPage = await viewer.openWindow(browser, viewerWindow.label);
  assert.equal(await viewerPage.evaluate(() => window.__zr.label), viewerWindow.label);
  await host.screenshot(hostPage, "host-main-window");
});
