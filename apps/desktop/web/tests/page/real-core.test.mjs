// The main window's page against the real program: the headless backend, a loopback signal
// server and relay, temporary data directories. Two or three instances talk to each other.
//
// Registered as browser.page_real_core; by hand, from apps/desktop/web/tests:
//   ZR_PROGRAM=<build>/apps/desktop/core/shell/zavel-remote \
//   ZR_TESTSERVER=<build>/tools/zr-testserver/zr-testserver node support/run-browser-test.mjs page/real-core.test.mjs
// Screenshots of the real program (both themes, the request dialog, the WebKitGTK window under
// Xvfb) go to ZR_ARTIFACTS_DIR.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { artifactsDir, freeLoopbackPort, launchBrowser, startProgram, startTestServer, watchRequests } from "../support/harness.mjs";

let browser;
let server;
const runs = []; // the programs still running
const everyRun = []; // every program started, for the record of the pages' requests
const dirs = [];
before(async () => {
  browser = await launchBrowser();
  server = await startTestServer();
});
after(async () => {
  for (const run of runs.splice(0)) await run.stop().catch(() => {});
  await browser?.close();
  await server?.stop();
  // What the pages asked for, kept as an artefact; stop() already failed on any foreign host.
  const record = everyRun.map((run) => ({ program: run.name, requests: run.requests.map((r) => `${r.method} ${r.url}`) }));
  await writeFile(path.join(artifactsDir(), "requests.json"), JSON.stringify(record, null, 2));
  assert.deepEqual(everyRun.flatMap((run) => run.foreignRequests), []);
  for (const dir of dirs) await rm(dir, { recursive: true, force: true });
});

// A data directory with settings (pointing at the loopback server) and recent devices.
async function dataDir({ settings = {}, recents } = {}) {
  const dir = await mkdtemp(path.join(tmpdir(), "zr-page-data-"));
  dirs.push(dir);
  await writeFile(path.join(dir, "settings.json"), JSON.stringify({ server_url: server.signalUrl, ...settings }));
  if (recents) await writeFile(path.join(dir, "recents.json"), JSON.stringify(recents));
  return dir;
}

async function device(name, options = {}) {
  const dir = options.dir ?? (await dataDir(options));
  const run = await startProgram({ name, dataDir: dir, listen: options.listen, env: options.env });
  runs.push(run);
  everyRun.push(run);
  const context = options.context ?? (await run.newContext(browser));
  const commands = recordCommands(context);
  if (options.clock) await context.clock.install();
  const page = await run.openWindow(browser, "main", { context });
  await page.waitForFunction(() => document.querySelector(".hero .id:not(.loading)"));
  return { run, page, dir, commands, context };
}

