// The viewer's picture over a stand-in bridge: regions in arrival order, monitors, view modes,
// full screen, key-frame retries and the statistics.
import { test } from "node:test";
import assert from "node:assert/strict";
import { screenshot } from "./support/browser.mjs";
import { viewerSuite, openViewer, near } from "./support/viewer.mjs";

const suite = viewerSuite();

const RED = [220, 30, 30];
const GREEN = [30, 200, 40];
const BLUE = [30, 60, 220];

// Waits until the canvas pixel at (x, y) is near `rgb`.
const waitPixel = (w, x, y, rgb) =>
  w.page.waitForFunction(
    ([px, py, colour]) => {
      const data = document.querySelector("canvas").getContext("2d").getImageData(px, py, 1, 1).data;
      return colour.every((c, i) => Math.abs(c - data[i]) <= 12);
    },
    [x, y, rgb],
    { timeout: 5000 },
  );

test("regions land at their place, scaled to their size; others kinds and monitors change nothing", async () => {
  const w = await openViewer(suite);
  await w.ready();
  w.frame({ w: 640, h: 360, keyframe: 1 }, await suite.jpeg.solid(640, 360, RED));
  w.frame({ x: 100, y: 50, w: 64, h: 64 }, await suite.jpeg.solid(64, 64, GREEN));
  w.frame({ x: 300, y: 200, w: 128, h: 64 }, await suite.jpeg.solid(32, 16, BLUE)); // drawn at w × h
  await waitPixel(w, 427, 263, BLUE);
  assert.deepEqual(
    (await w.pixels([[10, 10], [100, 50], [163, 113], [164, 114], [300, 200]])).map((p, i) => near(p, [RED, GREEN, GREEN, RED, BLUE][i])),
    [true, true, true, true, true],
  );
  // Kind 3 and monitor 1 (not shown): no pixel, no statistics, no key-frame stop.
  const junk = await suite.jpeg.solid(64, 64, BLUE);
  w.frame({ kind: 3, x: 0, y: 0, w: 64, h: 64 }, junk);
  w.frame({ monitor: 1, x: 0, y: 0, w: 64, h: 64 }, junk);
  // A region that does not decode is skipped; the next one is drawn.
  w.frame({ x: 0, y: 0, w: 64, h: 64 }, Buffer.from("not a jpeg"));
  w.frame({ x: 600, y: 300, w: 32, h: 32 }, await suite.jpeg.solid(32, 32, GREEN));
  await waitPixel(w, 610, 310, GREEN);
  assert.ok(near((await w.pixels([[10, 10]]))[0], RED));
  assert.deepEqual(w.problems, []);
  await screenshot(w.page, "viewer-picture");
  await w.close();
});

test("two regions whose decoding finishes in reverse order are drawn in arrival order", async () => {
  // The first image decodes slowly; the second, over the same place, finishes first.
  const w = await openViewer(suite, {
    initScript: () => {
      const decode = window.createImageBitmap.bind(window);
      let count = 0;
      window.__decodesFinished = [];
      window.createImageBitmap = async (...args) => {
        const n = ++count;
        const bitmap = await decode(...args);
        if (n === 2) await new Promise((resolve) => setTimeout(resolve, 400));
        window.__decodesFinished.push(n);
        return bitmap;
      };
    },
  });
  await w.ready();
  w.frame({ w: 640, h: 360 }, await suite.jpeg.solid(640, 360, RED)); // decode 1
  await waitPixel(w, 5, 5, RED);
  w.frame({ x: 0, y: 0, w: 64, h: 64 }, await suite.jpeg.solid(64, 64, GREEN)); // decode 2, slow
  w.frame({ x: 0, y: 0, w: 64, h: 64 }, await suite.jpeg.solid(64, 64, BLUE)); // decode 3, fast
  await w.page.waitForFunction(() => window.__decodesFinished.length === 3);
  await w.page.waitForTimeout(50);
  assert.deepEqual(await w.page.evaluate(() => window.__decodesFinished), [1, 3, 2]);
  assert.ok(near((await w.pixels([[10, 10]]))[0], BLUE), "the later region stays on top");
  await w.close();
});

