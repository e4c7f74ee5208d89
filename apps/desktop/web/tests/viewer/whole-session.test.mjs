// Whole sessions from page to page: two real `zavel-remote --headless` instances through the
// loopback test server (the host on its own Xvfb, which this test paints on and watches), the
// host's user answering in its main window, and the viewer window's page in headless chromium
// with the program's own seam. What the page shows is compared with the host's screen, and what
// the user does in the page is looked for on the host's display.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { artifactsDir, launchBrowser } from "../support/harness.mjs";
import { grid, paintPattern } from "./support/picture.mjs";
import { startXscript, toolPath } from "./support/xscript.mjs";
import { acceptOnHost, connect, endOnHost, hostSessions, invoke, openViewerWindow, startInstances, waitFor } from "./support/two-instances.mjs";

const WIDTH = 1280;
const HEIGHT = 720;
const PASSWORD = "senha-certa-123";
const LOST = "A conexão com o núcleo do app foi perdida.";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// Keeps the size of each whole picture (a frame message with the key-frame flag) the page
// receives, for the quality check.
function countFrameBytes() {
  window.__keyframes = [];
  const add = WebSocket.prototype.addEventListener;
  WebSocket.prototype.addEventListener = function (type, listener, options) {
    if (type === "message") {
      add.call(this, type, (event) => {
        if (event.data instanceof ArrayBuffer && new Uint8Array(event.data)[1] === 1) window.__keyframes.push(event.data.byteLength);
      });
    }
    return add.call(this, type, listener, options);
  };
}

// A session with its viewer window open: both instances, the host's screen, the viewer page.
// Unless `accept` is false the host's user accepts the request.
async function openSession(t, { name, password, accept = true, viewport = { width: 1280, height: 800 } } = {}) {
  const instances = await startInstances(browser, { name, width: WIDTH, height: HEIGHT, password });
  let screen;
  let viewerExit = true;
  t.after(async () => {
    await screen?.stop();
    await instances.stop({ viewerExit });
  });
  screen = await startXscript(toolPath("zr-xscript", "ZR_XSCRIPT"), instances.xvfb.display);
  await screen.send("watch");
  const label = await connect(instances);
  const w = await openViewerWindow(instances, browser, label, { viewport, initScript: countFrameBytes });
  if (accept) await acceptOnHost(instances);
  return {
    instances,
    screen,
    label,
    sessionId: label.slice("session-".length),
    page: w.page,
    problems: w.problems,
    // The viewer's window record in the program's window list.
    record: async () => (await instances.viewer.windows()).find((r) => r.label === label),
    // The test ends the viewer instance itself.
    viewerGoesAway: () => {
      viewerExit = false;
      instances.viewer.child.kill("SIGKILL");
    },
  };
}

const shown = (page) => page.waitForFunction(() => document.querySelector(".voverlay").hidden, null, { timeout: 20000 });
const statusIs = (page, title, message) =>
  page.waitForFunction(
    ([t, m]) => document.querySelector(".voverlay h3")?.textContent === t && (m === null || document.querySelector(".voverlay .msg").textContent === m),
    [title, message ?? null],
    { timeout: 15000 },
  );

// Mean difference per channel between the page's canvas and the host's screen, on a grid.
async function difference(page, grab) {
  const points = grid(grab.width, grab.height);
  const canvas = await page.evaluate((pts) => {
    const c = document.querySelector("canvas");
    const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    return { w: c.width, h: c.height, rgb: pts.flatMap(([x, y]) => [...data.slice((y * c.width + x) * 4, (y * c.width + x) * 4 + 3)]) };
  }, points);
  if (canvas.w !== grab.width || canvas.h !== grab.height) return Infinity;
  let sum = 0;
  points.forEach(([x, y], i) => {
    const at = (y * grab.width + x) * 4;
    sum += Math.abs(canvas.rgb[i * 3] - grab.bgrx[at + 2]) + Math.abs(canvas.rgb[i * 3 + 1] - grab.bgrx[at + 1]) + Math.abs(canvas.rgb[i * 3 + 2] - grab.bgrx[at]);
  });
  return sum / (points.length * 3);
}

async function expectPictureFollows(page, screen, seed) {
  await paintPattern(screen, WIDTH, HEIGHT, seed);
  const grab = await screen.grab();
  let last = Infinity;
  for (const deadline = Date.now() + 10000; Date.now() < deadline; ) {
    last = await difference(page, grab);
    if (last < 4) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`the viewer's canvas does not follow the host's screen: mean difference ${last}`);
}

