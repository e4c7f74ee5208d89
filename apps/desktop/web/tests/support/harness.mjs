// The browser-test harness: starts a program in headless mode with a data directory of its own,
// opens its windows' pages in Debian's chromium, records every request the pages make (only
// loopback hosts are allowed), keeps screenshots and logs as artefacts, and cleans up.
//
// Tests run under Node's own runner (`node --test`); see ../README.md for an example.
import { spawn } from "node:child_process";
import net from "node:net";
import { accessSync, constants as fsConstants, createWriteStream, mkdirSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { chromium } from "playwright-core";

import { endChild } from "./end-child.mjs";

const INFO_FILE = "headless-ui.json";

// The artefacts of this test file (screenshots, program logs): set by the build, else a
// temporary folder.
export function artifactsDir() {
  const dir = process.env.ZR_ARTIFACTS_DIR || path.join(tmpdir(), "zr-browser-artifacts");
  mkdirSync(dir, { recursive: true });
  return dir;
}

// The chromium to drive: ZR_CHROMIUM when set, else the first `chromium` on PATH; null when
// that is not an executable file.
export function findChromium() {
  const executable = (file) => {
    try {
      accessSync(file, fsConstants.X_OK);
      return true;
    } catch (_) {
      return false;
    }
  };
  if (process.env.ZR_CHROMIUM) return executable(process.env.ZR_CHROMIUM) ? process.env.ZR_CHROMIUM : null;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    if (dir && executable(path.join(dir, "chromium"))) return path.join(dir, "chromium");
  }
  return null;
}

// A browser with none of its own network traffic: the machine's network is closed, and a test
// must see only the requests of the page it drives. Playwright gives it a new, empty profile.
export async function launchBrowser() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error("chromium não encontrado (instale o pacote chromium ou defina ZR_CHROMIUM)");
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    // No host name is ever looked up (not even to prefetch): pages only reach loopback.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1, EXCLUDE [::1]",
  ];
  // Chromium's sandbox cannot start as root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath, headless: true, args });
}

// A port of 127.0.0.1 nobody listens on at this moment (for a server a test starts later).
export async function freeLoopbackPort() {
  // Taken below the system's ephemeral range (32768 and up), where the ports of other tests'
  // sockets land (listeners on port 0, outgoing connections): a port found free here stays free
  // until the test starts its server on it.
  for (let attempt = 0; attempt < 200; attempt++) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    if (await canListen(port)) return port;
  }
  throw new Error("nenhuma porta livre no loopback");
}

async function canListen(port) {
  const server = net.createServer();
  const listening = await new Promise((resolve) => {
    server.once("error", () => resolve(false));
    server.listen(port, "127.0.0.1", () => resolve(true));
  });
  if (listening) await new Promise((resolve) => server.close(resolve));
  return listening;
}

