// A session between two real `zavel-remote --headless` instances, each with a data directory of
// its own, through tools/zr-testserver. The host captures an Xvfb of its own (the display the
// program is started on); the viewer needs no display. Both main windows are open in chromium:
// the viewer's starts the session, the host's shows the request dialog, and either answers the
// seam calls a test makes on that side.

import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { leavesLoopback, startProgram, startTestServer } from "../../support/harness.mjs";
import { startXvfb } from "../../support/xvfb.mjs";

async function waitFor(what, check, timeoutMs = 10000) {
  let last;
  for (const deadline = Date.now() + timeoutMs; Date.now() < deadline; ) {
    last = await check();
    if (last) return last;
    await sleep(50);
  }
  throw new Error(`${what} não aconteceu em ${timeoutMs} ms`);
}

// A command through a main window's seam; one the program does not answer within 20 s fails
// the test, naming the command, instead of holding it (page.evaluate has no limit of its own).
async function invoke(page, command, args) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`o comando ${command} não teve resposta em 20 s`)), 20000);
  });
  try {
    return await Promise.race([page.evaluate(([c, a]) => window.__zr.invoke(c, a), [command, args ?? {}]), late]);
  } finally {
    clearTimeout(timer);
  }
}

// Main window of `run`, once its signal connection is up.
async function openOnlineMain(run, browser) {
  const page = await run.openWindow(browser, "main");
  await waitFor(`${run.name} online`, async () => (await invoke(page, "get_server_status"))?.state === "online");
  return page;
}

// Starts the loopback server, the host's Xvfb (width × height) and both instances (or only the
// host, when `viewer` is false: a test that runs the viewer side itself). With `password` the
// host has that unattended-access password. Their logs are the artefacts `<name>-host.log` and
// `<name>-viewer.log`. With `desktopViewer` ({display, env}) the viewer instance opens its real
// windows on that X display instead and starts the session to the host by itself, 4 s after its
// start (`env`: more of its environment); it has no main window page then.
export async function startInstances(
  browser,
  { name = "session", width = 1280, height = 720, password, viewer = true, desktopViewer } = {},
) {
  const stack = [];
  const stop = async ({ viewerExit = true } = {}) => {
    const problems = [];
    for (const [name, end] of stack.splice(0).reverse()) {
      try {
        await end(name === "viewer" ? viewerExit : true);
      } catch (error) {
        problems.push(error);
      }
    }
    if (problems.length > 0) throw problems[0];
  };
  try {
    const server = await startTestServer();
    stack.push(["server", () => server.stop()]);
    const xvfb = await startXvfb({ width, height });
    stack.push(["xvfb", () => xvfb.stop()]);
    const settings = { server_url: server.signalUrl };
    // A data directory that already names the loopback server, so no other is ever tried.
    const prepared = async () => {
      const dir = await mkdtemp(path.join(tmpdir(), "zr-session-data-"));
      stack.push(["data", () => rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 })]);
      await writeFile(path.join(dir, "settings.json"), JSON.stringify(settings));
      return dir;
    };
    const host = await startProgram({ name: `${name}-host`, dataDir: await prepared(), env: { DISPLAY: xvfb.display } });
    stack.push(["host", (clean) => host.stop({ requireCleanExit: clean })]);
    const hostMain = await openOnlineMain(host, browser);
    if (password) await invoke(hostMain, "set_unattended_password", { password });
    const hostId = (await invoke(hostMain, "get_identity")).device_id;

    const instances = { server, xvfb, host, hostMain, hostId, settings, stop };
    if (desktopViewer) {
      const desktop = await startDesktopViewer({ name: `${name}-viewer`, ...desktopViewer, settings, target: hostId });
      instances.viewer = desktop.run;
      stack.push(["viewer", (clean) => desktop.stop({ requireCleanExit: clean })]);
    } else if (viewer) {
      instances.viewer = await startProgram({ name: `${name}-viewer`, dataDir: await prepared(), env: { DISPLAY: "" } });
      stack.push(["viewer", (clean) => instances.viewer.stop({ requireCleanExit: clean })]);
      instances.viewerMain = await openOnlineMain(instances.viewer, browser);
    }
    return instances;
  } catch (error) {
    await stop().catch(() => {});
    throw error;
  }
}