// The commands the context's pages send over the seam's socket, in order, each with its answer
// once it came: {cmd, args, answer: {ok, value | error} | undefined}.
function recordCommands(context) {
  const calls = [];
  const byId = new Map();
  const read = (payload) => {
    try {
      return JSON.parse(String(payload));
    } catch (_) {
      return null;
    }
  };
  const watch = (page) =>
    page.on("websocket", (socket) => {
      socket.on("framesent", ({ payload }) => {
        const message = read(payload);
        if (!message || typeof message.cmd !== "string") return;
        const call = { cmd: message.cmd, args: message.args, answer: undefined };
        calls.push(call);
        byId.set(message.id, call);
      });
      socket.on("framereceived", ({ payload }) => {
        const message = read(payload);
        const call = message && byId.get(message.id);
        if (call) call.answer = message;
      });
    });
  context.pages().forEach(watch);
  context.on("page", watch);
  calls.named = (name) => calls.filter((call) => call.cmd === name);
  // Resolves once `count` calls of `name` have been answered.
  calls.answered = async (name, count, timeoutMs = 10000) => {
    const deadline = Date.now() + timeoutMs;
    while (calls.named(name).filter((call) => call.answer).length < count) {
      if (Date.now() > deadline) throw new Error(`${name}: ${count} respostas não chegaram`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  return calls;
}

async function restart(dev, name, options = {}) {
  await dev.run.stop();
  runs.splice(runs.indexOf(dev.run), 1);
  return device(name, { dir: dev.dir, ...options });
}

const online = (page) => page.waitForSelector(".tabbar .dot.online", { timeout: 15000 });
const ownId = async (page) => (await page.textContent(".hero .id")).replace(/\D/g, "");
const toastTexts = (page) => page.$$eval(".toast", (nodes) => nodes.map((n) => n.textContent));

test("connect flow against the program: its own checks, an unknown device, any way of writing an ID", async () => {
  const a = await device("connect-a");
  await online(a.page);
  const id = await ownId(a.page);
  for (const [text, expected] of [
    ["12345678", "Digite um ID de 9 dígitos."],
    [id, "Esse é o ID deste computador."],
  ]) {
    await a.page.fill("#address", text);
    await a.page.press("#address", "Enter");
    assert.equal((await toastTexts(a.page)).at(-1), expected);
  }
  for (const text of ["123-456-789", "abc123456789"]) {
    await a.page.fill("#address", text);
    await a.page.press("#address", "Enter");
    await a.page.waitForFunction(() => [...document.querySelectorAll(".toast")].some((t) => t.textContent === "123 456 789 está offline."));
    assert.ok((await toastTexts(a.page)).includes("Procurando 123 456 789…"));
    await a.page.evaluate(() => document.querySelectorAll(".toast").forEach((t) => t.remove()));
  }
  const stored = JSON.parse(await readFile(path.join(a.dir, "recents.json"), "utf8"));
  assert.deepEqual(stored.map((r) => r.device_id), ["123456789"]);
  assert.equal(await a.page.textContent(".card.session .name"), "123 456 789");
});

test("connect flow while the server cannot be reached", async () => {
  const closed = await freeLoopbackPort();
  const b = await device("connect-offline", { settings: { server_url: `ws://127.0.0.1:${closed}/v1/signal` } });
  await b.page.waitForSelector(".tabbar .dot:not(.online)");
  await b.page.fill("#address", "123456789");
  await b.page.press("#address", "Enter");
  assert.equal((await toastTexts(b.page)).at(-1), "Sem conexão com o servidor.");
});

// Markup in a text from outside; shown as text, it neither builds an image nor runs.
const MARKUP = '<img src=x onerror="window.__pwned=1">';

// Waits for a toast of `selector` whose text begins with `prefix`, and reads at once (a toast
// goes after a few seconds) the texts of those toasts, the images in the toast stack and
// whether the markup ran.
async function toastsWhen(page, selector, prefix) {
  const seen = await page.waitForFunction(
    ([sel, start]) => {
      const texts = [...document.querySelectorAll(sel)].map((toast) => toast.textContent);
      if (!texts.some((text) => text.startsWith(start))) return null;
      return { texts, images: document.querySelectorAll(".toasts img").length, pwned: typeof window.__pwned };
    },
    [selector, prefix],
    { timeout: 15000 },
  );
  return seen.jsonValue();
}

test("a server's error message and a peer's alias in a refusal are shown as text", async () => {
  const hostile = await startTestServer({ args: ["--error-message", MARKUP] });
  const started = [];
  try {
    const settings = { server_url: hostile.signalUrl };
    const a = await device("hostile-host", { settings: { ...settings, alias: MARKUP } });
    const b = await device("hostile-viewer", { settings });
    started.push(a.run, b.run);
    await Promise.all([online(a.page), online(b.page)]);
    const [aId, bId] = [await ownId(a.page), await ownId(b.page)];

    // The host's alias, as the server reported it, in the viewer's toast of the refusal.
    await connectTo(b.page, aId);
    await a.page.waitForSelector(".overlay .dialog", { timeout: 15000 });
    await a.page.click('.overlay [data-act="reject"]');
    const refusal = `Sessão com ${MARKUP} encerrada: recusado pelo usuário`;
    const onViewer = await toastsWhen(b.page, ".toast.info", "Sessão com");
    assert.deepEqual(onViewer.texts.filter((text) => text.startsWith("Sessão com")), [refusal]);
    assert.deepEqual([onViewer.images, onViewer.pwned], [0, "undefined"]);

    // The server's error: the host refuses a request whose viewer has gone meanwhile, and the
    // server answers that the device is offline, in its own words.
    await connectTo(b.page, aId);
    await a.page.waitForSelector(".overlay .dialog", { timeout: 15000 });
    await b.run.stop();
    for (const list of [started, runs]) list.splice(list.indexOf(b.run), 1);
    const lookup = (id) => a.page.evaluate((deviceId) => window.__zr.invoke("lookup", { deviceId }), id);
    for (let tries = 0; (await lookup(bId)).online; tries++) {
      assert.ok(tries < 100, "the server still lists the stopped viewer");
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await a.page.click('.overlay [data-act="reject"]');
    const onHost = await toastsWhen(a.page, ".toast.danger", "");
    assert.deepEqual(onHost.texts, [MARKUP]);
    assert.deepEqual([onHost.images, onHost.pwned], [0, "undefined"]);
    assert.equal(await a.page.evaluate(() => typeof window.__pwned), "undefined");
  } finally {
    for (const run of started) {
      await run.stop().catch(() => {});
      if (runs.includes(run)) runs.splice(runs.indexOf(run), 1);
    }
    await hostile.stop();
  }
});

// Recent devices of a prepared recents.json, newest first.
function recentsFile(n) {
  const now = Math.floor(Date.now() / 1000);
  return Array.from({ length: n }, (_, i) => ({
    device_id: String(200000000 + i * 1111),
    alias: i === 0 ? "Primeiro" : null,
    last_seen: now - i,
    favorite: false,
    mac: null,
    saved_password: false,
  }));
}

test("recent devices in three layouts, the layout and favourites kept across a restart", async () => {
  const dir = await dataDir({ recents: recentsFile(9) });
  const listen = `127.0.0.1:${await freeLoopbackPort()}`; // the same page origin after the restart
  // One browser context across both runs (its storage holds gridMode), so not a run's own.
  const context = await browser.newContext();
  const record = { requests: [], foreignRequests: [] };
  await watchRequests(context, record);
  let a = await device("layouts", { dir, listen, context });
  assert.equal(await a.page.locator(".card.session").count(), 8);
  assert.equal(await a.page.textContent('[data-act="show-all"]'), "Mostrar tudo");
  await a.page.click('.card.session[data-id="200000000"] .fav');
  await a.page.waitForSelector('.fav[data-id="200000000"][data-on="true"]');
  for (const mode of ["small", "list", "grid", "list"]) await a.page.click(`[data-mode="${mode}"]`);
  a = await restart(a, "layouts-again", { listen, context });
  assert.equal(await a.page.getAttribute('[data-mode="list"]', "aria-pressed"), "true");
  assert.equal(await a.page.getAttribute(".card.session >> xpath=..", "class"), "grid list");
  await a.page.click('[data-section="favorites"]');
  assert.deepEqual(await a.page.$$eval(".card.session .name", (n) => n.map((x) => x.textContent)), ["Primeiro"]);
  await a.page.click('[data-section="recent"]');
  assert.equal(await a.page.locator(".card.session").count(), 9);
  await context.close();
  assert.deepEqual(record.foreignRequests, []);
});

// An X display for the instance that shares its screen (the host session captures it).
async function startXvfb(size = "1024x768x24") {
  const { spawn } = await import("node:child_process");
  const { existsSync } = await import("node:fs");
  for (let n = 140 + (process.pid % 50); n < 400; n += 7) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const child = spawn("Xvfb", [`:${n}`, "-screen", "0", size, "-nolisten", "tcp"], { stdio: "ignore" });
    for (let i = 0; i < 100 && !existsSync(`/tmp/.X11-unix/X${n}`); i++) await new Promise((r) => setTimeout(r, 50));
    if (existsSync(`/tmp/.X11-unix/X${n}`)) return { display: `:${n}`, stop: () => child.kill("SIGTERM") };
    child.kill("SIGKILL");
  }
  throw new Error("Xvfb não iniciou");
}

// Opens the bridge connection of a viewer session from a page of the viewing instance and
// resolves with the first "Ready" message the host sends (its granted permissions). The
// connection stays open: closing it would end the session.
function readyFromBridge(page, sessionId) {
  return page.evaluate(async (id) => {
    const info = await window.__zr.invoke("session_info", { sessionId: id });
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(`ws://127.0.0.1:${info.bridge_port}`);
      window.__bridgeSocket = socket;
      const timer = setTimeout(() => reject(new Error("sem Ready do host")), 20000);
      socket.onopen = () => socket.send(`auth ${info.bridge_token} ${id}`);
      socket.onmessage = (message) => {
        if (typeof message.data !== "string") return;
        const value = JSON.parse(message.data);
        if (value && value.Ready) {
          clearTimeout(timer);
          resolve(value.Ready);
        }
      };
    });
  }, sessionId);
}

async function viewerSessionId(run) {
  const windows = await run.waitForWindows((list) => list.some((w) => w.label.startsWith("session-")), { timeoutMs: 15000 });
  return windows.find((w) => w.label.startsWith("session-")).label.slice("session-".length);
}

async function connectTo(page, id) {
  await page.fill("#address", id);
  await page.press("#address", "Enter");
}

test("an incoming request from another instance: dialog, permissions, accept, live rows, end", async () => {
  const x = await startXvfb();
  try {
    const a = await device("host", { settings: { alias: "Mesa da recepção" }, env: { DISPLAY: x.display } });
    const b = await device("viewer", { settings: { alias: '<img src=x onerror="window.__pwned=1">' } });
    await Promise.all([online(a.page), online(b.page)]);
    const aId = await ownId(a.page);

    await connectTo(b.page, aId);
    await a.page.waitForSelector(".overlay .dialog", { timeout: 15000 });
    assert.equal(await a.page.textContent(".overlay h3"), '<img src=x onerror="window.__pwned=1">');
    assert.equal(await a.page.locator(".overlay img").count(), 0);
    assert.equal(await a.page.evaluate(() => window.__pwned), undefined);
    assert.match(await a.page.textContent(".overlay .countdown"), /^(60|59) s$/);
    await a.run.screenshot(a.page, "real-request-dialog");

    await a.page.click('[data-perm="control_input"]'); // refuse control
    await a.page.click('[data-perm="record"]');
    await a.page.click('[data-act="accept"]');
    const sessionId = await viewerSessionId(b.run);
    const ready = await readyFromBridge(b.page, sessionId);
    assert.equal(ready.permissions.control_input, false);
    assert.equal(ready.permissions.record, true);
    assert.equal(ready.permissions.clipboard_text, true);

    await a.page.waitForSelector(".live-row", { timeout: 15000 });
    assert.match(await a.page.textContent(".live-row"), /^Compartilhando sua tela com /);
    await b.page.waitForSelector(".live-row");
    assert.match(await b.page.textContent(".live-row"), /^Conectado a Mesa da recepção/);
    await a.run.screenshot(a.page, "real-live-session");

    await a.page.click('.live-row [data-act="end-session"]');
    await a.page.waitForSelector(".live-row", { state: "detached", timeout: 15000 });
    await b.page.waitForSelector(".live-row", { state: "detached", timeout: 15000 });
  } finally {
    x.stop();
  }
});

test("two requests at once, refusal, and the countdown that closes a dialog by itself", async () => {
  const a = await device("requests-host", { clock: true });
  const b = await device("requests-b", { settings: { alias: "Notebook B" } });
  const c = await device("requests-c", { settings: { alias: "Notebook C" } });
  await Promise.all([online(a.page), online(b.page), online(c.page)]);
  const aId = await ownId(a.page);
  await connectTo(b.page, aId);
  await a.page.waitForSelector(".overlay");
  await connectTo(c.page, aId);
  await a.page.waitForFunction(() => document.querySelectorAll(".overlay").length === 2, null, { timeout: 15000 });
  const names = () => a.page.$$eval(".overlay h3", (n) => n.map((x) => x.textContent));
  assert.deepEqual(await names(), ["Notebook B", "Notebook C"]);
  await a.page.locator(".overlay").last().locator('[data-act="reject"]').click();
  assert.deepEqual(await names(), ["Notebook B"]);
  await a.commands.answered("respond_session", 1);
  assert.equal(a.commands.named("respond_session")[0].args.accept, false);

  await a.page.clock.runFor(61000);
  assert.equal(await a.page.locator(".overlay").count(), 0);
  assert.equal(a.commands.named("respond_session").length, 1); // the page sent nothing more
});

test("every settings control saves its key and the values survive a restart; the password", async () => {
  let a = await device("settings");
  const open = async (section) => {
    await a.page.click('[data-act="menu"]');
    await a.page.click('.menu [data-act="settings"]');
    await a.page.click(`[data-act="settings-section"][data-section="${section}"]`);
  };
  const changes = [
    ["ui", () => a.page.selectOption("#setting-language", "en")],
    ["ui", () => a.page.selectOption("#setting-theme", "light")],
    ["connection", () => a.page.click('input[data-setting="allow_direct"]')],
    ["connection", () => a.page.fill("#setting-direct_port", "7999").then(() => a.page.press("#setting-direct_port", "Enter"))],
    ["access", () => a.page.check('input[name="interactive_access"][value="window_open"]')],
    ["access", () => a.page.click('input[data-setting="discovery_lan"]')],
    ["access", () => a.page.fill("#setting-auto_disconnect_minutes", "15").then(() => a.page.press("#setting-auto_disconnect_minutes", "Enter"))],
    ...["perm_audio", "perm_input", "perm_restart", "perm_lock_input", "perm_privacy", "perm_clipboard", "perm_files", "perm_record"].map(
      (key) => ["permissions", () => a.page.click(`input[data-setting="${key}"]`)],
    ),
    ["display", () => a.page.check('input[name="quality"][value="best"]')],
    ["display", () => a.page.check('input[name="show_remote_cursor"][value="always"]')],
    ["display", () => a.page.check('input[name="view_mode"][value="original"]')],
    ["display", () => a.page.click('input[data-setting="fullscreen_on_start"]')],
    ["identity", () => a.page.fill("#setting-alias", 'Caixa "<1>"').then(() => a.page.press("#setting-alias", "Enter"))],
  ];
  for (const [i, [section, change]] of changes.entries()) {
    await open(section);
    await change();
    await a.commands.answered("save_settings", i + 1);
  }
  // Each save carried one key.
  assert.ok(a.commands.named("save_settings").every((call) => Object.keys(call.args.patch).length === 1));
  assert.ok(a.commands.named("save_settings").every((call) => call.answer.ok), "a save was refused");
  assert.equal(await a.page.getAttribute("html", "data-theme"), "light");
  const expected = {
    language: "en", theme: "light", allow_direct: false, direct_port: 7999, interactive_access: "window_open",
    discovery_lan: false, auto_disconnect_minutes: 15, perm_audio: false, perm_input: false, perm_restart: true,
    perm_lock_input: true, perm_privacy: true, perm_clipboard: false, perm_files: true, perm_record: true,
    quality: "best", show_remote_cursor: "always", view_mode: "original", fullscreen_on_start: true, alias: 'Caixa "<1>"',
  };
  const stored = JSON.parse(await readFile(path.join(a.dir, "settings.json"), "utf8"));
  for (const [key, value] of Object.entries(expected)) assert.deepEqual(stored[key], value, key);

  // The password: too short, set, removed.
  await open("access");
  await a.page.fill("#unattended-password", "curta12");
  await a.page.click('[data-act="set-password"]');
  assert.equal((await toastTexts(a.page)).at(-1), "Use pelo menos 8 caracteres.");
  await a.page.fill("#unattended-password", "senha-longa-1");
  await a.page.click('[data-act="set-password"]');
  await a.page.waitForSelector(".toast.success");
  assert.equal(await a.page.textContent('label[for="unattended-password"]'), "Nova senha de acesso");

  a = await restart(a, "settings-again");
  await open("ui");
  assert.equal(await a.page.getAttribute("html", "data-theme"), "light");
  assert.equal(await a.page.inputValue("#setting-language"), "en");
  await open("access");
  assert.equal(await a.page.textContent('label[for="unattended-password"]'), "Nova senha de acesso");
  assert.equal(await a.page.isChecked('input[name="interactive_access"][value="window_open"]'), true);
  await a.page.click('[data-act="clear-password"]');
  await a.page.waitForSelector(".toast.info");
  assert.equal(await a.page.textContent('label[for="unattended-password"]'), "Senha de acesso");
  await open("identity");
  assert.equal(await a.page.inputValue("#setting-alias"), 'Caixa "<1>"');
  await open("display");
  assert.equal(await a.page.isChecked('input[name="view_mode"][value="original"]'), true);
  await a.run.screenshot(a.page, "real-settings-light");
});

test("the main screens from the real program in both themes", async () => {
  for (const theme of ["dark", "light"]) {
    const a = await device(`screens-${theme}`, { settings: { theme, alias: "Estação do Caio" }, recents: recentsFile(5) });
    await online(a.page);
    await a.run.screenshot(a.page, `real-${theme}-main`);
    await a.page.click('[data-act="menu"]');
    await a.page.click('.menu [data-act="settings"]');
    await a.run.screenshot(a.page, `real-${theme}-settings`);
    await a.run.stop();
    runs.splice(runs.indexOf(a.run), 1);
  }
});

test("the real WebKitGTK window under Xvfb", async () => {
  const { spawn, spawnSync } = await import("node:child_process");
  const { artifactsDir, programEnv } = await import("../support/harness.mjs");
  const x = await startXvfb("1280x800x24"); // room for the 1120 × 720 window
  const dir = await dataDir({ settings: { theme: "dark" }, recents: recentsFile(4) });
  const child = spawn(process.env.ZR_PROGRAM, [], {
    env: programEnv(dir, { DISPLAY: x.display }),
    stdio: "ignore",
  });
  try {
    // Grabbed until the page has drawn its device ID (a blank screen packs into a few bytes),
    // then once more after the start has settled.
    const file = path.join(artifactsDir(), "real-webkitgtk-main.png");
    const grab = () => spawnSync("/usr/bin/python3", [new URL("./support/grab-screen.py", import.meta.url).pathname, x.display, file]);
    let drawn = false;
    for (let i = 0; i < 60 && !drawn; i++) {
      await new Promise((resolve) => setTimeout(resolve, 500));
      const result = grab();
      assert.equal(result.status, 0, String(result.stderr));
      drawn = (await readFile(file)).length > 40000;
    }
    assert.ok(drawn, "the WebKitGTK window did not draw the page");
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(grab().status, 0);
  } finally {
    child.kill("SIGTERM");
    x.stop();
  }
});