test("monitor switch: black canvas of the other size, pressed button, SwitchMonitor, old regions dropped", async () => {
  const w = await openViewer(suite, {
    initScript: () => {
      // Slow decodes, so that regions of the old monitor are still undrawn at the switch.
      const decode = window.createImageBitmap.bind(window);
      window.createImageBitmap = async (...args) => {
        const bitmap = await decode(...args);
        if (window.__slow) await new Promise((resolve) => setTimeout(resolve, 300));
        return bitmap;
      };
    },
  });
  await w.ready();
  w.frame({ w: 640, h: 360 }, await suite.jpeg.solid(640, 360, RED));
  await waitPixel(w, 5, 5, RED);
  await w.page.evaluate(() => (window.__slow = true));
  w.frame({ w: 320, h: 240 }, await suite.jpeg.solid(320, 240, GREEN)); // of monitor 0, still decoding at the switch
  await w.page.waitForTimeout(50);
  await w.page.click('.mon[data-id="1"]');
  assert.deepEqual(await w.page.$eval("canvas", (c) => [c.width, c.height]), [320, 240]);
  assert.deepEqual(await w.page.$$eval(".mon", (ns) => ns.map((n) => n.getAttribute("aria-pressed"))), ["false", "true"]);
  await w.page.waitForTimeout(500);
  assert.deepEqual(await w.pixels([[5, 5]]), [[0, 0, 0]]);
  w.frame({ monitor: 0, w: 64, h: 64 }, await suite.jpeg.solid(64, 64, RED)); // late region of the old monitor
  w.frame({ monitor: 1, x: 10, y: 10, w: 32, h: 32 }, await suite.jpeg.solid(32, 32, BLUE));
  await waitPixel(w, 20, 20, BLUE);
  assert.deepEqual(await w.pixels([[5, 5]]), [[0, 0, 0]]);
  // The monitor already shown: black again, asked again.
  await w.page.click('.mon[data-id="1"]');
  assert.deepEqual(await w.pixels([[20, 20]]), [[0, 0, 0]]);
  assert.deepEqual(await w.waitSent(2), [{ SwitchMonitor: { id: 1 } }, { SwitchMonitor: { id: 1 } }]);
  await w.close();
});

test("view modes: shrink centres at most at its own size, stretch fills per axis, original scrolls", async () => {
  const w = await openViewer(suite, { viewport: { width: 1000, height: 640 } });
  await w.ready(); // monitor 640 × 360
  const box = () =>
    w.page.evaluate(() => {
      const r = document.querySelector(".frame").getBoundingClientRect();
      const stage = document.querySelector(".stage");
      return [r.left, r.top, r.width, r.height, stage.classList.contains("scroll")];
    });
  assert.deepEqual(await box(), [180, 140, 640, 360, false]);
  await w.page.selectOption('[data-act="view"]', "stretch");
  assert.deepEqual(await box(), [0, 0, 1000, 640, false]);
  await w.page.selectOption('[data-act="view"]', "original");
  assert.deepEqual(await box(), [0, 0, 640, 360, true]);
  // A window smaller than the monitor: shrink fits it, original scrolls by its scroll bars.
  await w.page.setViewportSize({ width: 400, height: 300 });
  assert.deepEqual((await box()).slice(2), [640, 360, true]);
  const scrollable = await w.page.$eval(".stage", (s) => [s.scrollWidth > s.clientWidth, s.scrollHeight > s.clientHeight]);
  assert.deepEqual(scrollable, [true, true]);
  await w.page.selectOption('[data-act="view"]', "shrink");
  const [left, top, width, height] = await box();
  assert.deepEqual([width, height], [400, 225]);
  assert.deepEqual([left, top], [0, 37.5]);
  assert.deepEqual(w.sent(), []);
  await w.close();
});

test("full screen: asks the window, sets the opposite and lays out again 300 ms later", async () => {
  const w = await openViewer(suite, { clock: true });
  await w.ready();
  // The stand-in program answers on a timer: let the paused clock run that far.
  await w.page.click('[data-act="full"]');
  await w.page.clock.runFor(5);
  await w.page.clock.runFor(300);
  await w.page.click('[data-act="full"]');
  await w.page.clock.runFor(5);
  assert.deepEqual(await w.calls("window.set_fullscreen"), [{ value: true }, { value: false }]);
  assert.equal((await w.calls("window.is_fullscreen")).length, 2);
  // The page only learns the new size from the layout after 300 ms (or a resize).
  await w.page.evaluate(() => (document.querySelector(".frame").style.width = "1px"));
  await w.page.clock.runFor(250);
  assert.equal(await w.page.$eval(".frame", (f) => f.style.width), "1px");
  await w.page.clock.runFor(100);
  assert.equal(await w.page.$eval(".frame", (f) => f.style.width), "640px");
  await w.close();
});