// The viewer instance with its real windows (GTK + WebKitGTK) on the X display `display`, started
// as every instance is (over a data directory of its own with `settings`), with a runtime folder
// of its own so that it is no second start of another instance; it starts a session to `target`
// by itself 4 s after its start. `env`: more of its environment. Resolves with the program's run
// and stop(), which ends it as ProgramRun.stop does and removes its folders.
export async function startDesktopViewer({ name, display, settings, target, env = {} }) {
  const runtimeDir = await mkdtemp(path.join(tmpdir(), "zr-session-run-"));
  const removeRuntime = () => rm(runtimeDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  try {
    const run = await startProgram({
      name,
      headless: false,
      files: { "settings.json": JSON.stringify(settings) },
      env: { ...env, DISPLAY: display, XDG_RUNTIME_DIR: runtimeDir, ZAVEL_AUTO_CONNECT: target },
    });
    const stop = async (options) => {
      try {
        return await run.stop(options);
      } finally {
        await removeRuntime();
      }
    };
    return { run, stop };
  } catch (error) {
    await removeRuntime();
    throw error;
  }
}

// The viewer's main window starts a session to the host; resolves with the label of the viewer
// window the program opened for it.
export async function connect(instances) {
  const before = new Set((await instances.viewer.windows()).map((w) => w.label));
  await invoke(instances.viewerMain, "connect_to", { deviceId: instances.hostId });
  const windows = await instances.viewer.waitForWindows((list) =>
    list.some((w) => w.label.startsWith("session-") && !before.has(w.label)),
  );
  return windows.find((w) => w.label.startsWith("session-") && !before.has(w.label)).label;
}

// The host's user accepts the waiting request in the main window's dialog, with the permissions
// it proposes.
export async function acceptOnHost(instances, { timeoutMs = 10000 } = {}) {
  const button = instances.hostMain.locator(".overlay [data-act=accept]");
  await button.waitFor({ timeout: timeoutMs });
  await button.click();
}

// Notes every request of `context`'s pages in `run`'s lists without stepping in: the harness's
// guard routes every WebSocket of a page through a script of the driver's own, which costs the
// page's main thread a few milliseconds per bridge message, too much for a benchmark.
function watchWithoutRouting(context, run) {
  const note = (method, url) => {
    run.requests.push({ method, url });
    if (leavesLoopback(url) && !run.foreignRequests.includes(url)) run.foreignRequests.push(url);
  };
  context.on("request", (request) => note(request.method(), request.url()));
  context.on("page", (page) => page.on("websocket", (socket) => note("WEBSOCKET", socket.url())));
}

// Opens the viewer window `label` in its own browser context; `initScript` runs before the
// page's script. Page errors and console errors are collected in `problems`. With `routed`
// false the page's requests are only watched (the run's stop() still fails on a foreign host),
// and the caller closes `context`.
export async function openViewerWindow(
  instances,
  browser,
  label,
  { viewport = { width: 1280, height: 800 }, initScript, routed = true } = {},
) {
  const options = { viewport, colorScheme: "dark" };
  let context;
  if (routed) {
    context = await instances.viewer.newContext(browser, options);
  } else {
    context = await browser.newContext(options);
    watchWithoutRouting(context, instances.viewer);
  }
  if (initScript) await context.addInitScript(...[initScript].flat());
  const page = await instances.viewer.openWindow(browser, label, { context });
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  return { page, context, problems };
}

// The host's running sessions, through its main window's seam.
export const hostSessions = (instances) => invoke(instances.hostMain, "list_sessions");
export const endOnHost = (instances, sessionId) => invoke(instances.hostMain, "end_session", { sessionId });
export { invoke, waitFor };