// Waits until the host's screen has seen the input events that `match` picks, in order.
async function hostSaw(screen, match, count, what) {
  for (const deadline = Date.now() + 5000; Date.now() < deadline; ) {
    const seen = screen.events.filter(match);
    if (seen.length >= count) return seen;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.fail(`the host did not see ${what}: ${JSON.stringify(screen.events.slice(-20))}`);
}

// The pointer on the handle at the window's top edge opens the toolbar (unless it is open) and
// its slide ends, so its controls stay where a click looks for them. On a loaded machine the bar
// can close on its own timer between two steps: the handle is hovered again until it is open.
async function openToolbar(page) {
  await waitFor("the toolbar open", async () => {
    const bar = await page.$eval(".vtoolbar", (b) => ({ open: b.dataset.open === "true", top: b.getBoundingClientRect().top }));
    if (bar.open && bar.top === 0) return true;
    if (!bar.open) {
      await page.mouse.move(640, 300);
      const handle = await page.$eval(".vtoolbar .handle", (h) => {
        const box = h.getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2];
      });
      await page.mouse.move(...handle);
    }
    return false;
  }, 30000);
}

// Does `act` (given playwright's options) on the open toolbar; when the bar closed before the
// action could land (its own timer, on a loaded machine), opens it again and retries.
async function inToolbar(page, act) {
  for (const deadline = Date.now() + 30000; ; ) {
    await openToolbar(page);
    try {
      return await act({ timeout: 3000 });
    } catch (error) {
      if (error.name !== "TimeoutError" || Date.now() > deadline) throw error;
    }
  }
}

// The canvas point of remote pixel (x, y) in the window, for the current layout.
const pagePoint = (page, x, y) =>
  page.evaluate(([rx, ry]) => {
    const c = document.querySelector("canvas");
    const box = c.getBoundingClientRect();
    return [box.left + ((rx + 0.25) * box.width) / c.width, box.top + ((ry + 0.25) * box.height) / c.height];
  }, [x, y]);

