// Two instances of the real program on one machine, each with its own data directory, both
// registered at the loopback test server, the host with unattended access: ZAVEL_AUTO_CONNECT
// on the viewer opens a viewer window there ("session-<id>" in its window list) and starts the
// host's session at once, while the host's main window shows the request; the password typed
// into the viewer window's page lets the session in without the host's answer, and the viewer
// page shows the host's screen (a private Xvfb).
// (The interactive path, accepted on the host, is the shell's own program test.)
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { eventually } from "../../web/tests/support/eventually.mjs";
import { launchBrowser, startProgram, startTestServer } from "../../web/tests/support/harness.mjs";

const PASSWORD = "senha de teste 1";
const groupedId = (id) => id.replace(/(\d{3})(\d{3})(\d{3})/, "$1 $2 $3");

// A private X display for the host's screen: Xvfb writes its number once it accepts clients.
async function startXvfb() {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "640x400x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    child.stdio[3].on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    child.on("error", reject);
    child.on("exit", () => reject(new Error("o Xvfb terminou ao iniciar")));
  });
  return { display: `:${number}`, stop: () => child.kill("SIGTERM") };
}

let browser;
let server;
let screen;
let host;
let viewer;

before(async () => {
  browser = await launchBrowser();
  server = await startTestServer();
  screen = await startXvfb();
});
after(async () => {
  await viewer?.stop();
  await host?.stop();
  screen?.stop();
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

// The main page once its start is done (it shows this device's ID); the ID.
async function startedMain(run) {
  const page = await run.openWindow(browser, "main");
  await page.waitForFunction(() => /\d{3} \d{3} \d{3}/.test(document.body.innerText));
  const identity = await page.evaluate(() => window.__zr.invoke("get_identity"));
  return { page, id: identity.device_id };
}

test("auto-connect to a host with unattended access: viewer window, host session, password", async () => {
  host = await startProgram({ name: "host", files: settings(), env: { DISPLAY: screen.display } });
  const { page: hostPage, id: hostId } = await startedMain(host);
  await hostPage.evaluate(async (password) => {
    window.states = [];
    await window.__zr.listen("session-state", (event) => window.states.push(event.payload));
    await window.__zr.invoke("set_unattended_password", { password });
  }, PASSWORD);
  await waitForOutput(host, /registrado; relay/);

  viewer = await startProgram({ name: "viewer", files: settings(), env: { ZAVEL_AUTO_CONNECT: hostId, DISPLAY: "" } });
  // About 4 s after the start.
  const [, sessionId] = await waitForOutput(viewer, /auto-connect iniciado: ([0-9a-f]+)/);
  const windows = await viewer.waitForWindows((list) => list.some((w) => w.label === `session-${sessionId}`));
  const viewerWindow = windows.find((w) => w.label === `session-${sessionId}`);
  assert.equal(viewerWindow.title, `${groupedId(hostId)} — Zavel Remote`);
  assert.equal(viewerWindow.visible, true);
  const { id: viewerId } = await startedMain(viewer);

  // The host's session began before anyone answered, under the viewer's session ID; its main
  // window came forward with the request, which says a password lets the viewer in.
  await hostPage.waitForFunction((id) => window.states.some((s) => s.session_id === id), sessionId, { timeout: 20000 });
  const [first] = await hostPage.evaluate(() => window.states);
  assert.equal(first.role, "host");
  assert.equal(first.peer, viewerId);
  await hostPage.waitForFunction((id) => document.body.innerText.includes(id), groupedId(viewerId));
  assert.match(await hostPage.evaluate(() => document.body.innerText), /senha de acesso/);
  await eventually(async () => assert.equal((await host.windows()).find((w) => w.label === "main").visible, true));
  await host.screenshot(hostPage, "host-request");

  // The viewer window's page asks for the password; typed there, the session is in.
  const viewerPage = await viewer.openWindow(browser, viewerWindow.label);
  assert.equal(await viewerPage.evaluate(() => window.__zr.label), viewerWindow.label);
  await viewerPage.locator('input[type="password"]').fill(PASSWORD, { timeout: 20000 });
  await viewer.screenshot(viewerPage, "viewer-password");
  await viewerPage.locator('input[type="password"]').press("Enter");
  await hostPage.waitForFunction(
    (id) => window.states.some((s) => s.session_id === id && s.state === "active"),
    sessionId,
    { timeout: 20000 },
  );
  await viewerPage.waitForFunction(() => !document.body.innerText.includes("Senha necessária"));
  await sleep(1000); // the first pictures
  await viewer.screenshot(viewerPage, "viewer-window");
  assert.equal((await hostPage.evaluate(() => window.states)).some((s) => s.state === "ended"), false);
});
