// The viewer window in a real WebKitGTK window: the viewer instance runs with its desktop
// windows on an Xvfb of its own and starts the session by itself (ZAVEL_AUTO_CONNECT); the host
// is a headless instance on another Xvfb whose user accepts in its main window (in chromium).
// What the viewer's screen shows is compared with the host's screen, and a user's mouse and
// keys played on the viewer's screen are looked for on the host's.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { artifactsDir, launchBrowser } from "../support/harness.mjs";
import { eventually } from "../support/eventually.mjs";
import { pngFromBgrx } from "../support/png.mjs";
import { startXvfb } from "../support/xvfb.mjs";
import { findPicture, paintPattern } from "./support/picture.mjs";
import { acceptOnHost, hostSessions, invoke, startDesktopViewer, startInstances, waitFor } from "./support/two-instances.mjs";
import { LONG_ALIAS } from "../page/support/records.mjs";
import { startXscript, toolPath } from "./support/xscript.mjs";

// The host's screen fits the viewer window (1280 × 800), so "shrink" shows it pixel for pixel.
const HOST = { width: 960, height: 540 };
const VIEWER_SCREEN = { width: 1600, height: 1000 };

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// The test's clean-ups, run last first once it has ended (each still runs when one fails; the
// first failure is reported).
function cleanups(t) {
  const stack = [];
  t.after(async () => {
    let failure = null;
    for (const step of stack.reverse()) {
      try {
        await step();
      } catch (error) {
        failure ??= error;
      }
    }
    if (failure) throw failure;
  });
  return (step) => stack.push(step);
}

async function saveGrab(grab, name) {
  const file = path.join(artifactsDir(), `${name}.png`);
  await writeFile(file, pngFromBgrx(grab.width, grab.height, grab.bgrx));
  return file;
}

// The top-left w × h of a screen grab.
function cropGrab(grab, w, h) {
  const bgrx = Buffer.alloc(w * h * 4);
  for (let y = 0; y < h; y += 1) grab.bgrx.copy(bgrx, y * w * 4, y * grab.width * 4, (y * grab.width + w) * 4);
  return { width: w, height: h, bgrx };
}

// How many pixels of the box look red (the end button's danger colours, in either theme).
function reddish(grab, left, top, right, bottom) {
  let count = 0;
  for (let y = top; y < bottom; y += 1) {
    for (let x = left; x < right; x += 1) {
      const at = (y * grab.width + x) * 4;
      const [b, g, r] = [grab.bgrx[at], grab.bgrx[at + 1], grab.bgrx[at + 2]];
      if (r - g > 60 && r - b > 40) count += 1;
    }
  }
  return count;
}

// Waits until the host's picture shows on the viewer's screen; returns where.
async function pictureOnViewer(hostScreen, viewerScreen, seed) {
  await paintPattern(hostScreen, HOST.width, HOST.height, seed);
  const picture = await hostScreen.grab();
  let shown = null;
  let last;
  await waitFor(
    "the host's picture on the viewer's screen",
    async () => {
      last = await viewerScreen.grab();
      shown = findPicture(picture, last);
      return shown !== null;
    },
    20000,
  ).catch(async (error) => {
    if (last) await saveGrab(last, "webkit-viewer-failed");
    throw error;
  });
  return { ...shown, grab: last };
}

async function hostSaw(screen, match, count, what) {
  try {
    return await waitFor(what, () => {
      const seen = screen.events.filter(match);
      return seen.length >= count ? seen : null;
    }, 5000);
  } catch (_) {
    assert.fail(`the host did not see ${what}: ${JSON.stringify(screen.events.slice(-20))}`);
  }
}

// Both instances, the viewer's own screen and the session, accepted on the host; `env` goes to
// the viewer program. The viewer's log is the artefact `<name>-viewer.log`.
async function startSession(later, { name = "webkit", env = {} } = {}) {
  const viewerXvfb = await startXvfb(VIEWER_SCREEN);
  later(() => viewerXvfb.stop());
  const instances = await startInstances(browser, { name, ...HOST, desktopViewer: { display: viewerXvfb.display, env } });
  later(() => instances.stop());
  const hostScreen = await startXscript(toolPath("zr-xscript", "ZR_XSCRIPT"), instances.xvfb.display);
  later(() => hostScreen.stop());
  const viewerScreen = await startXscript(toolPath("zr-xscript", "ZR_XSCRIPT"), viewerXvfb.display);
  later(() => viewerScreen.stop());
  await acceptOnHost(instances, { timeoutMs: 20000 }); // the program connects 4 s after its start
  return { instances, hostScreen, viewerScreen };
}