test("key-frame retries: six, 2.5 s apart, when no picture comes; a picture stops them", async () => {
  let w = await openViewer(suite, { clock: true });
  await w.ready();
  await w.page.clock.runFor(2400);
  assert.deepEqual(w.sent(), []);
  for (let i = 1; i <= 6; i += 1) {
    await w.page.clock.runFor(2500);
    await w.waitSent(i);
  }
  await w.page.clock.runFor(10000);
  await w.page.waitForTimeout(100);
  assert.deepEqual(w.sent(), Array(6).fill("Keyframe"));
  await w.close();

  w = await openViewer(suite, { clock: true });
  await w.ready();
  await w.page.clock.runFor(5100);
  await w.waitSent(2);
  // Frames of another kind or monitor are no picture.
  w.frame({ kind: 3, w: 8, h: 8 }, await suite.jpeg.solid(8, 8, RED));
  w.frame({ monitor: 1, w: 8, h: 8 }, await suite.jpeg.solid(8, 8, RED));
  await w.page.waitForTimeout(100);
  await w.page.clock.runFor(2500);
  await w.waitSent(3);
  w.frame({ w: 8, h: 8 }, await suite.jpeg.solid(8, 8, RED));
  await waitPixel(w, 4, 4, RED); // the picture is in before the retries' time runs on
  await w.page.clock.runFor(10000);
  await w.page.waitForTimeout(100);
  assert.deepEqual(w.sent(), Array(3).fill("Keyframe"));
  await w.close();
});

test("statistics: empty before Ready, then kilobytes and regions per second of the accepted frames", async () => {
  const w = await openViewer(suite, { clock: true });
  await w.page.clock.runFor(1000);
  assert.equal(await w.page.textContent(".stats"), "");
  await w.ready();
  await w.page.clock.runFor(1000);
  assert.equal(await w.page.textContent(".stats"), "0 KB/s · 0 reg/s");
  const image = await suite.jpeg.solid(64, 64, GREEN);
  for (let i = 0; i < 4; i += 1) w.frame({ x: i * 64, w: 64, h: 64 }, image);
  w.frame({ kind: 3, w: 64, h: 64 }, image); // not counted
  w.frame({ monitor: 1, w: 64, h: 64 }, image); // not counted
  await waitPixel(w, 200, 10, GREEN);
  await w.page.clock.runFor(1000);
  const kb = Math.floor((4 * (22 + image.length)) / 1024 + 0.5);
  assert.equal(await w.page.textContent(".stats"), `${kb} KB/s · 4 reg/s`);
  await w.page.clock.runFor(1000);
  assert.equal(await w.page.textContent(".stats"), "0 KB/s · 0 reg/s");
  await w.close();
});

test("an idle session leaves the page alone: the statistics and pointer ticks write nothing while nothing changes", async () => {
  const w = await openViewer(suite, { clock: true });
  await w.ready();
  w.frame({ w: 64, h: 64 }, await suite.jpeg.solid(64, 64, GREEN));
  w.connection.sendText({ Cursor: { x: 100, y: 50, visible: true } });
  await waitPixel(w, 10, 10, GREEN);
  await w.page.waitForFunction(() => !document.querySelector(".rcursor").hidden);
  // The toolbar closes and the statistics come down to nothing.
  await w.page.clock.runFor(3000);
  await w.page.waitForFunction(() => document.querySelector(".stats").textContent === "0 KB/s · 0 reg/s");
  await w.page.evaluate(() => {
    window.__changes = [];
    const note = (records) => window.__changes.push(...records.map((r) => `${r.type} ${r.target.className || r.target.nodeName} ${r.attributeName ?? ""}`));
    new MutationObserver(note).observe(document.getElementById("app"), { subtree: true, childList: true, attributes: true, characterData: true });
  });
  await w.page.clock.runFor(5000); // five statistics ticks, a dozen pointer ticks
  assert.deepEqual(await w.page.evaluate(() => window.__changes), []);
  // What does change is still written (and seen).
  w.connection.sendText({ Cursor: { x: 120, y: 50, visible: true } });
  await w.page.waitForFunction(() => window.__changes.some((c) => c.startsWith("attributes rcursor style")));
  assert.deepEqual(w.problems, []);
  await w.close();
});

test("quality: nothing before the first change, then Quality with the number", async () => {
  const w = await openViewer(suite);
  await w.ready();
  await w.page.selectOption('[data-act="quality"]', "85");
  await w.page.selectOption('[data-act="quality"]', "50");
  await w.page.click('[data-act="keyframe"]');
  assert.deepEqual(await w.waitSent(3), [{ Quality: { value: 85 } }, { Quality: { value: 50 } }, "Keyframe"]);
  await w.close();
});