test("the host's picture, mouse, buttons, wheel, keys, modifiers, monitor, quality, view modes and full screen", { timeout: 90000 }, async (t) => {
  const { instances, screen, page, problems, record } = await openSession(t, { name: "picture-and-input" });
  await shown(page);
  // The window's title, set through the program's own window operation.
  const grouped = instances.hostId.replace(/(\d{3})(?=\d)/g, "$1 ");
  assert.equal((await record()).title, `${grouped} — Zavel Remote`);
  await expectPictureFollows(page, screen, 1);
  await page.mouse.move(5, 700); // out of the way of the picture and the toolbar
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(artifactsDir(), "viewer-host-picture.png") });
  await expectPictureFollows(page, screen, 2);

  // Moves: however many in a frame, one goes to the host, and the pointer lands where it was.
  await page.mouse.move(...(await pagePoint(page, 100, 100)));
  await hostSaw(screen, (e) => e.type === "motion", 1, "the first move");
  screen.events.length = 0;
  const frames = await page.evaluate(async () => {
    const c = document.querySelector("canvas");
    const box = c.getBoundingClientRect();
    for (let f = 0; f < 20; f += 1) {
      for (let i = 0; i < 10; i += 1) {
        const x = box.left + ((200 + f * 10 + i) * box.width) / c.width + 0.1;
        const y = box.top + ((300 + f) * box.height) / c.height + 0.1;
        c.dispatchEvent(new PointerEvent("pointermove", { clientX: x, clientY: y, bubbles: true }));
      }
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    return 20;
  });
  await hostSaw(screen, (e) => e.type === "motion" && e.x === 200 + 19 * 10 + 9 && e.y === 319, 1, "the last move");
  const moves = screen.events.filter((e) => e.type === "motion");
  assert.ok(moves.length <= frames + 1, `${moves.length} moves for ${frames} frames`);
  assert.deepEqual(await screen.pointer().then((p) => [p.x, p.y]), [200 + 19 * 10 + 9, 319]);

  // Buttons 0–4 reach the host as X buttons 1, 2, 3, 8 and 9.
  screen.events.length = 0;
  const [bx, by] = await pagePoint(page, 640, 360);
  await page.mouse.move(bx, by);
  for (const button of ["left", "middle", "right"]) {
    await page.mouse.down({ button });
    await page.mouse.up({ button });
  }
  for (const button of [3, 4]) {
    for (const [type, buttons] of [["pointerdown", 1 << button], ["pointerup", 0]]) {
      await page.evaluate(
        ([ty, b, bs, x, y]) => document.querySelector("canvas").dispatchEvent(new PointerEvent(ty, { button: b, buttons: bs, clientX: x, clientY: y, pointerId: 1, bubbles: true, cancelable: true })),
        [type, button, buttons, bx, by],
      );
    }
  }
  const clicks = await hostSaw(screen, (e) => e.type === "press" || e.type === "release", 10, "ten button events");
  assert.deepEqual(
    clicks.map((e) => [e.type, e.button, e.x, e.y]),
    [1, 2, 3, 8, 9].flatMap((b) => [["press", b, 640, 360], ["release", b, 640, 360]]),
  );

  // The wheel: one notch per event, away from the user is up (X button 4), towards is down (5).
  screen.events.length = 0;
  await page.mouse.wheel(0, -100);
  await page.waitForTimeout(100);
  await page.mouse.wheel(0, 300);
  const wheel = await hostSaw(screen, (e) => e.type === "press", 2, "two wheel notches");
  assert.deepEqual(wheel.map((e) => e.button), [4, 5]);

  // Keys by physical code reach the host's display; the left modifiers are let go on blur.
  screen.events.length = 0;
  await page.mouse.click(bx, by);
  await page.keyboard.type("zr");
  await page.keyboard.down("ShiftLeft");
  await page.keyboard.press("KeyA");
  const typed = await hostSaw(screen, (e) => e.type.startsWith("key-"), 6, "the typed keys");
  assert.deepEqual(
    typed.map((e) => `${e.type === "key-press" ? "+" : "-"}${e.key}`),
    ["+z", "-z", "+r", "-r", "+Shift_L", "+a", "-a"].slice(0, typed.length),
  );
  assert.ok((await screen.keys()).includes("Shift_L"));
  await page.evaluate(() => window.dispatchEvent(new Event("blur")));
  await hostSaw(screen, (e) => e.type === "key-release" && e.key === "Shift_L", 1, "Shift let go");
  assert.ok(!(await screen.keys()).includes("Shift_L"));
  await page.keyboard.up("ShiftLeft");

  // The monitor button: the picture restarts black and comes back whole.
  await inToolbar(page, (o) => page.click('.mon[data-id="0"]', o));
  await page.waitForFunction(() => true);
  await expectPictureFollows(page, screen, 3);

  // Quality: the same whole picture costs fewer bytes at "Rápido" than at "Melhor qualidade".
  const bytesOfKeyframe = async (value) => {
    await inToolbar(page, (o) => page.selectOption('[data-act="quality"]', value, o));
    await page.waitForTimeout(200);
    const before = await page.evaluate(() => window.__keyframes.length);
    await inToolbar(page, (o) => page.click('[data-act="keyframe"]', o));
    await page.waitForFunction((n) => window.__keyframes.length > n, before, { timeout: 10000 });
    return page.evaluate(() => window.__keyframes.at(-1));
  };
  const best = await bytesOfKeyframe("85");
  const fast = await bytesOfKeyframe("50");
  assert.ok(best > 0 && fast > 0 && fast < best, `keyframe bytes: ${best} at 85, ${fast} at 50`);

  // View modes with the real picture: the pointer maps per axis.
  for (const [mode, expected] of [
    ["stretch", { width: 1280, height: 800 }],
    ["original", { width: 1280, height: 720 }],
    ["shrink", { width: 1280, height: 720 }],
  ]) {
    await inToolbar(page, (o) => page.selectOption('[data-act="view"]', mode, o));
    const box = await page.$eval(".frame", (f) => ({ width: f.getBoundingClientRect().width, height: f.getBoundingClientRect().height }));
    assert.deepEqual(box, expected, mode);
    screen.events.length = 0;
    await page.mouse.move(...(await pagePoint(page, 321, 123)));
    await hostSaw(screen, (e) => e.type === "motion" && e.x === 321 && e.y === 123, 1, `the pointer at 321, 123 in ${mode}`);
  }

  // Full screen: the program's window goes to full screen and back, one click each.
  for (const fullscreen of [true, false]) {
    await inToolbar(page, (o) => page.click('[data-act="full"]', o));
    await waitFor(`full screen ${fullscreen}`, async () => (await record()).fullscreen === fullscreen);
  }

  // Ending from the page: the host's session ends too, and so does the viewer instance's.
  await inToolbar(page, (o) => page.click('[data-act="end"]', o));
  await statusIs(page, "Sessão encerrada");
  await waitFor("the end of the host's session", async () => (await hostSessions(instances)).length === 0);
  await waitFor("the end of the viewer's session", async () => (await invoke(instances.viewerMain, "list_sessions")).length === 0);
  assert.deepEqual(problems, []);
});

// What the host's display holds down: its keys and whether the main button is pressed.
async function hostHolds(screen) {
  const keys = await screen.keys();
  const { mask } = await screen.pointer();
  return { keys: keys.filter((k) => ["Shift_R", "Control_L", "a"].includes(k)).sort(), button: (mask & 256) !== 0 };
}