test("the viewer page in a WebKitGTK window: the host's picture, the mouse, the wheel and keys", { timeout: 120000 }, async (t) => {
  const later = cleanups(t);
  const { instances, hostScreen, viewerScreen } = await startSession(later);
  // Under Xvfb GL draws with a software rasteriser, so the windows composite in software.
  assert.match(instances.viewer.output, /composição das janelas: software \(renderizador GL: llvmpipe/);

  const shown = await pictureOnViewer(hostScreen, viewerScreen, 1);
  await saveGrab(shown.grab, "webkit-viewer-host-picture");
  await pictureOnViewer(hostScreen, viewerScreen, 2);

  // Moves, buttons, wheel and keys played on the viewer's screen reach the host where the
  // picture shows them.
  await hostScreen.send("watch");
  const at = (x, y) => viewerScreen.move(shown.x + x, shown.y + y);
  await at(100, 100);
  await at(321, 123);
  await hostSaw(hostScreen, (e) => e.type === "motion" && e.x === 321 && e.y === 123, 1, "the pointer at 321, 123");
  // Buttons 1-3 and the wheel's notches (X buttons 4 and 5) reach the host as they were played.
  // WebKitGTK cannot name the back and forward buttons (X 8 and 9): they give the page a press
  // with no button held, which sends nothing, so the host sees no click in their place.
  // WebKitGTK hands wheel events to the page on a path of their own, so a notch played within a
  // few milliseconds of a click may reach the page first: the wheel waits for the clicks.
  hostScreen.events.length = 0;
  const buttonEvents = (e) => e.type === "press" || e.type === "release";
  for (const button of [1, 2, 3, 8, 9]) {
    await viewerScreen.button(button, true);
    await viewerScreen.button(button, false);
  }
  await hostSaw(hostScreen, buttonEvents, 6, "three clicks");
  for (const notch of [4, 5]) {
    await viewerScreen.button(notch, true);
    await viewerScreen.button(notch, false);
  }
  await hostSaw(hostScreen, buttonEvents, 10, "the buttons and the wheel");
  await sleep(300); // nothing more comes
  const clicks = hostScreen.events.filter(buttonEvents);
  assert.deepEqual(
    clicks.map((e) => [e.type, e.button, e.x, e.y]),
    [1, 2, 3, 4, 5].flatMap((b) => [["press", b, 321, 123], ["release", b, 321, 123]]),
  );
  hostScreen.events.length = 0;
  for (const key of ["z", "r", "Shift_L", "a"]) await viewerScreen.key(key, true);
  for (const key of ["a", "Shift_L", "r", "z"]) await viewerScreen.key(key, false);
  const typed = await hostSaw(hostScreen, (e) => e.type.startsWith("key-"), 8, "the typed keys");
  assert.deepEqual(
    typed.map((e) => `${e.type === "key-press" ? "+" : "-"}${e.key}`),
    ["+z", "+r", "+Shift_L", "+a", "-a", "-Shift_L", "-r", "-z"],
  );

  // The end button, in the toolbar that the pointer at the window's top edge opens: the window
  // is 1280 × 800 with the picture centred in it, the button at the row's right end.
  const window = { x: shown.x - (1280 - HOST.width) / 2, y: shown.y - (800 - HOST.height) / 2 };
  assert.equal((await hostSessions(instances)).length, 1);
  await viewerScreen.move(window.x + 640, window.y + 300);
  await sleep(3000); // the toolbar closes 2.5 s after the picture came
  await viewerScreen.move(window.x + 640, window.y + 3);
  await sleep(500);
  await viewerScreen.move(window.x + 1222, window.y + 21);
  await viewerScreen.button(1, true);
  await viewerScreen.button(1, false);
  await waitFor("the end of the host's session", async () => (await hostSessions(instances)).length === 0);
  // The status layer covers the picture now.
  const picture = await hostScreen.grab();
  let ended;
  await waitFor("the status layer over the picture", async () => {
    ended = await viewerScreen.grab();
    return findPicture(picture, ended) === null;
  }).finally(() => ended && saveGrab(ended, "webkit-viewer-ended"));
});

// Either compositing mode, forced as a test may: the choice is logged once, and the window draws
// the host's picture and its changes.
for (const mode of ["software", "accelerated"]) {
  test(`the host's picture in a WebKitGTK window that composites in ${mode}`, { timeout: 90000 }, async (t) => {
    const later = cleanups(t);
    const { instances, hostScreen, viewerScreen } = await startSession(later, { name: `webkit-${mode}`, env: { ZAVEL_COMPOSITING: mode } });
    const shown = await pictureOnViewer(hostScreen, viewerScreen, 3);
    await saveGrab(shown.grab, `webkit-viewer-${mode}`);
    await pictureOnViewer(hostScreen, viewerScreen, 4);
    const choices = instances.viewer.output.match(/composição das janelas: .*/g);
    assert.deepEqual(choices, [`composição das janelas: ${mode} (forçada)`]);
  });
}

// The toolbar of a real WebKitGTK window with a 121-character peer name and with a peer named by
// its ID, in both themes, the window sized as a user would (880 × 560 and 1920 × 1080). The name
// is cut in its box and "Encerrar" keeps its place at the right end; the pictures are kept to be
// looked at.
test("the viewer toolbar in WebKitGTK windows: a long peer name is cut, the controls keep their room", { timeout: 150000 }, async (t) => {
  const later = cleanups(t);
  const instances = await startInstances(browser, { name: "webkit-toolbar", ...HOST, viewer: false });
  later(() => instances.stop());
  const viewerXvfb = await startXvfb({ width: 1920, height: 1080 });
  later(() => viewerXvfb.stop());
  const hostScreen = await startXscript(toolPath("zr-xscript", "ZR_XSCRIPT"), instances.xvfb.display);
  later(() => hostScreen.stop());
  const viewerScreen = await startXscript(toolPath("zr-xscript", "ZR_XSCRIPT"), viewerXvfb.display);
  later(() => viewerScreen.stop());

  const groupedId = instances.hostId.replace(/(\d{3})(?=\d)/g, "$1 ");
  // [the viewer's theme, the host's alias (none: the peer is named by its ID)]
  for (const [i, [theme, alias]] of [["dark", LONG_ALIAS], ["light", LONG_ALIAS], ["dark", ""], ["light", ""]].entries()) {
    // The host registers again under its new name; the viewer looks the host up once it has.
    await invoke(instances.hostMain, "save_settings", { patch: { alias } });
    await waitFor("the host's new name at the server", async () => {
      const found = await invoke(instances.hostMain, "lookup", { deviceId: instances.hostId }).catch(() => null);
      return found?.online === true && (found.alias ?? "") === alias;
    });
    const kind = alias ? "alias" : "id";
    const viewer = await startDesktopViewer({
      name: `webkit-toolbar-viewer-${i + 1}`,
      display: viewerXvfb.display,
      settings: { ...instances.settings, theme },
      target: instances.hostId,
    });
    later(() => viewer.stop());
    await acceptOnHost(instances, { timeoutMs: 20000 });
    await pictureOnViewer(hostScreen, viewerScreen, 10 + i);
    for (const [width, height] of [[1920, 1080], [880, 560]]) {
      // The window's title carries the peer's name, so this also shows which name reached it
      // (the title follows the session's start: placed once it shows).
      const title = `${alias || groupedId} — Zavel Remote`;
      await eventually(async () => {
        const placed = await viewerScreen.place(width, height, title);
        assert.equal(placed, 1, `the viewer window "${title}" among ${JSON.stringify(await viewerScreen.titles())}`);
      });
      // The pointer on the window's top edge opens the toolbar and keeps it open; at the row's
      // left end it is over no control, so no tool-tip covers the row. A window just placed may
      // miss that motion on a loaded machine, so while the toolbar stays shut the pointer comes
      // again, as a user's would.
      const pointToTheTop = async () => {
        await viewerScreen.move(width / 2, 300);
        await sleep(200);
        await viewerScreen.move(4, 3);
      };
      await pointToTheTop();
      let pointed = Date.now();
      // Once the toolbar has stopped moving, "Encerrar" is at the row's right end, inside it.
      let grab;
      let band = null;
      await waitFor(`the end button at the right end of a ${width}-wide toolbar`, async () => {
        grab = cropGrab(await viewerScreen.grab(), width, height);
        const previous = band;
        band = grab.bgrx.subarray(0, width * 48 * 4);
        const endInPlace = reddish(grab, width - 110, 8, width - 10, 36) > 30 && reddish(grab, width - 10, 0, width, 44) === 0;
        if (!endInPlace && Date.now() - pointed > 3000) {
          await pointToTheTop();
          pointed = Date.now();
          band = null;
          return false;
        }
        return previous?.equals(band) && endInPlace;
      }, 20000).finally(() => grab && saveGrab(grab, `webkit-viewer-toolbar-${theme}-${width}x${height}-${kind}`));
    }
    viewer.run.child.kill("SIGTERM");
    await viewer.run.exited;
    await waitFor("the end of the host's session", async () => (await hostSessions(instances)).length === 0, 20000);
  }
});