export function isLoopbackHost(hostname) {
  const host = hostname.replace(/^\[|\]$/g, "").toLowerCase();
  return host === "localhost" || host === "::1" || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

// Whether a URL leaves the machine. Only network schemes count; data:, blob:, about: do not.
export function leavesLoopback(url) {
  let parsed;
  try {
    parsed = new URL(url);
  } catch (_) {
    return true;
  }
  if (!["http:", "https:", "ws:", "wss:", "ftp:"].includes(parsed.protocol)) return false;
  return !isLoopbackHost(parsed.hostname);
}

// The environment every test and benchmark gives the program over `dataDir` (whose settings
// name a loopback signal server), with `env` on top. The first start registers start at log-in:
// that entry stays inside the test's own folder, never in the user's ~/.config/autostart. The
// update check (8 s after the start) of a test build asks a loopback port nobody serves, never
// the service's host. Sanitized builds only: whole stacks at every allocation, so that the leaks
// GTK and WebKit keep by design are told apart from ours at the end of a run with windows.
export function programEnv(dataDir, env = {}) {
  return {
    ...process.env,
    ZAVEL_REMOTE_DATA_DIR: dataDir,
    XDG_CONFIG_HOME: path.join(dataDir, "config"),
    ZAVEL_UPDATE_TEST_FEED: "https://127.0.0.1:9/latest.json",
    NO_COLOR: "1",
    LSAN_OPTIONS: "fast_unwind_on_malloc=0",
    ...env,
  };
}

// Starts `program --headless 127.0.0.1:0` with a new data directory and waits for its
// headless-ui.json. Stop it with `await run.stop()` (also when the test fails). With `dataDir`
// the program uses that directory instead (prepared files, or a restart over the same data);
// it then belongs to the caller and stop() leaves it. `files` ({name: text}) are written into
// the data directory before the start (a settings.json, say). With `headless` false the program
// opens its desktop windows on the display `env.DISPLAY` names instead, and the run resolves
// once it is started (the caller waits for what it needs on that display).
export async function startProgram({
  program = process.env.ZR_PROGRAM,
  name = "program",
  args = [],
  env = {},
  files = {},
  headless = true,
  listen = "127.0.0.1:0",
  startTimeoutMs = 20000,
  dataDir: givenDataDir,
} = {}) {
  if (!program) throw new Error("nenhum programa para testar (defina ZR_PROGRAM ou passe program)");
  const dataDir = givenDataDir ?? (await mkdtemp(path.join(tmpdir(), "zr-browser-data-")));
  if (givenDataDir) await rm(path.join(dataDir, INFO_FILE), { force: true }); // not an earlier run's
  for (const [file, text] of Object.entries(files)) await writeFile(path.join(dataDir, file), text);
  const log = createWriteStream(path.join(artifactsDir(), `${name}.log`));
  const child = spawn(program, [...(headless ? ["--headless", listen] : []), ...args], {
    env: programEnv(dataDir, env),
    stdio: ["ignore", "pipe", "pipe"],
  });
  const run = new ProgramRun({ child, dataDir, log, name, ownsDataDir: !givenDataDir });
  if (!headless) return run;
  try {
    const info = await run.waitForInfo(startTimeoutMs);
    run.base = info.base;
    run.token = info.token;
  } catch (error) {
    await run.stop().catch(() => {});
    throw error;
  }
  return run;
}

// Records every request of `context`'s pages in `record.requests` and refuses (and records in
// `record.foreignRequests`) those to hosts that are not loopback. The pages' console and errors
// go to `record.log` when given.
export async function watchRequests(context, record) {
  const foreign = (url) => {
    if (!record.foreignRequests.includes(url)) record.foreignRequests.push(url);
  };
  await context.route(
    (url) => leavesLoopback(url.href),
    (route) => {
      foreign(route.request().url());
      return route.abort("blockedbyclient");
    },
  );
  await context.routeWebSocket(
    (url) => leavesLoopback(url.href),
    (socket) => {
      foreign(socket.url());
      return socket.close();
    },
  );
  context.on("request", (request) => {
    record.requests.push({ method: request.method(), url: request.url() });
    if (leavesLoopback(request.url())) foreign(request.url());
  });
  context.on("page", (page) => {
    page.on("websocket", (socket) => {
      record.requests.push({ method: "WEBSOCKET", url: socket.url() });
      if (leavesLoopback(socket.url())) foreign(socket.url());
    });
    page.on("console", (message) => record.log?.write(`[página ${message.type()}] ${message.text()}\n`));
    page.on("pageerror", (error) => record.log?.write(`[erro na página] ${error.message}\n`));
  });
}

export class ProgramRun {
  constructor({ child, dataDir, log, name, ownsDataDir = true }) {
    this.child = child;
    this.dataDir = dataDir;
    this.ownsDataDir = ownsDataDir;
    this.name = name;
    this.base = "";
    this.token = "";
    // Every request the pages of this run made, and those that went elsewhere than loopback.
    this.requests = [];
    this.foreignRequests = [];
    this.contexts = [];
    this.output = "";
    this.exit = null; // { code, signal } once the process has ended
    this.exited = new Promise((resolve) => {
      child.on("exit", (code, signal) => {
        this.exit = { code, signal };
        resolve(this.exit);
      });
      child.on("error", (error) => {
        this.output += `falha ao iniciar: ${error.message}\n`;
        this.exit = { code: null, signal: null, error };
        resolve(this.exit);
      });
    });
    const keep = (chunk) => {
      log.write(chunk);
      // Enough of the output to explain a failure.
      this.output = (this.output + chunk.toString()).slice(-64 * 1024);
    };
    child.stdout.on("data", keep);
    child.stderr.on("data", keep);
    this.log = log;
  }

  async waitForInfo(timeoutMs) {
    const file = path.join(this.dataDir, INFO_FILE);
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (this.exit) throw new Error(`o programa terminou antes de escrever ${INFO_FILE}: ${JSON.stringify(this.exit)}\n${this.output}`);
      try {
        const info = JSON.parse(await readFile(file, "utf8"));
        if (typeof info.base === "string" && typeof info.token === "string") return info;
      } catch (_) {
        // not written yet (it appears whole, through a rename)
      }
      await sleep(50);
    }
    throw new Error(`${INFO_FILE} não apareceu em ${timeoutMs} ms\n${this.output}`);
  }

  url(pathname, { token = true } = {}) {
    const url = new URL(pathname, this.base);
    if (token) url.searchParams.set("token", this.token);
    return url.href;
  }

  // GET /windows: [{label, title, visible, minimized, fullscreen, focused}, ...]; a server that
  // does not answer within 10 s fails the call instead of holding the test.
  async windows() {
    const response = await fetch(this.url("/windows"), { signal: AbortSignal.timeout(10000) });
    if (!response.ok) throw new Error(`/windows respondeu ${response.status}`);
    return response.json();
  }

  // Waits until `predicate(windows)` holds; returns the list then.
  async waitForWindows(predicate, { timeoutMs = 10000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    let windows = [];
    while (Date.now() < deadline) {
      windows = await this.windows();
      if (predicate(windows)) return windows;
      await sleep(50);
    }
    throw new Error(`as janelas não chegaram ao estado esperado: ${JSON.stringify(windows)}`);
  }

  // A browser context of its own (own cookies), whose requests are recorded; a request to any
  // host but a loopback one is refused and makes stop() fail.
  async newContext(browser, options = {}) {
    const context = await browser.newContext(options);
    this.contexts.push(context);
    await watchRequests(context, this);
    return context;
  }

  // Opens window `label`'s page (with the token, which also sets the session cookie) in a new
  // context, or in `context` when given; waits for its load. The program names its server in
  // headless-ui.json as soon as it listens, a moment before it has made its windows: the window
  // is waited for first.
  async openWindow(browser, label, { context } = {}) {
    await this.waitForWindows((list) => list.some((w) => w.label === label));
    const ctx = context || (await this.newContext(browser));
    const page = await ctx.newPage();
    const response = await page.goto(this.url(`/w/${encodeURIComponent(label)}`));
    if (!response || !response.ok()) {
      throw new Error(`a página da janela ${label} respondeu ${response ? response.status() : "nada"}`);
    }
    return page;
  }

  // Saves a screenshot of `page` as artefact `<name>.png`; returns its path.
  async screenshot(page, name) {
    const file = path.join(artifactsDir(), `${name}.png`);
    await page.screenshot({ path: file, fullPage: true });
    return file;
  }

  assertOnlyLoopback() {
    if (this.foreignRequests.length > 0) {
      throw new Error(`a página pediu endereços fora do loopback: ${this.foreignRequests.join(", ")}`);
    }
  }

  // Closes the contexts, stops the program (SIGTERM, then SIGKILL after `graceMs`), removes its
  // data directory, and fails when a page asked for a foreign host, or when the program did not
  // end cleanly (an exit code other than 0, a crash, a sanitizer's report, no end within
  // `graceMs`) unless `requireCleanExit` is false.
  // The grace leaves a sanitized program on a loaded machine room for its orderly stop and the
  // leak check at its end.
  async stop({ graceMs = 15000, requireCleanExit = true } = {}) {
    // A browser too busy to close a context within the grace does not keep the program running.
    for (const context of this.contexts.splice(0)) {
      await Promise.race([context.close().catch(() => {}), sleep(graceMs, null, { ref: false })]);
    }
    let killed = false;
    if (!this.exit) {
      this.child.kill("SIGTERM");
      const stopped = await Promise.race([this.exited, sleep(graceMs, null, { ref: false })]);
      if (!stopped) {
        killed = true;
        this.child.kill("SIGKILL");
        await this.exited;
      }
    }
    await new Promise((resolve) => this.log.end(resolve));
    if (this.ownsDataDir) await rm(this.dataDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    this.assertOnlyLoopback();
    if (requireCleanExit) {
      const { code, signal } = this.exit;
      // A program without a handler of its own ends by the SIGTERM we sent: that is clean too.
      const clean = !killed && (code === 0 || (code === null && signal === "SIGTERM"));
      if (!clean) {
        const how = killed ? `não terminou em ${graceMs} ms` : `terminou com ${JSON.stringify(this.exit)}`;
        throw new Error(`o programa ${this.name} ${how}\n${this.output}`);
      }
    }
    return this.exit;
  }
}

// Starts tools/zr-testserver (ZR_TESTSERVER) on loopback ports (free ones unless `signalPort`
// names one); resolves once it printed its signal address and relay address.
// `args`: more options for the server (for instance its test-only "--error-message").
export async function startTestServer({ program = process.env.ZR_TESTSERVER, signalPort = 0, args = [], timeoutMs = 10000 } = {}) {
  if (!program) throw new Error("zr-testserver não encontrado (defina ZR_TESTSERVER)");
  const child = spawn(program, ["--signal-port", String(signalPort), "--relay-port", "0", ...args], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const ready = new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      output += chunk.toString();
      const signal = /^signal (\S+)$/m.exec(output);
      const relay = /^relay (\S+)$/m.exec(output);
      if (signal && relay) resolve({ signalUrl: signal[1], relayAddress: relay[1] });
    });
    child.stderr.on("data", (chunk) => (output += chunk.toString()));
    child.on("error", reject);
    exited.then((status) => reject(new Error(`zr-testserver terminou: ${JSON.stringify(status)}\n${output}`)));
    sleep(timeoutMs, null, { ref: false }).then(() =>
      reject(new Error(`zr-testserver não ficou pronto em ${timeoutMs} ms\n${output}`)),
    );
  });
  const stop = () => endChild(child, exited, () => child.kill("SIGTERM"));
  try {
    return { ...(await ready), stop };
  } catch (error) {
    child.kill("SIGKILL");
    throw error;
  }
}