async function hostHoldsUntil(screen, expected, what) {
  let last;
  for (const deadline = Date.now() + 5000; Date.now() < deadline; ) {
    last = await hostHolds(screen);
    if (JSON.stringify(last) === JSON.stringify(expected)) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.fail(`${what}: the host holds ${JSON.stringify(last)}, not ${JSON.stringify(expected)}`);
}

test("nothing stays held on the host when the input leaves the picture", { timeout: 90000 }, async (t) => {
  const { screen, page, problems } = await openSession(t, { name: "held-input" });
  await shown(page);
  const [x, y] = await pagePoint(page, 400, 300);
  const none = { keys: [], button: false };

  // Ctrl held over the picture, a click on a toolbar button, Ctrl let go (over the toolbar).
  await page.mouse.click(x, y);
  await page.keyboard.down("ControlLeft");
  await hostHoldsUntil(screen, { keys: ["Control_L"], button: false }, "Ctrl pressed");
  await inToolbar(page, (o) => page.click('[data-act="keyframe"]', o));
  await hostHoldsUntil(screen, none, "after the toolbar click");
  await page.keyboard.up("ControlLeft");

  // A button and two keys held on the picture; each path lets go of all of it (the pointer's
  // own paths of the button only, and the keys go when the user lets go of them).
  const byScript = (selector) => () => page.$eval(selector, (b) => b.click());
  for (const [path, act, left] of [
    ["the window losing the focus", () => page.evaluate(() => window.dispatchEvent(new Event("blur"))), none],
    [
      "the page hidden",
      () =>
        page.evaluate(() => {
          Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
          document.dispatchEvent(new Event("visibilitychange"));
          delete document.visibilityState;
        }),
      none,
    ],
    [
      "the pointer cancelled",
      () => page.$eval("canvas", (c) => c.dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1, bubbles: true }))),
      { keys: ["Shift_R", "a"], button: false },
    ],
    ["a monitor switch", byScript('.mon[data-id="0"]'), none],
    ["the end button", byScript('[data-act="end"]'), none],
  ]) {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.keyboard.down("ShiftRight");
    await page.keyboard.down("KeyA");
    await hostHoldsUntil(screen, { keys: ["Shift_R", "a"], button: true }, `${path}: held`);
    await act();
    await hostHoldsUntil(screen, left, path);
    await page.mouse.up();
    await page.keyboard.up("KeyA");
    await page.keyboard.up("ShiftRight");
    await hostHoldsUntil(screen, none, `${path}: let go by the user`);
  }
  await statusIs(page, "Sessão encerrada");
  assert.deepEqual(problems, []);
});

test("the password flow: a wrong password, then the right one", { timeout: 90000 }, async (t) => {
  const { screen, page, problems } = await openSession(t, { name: "password", password: PASSWORD, accept: false });
  await statusIs(page, "Senha necessária");
  await page.waitForFunction(() => document.activeElement?.matches(".pwform .input"));
  await page.keyboard.type("errada-000");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelector(".pwform .hint")?.textContent === "Senha incorreta. Tente novamente.", null, { timeout: 10000 });
  await page.waitForFunction(() => document.activeElement?.matches(".pwform .input"));
  await page.keyboard.type(PASSWORD);
  await page.keyboard.press("Enter");
  await shown(page);
  await expectPictureFollows(page, screen, 4);
  // Nothing typed in the form reached the host.
  assert.deepEqual(screen.events.filter((e) => e.type.startsWith("key-")), []);
  assert.deepEqual(problems, []);
});

test("ending from the host's side, then closing the viewer window", { timeout: 90000 }, async (t) => {
  const { instances, page, label, problems } = await openSession(t, { name: "host-ends" });
  await shown(page);
  const [running] = await hostSessions(instances);
  await endOnHost(instances, running.session_id);
  await statusIs(page, "Sessão encerrada");
  const message = await page.textContent(".voverlay .msg");
  assert.match(message, /^Sessão encerrada/);
  // The window stays until its user closes it with "Fechar".
  assert.ok((await instances.viewer.windows()).some((w) => w.label === label));
  await page.click(".voverlay .btn--primary:text('Fechar')");
  await instances.viewer.waitForWindows((list) => !list.some((w) => w.label === label));
  assert.deepEqual(problems, []);
});

test("the core going away", { timeout: 90000 }, async (t) => {
  const { page, viewerGoesAway } = await openSession(t, { name: "core-lost" });
  await shown(page);
  viewerGoesAway();
  await statusIs(page, "Sessão encerrada", LOST);
  await page.screenshot({ path: path.join(artifactsDir(), "viewer-core-lost.png") });
});
