// Opening the viewer page over the stand-in program and the stand-in bridge, and the helpers
// the viewer tests share: JPEGs made by the browser, canvas pixels, the page's own calls.

import { before, after } from "node:test";
import { installFakeViewerProgram } from "./fake-viewer-program.mjs";
import { frameMessage, startFakeBridge } from "./fake-bridge.mjs";
import { launchBrowser } from "./browser.mjs";
import { defaultPermissions } from "./records.mjs";

export const SESSION_ID = "0123456789abcdef0123456789abcdef";
export const TOKEN = "fedcba9876543210fedcba9876543210";

export const monitors = [
  { id: 0, name: "HDMI-1", x: 0, y: 0, w: 640, h: 360, primary: true },
  { id: 1, name: "DP-2", x: 640, y: 0, w: 320, h: 240, primary: false },
];

export const permissions = (extra = {}) => ({ ...defaultPermissions, ...extra });

export const ready = (extra = {}) => ({
  Ready: { monitors, active: 0, permissions: permissions(), host_alias: "Host", host_mac: null, ...extra },
});

// One browser, one stand-in bridge and a JPEG maker for a test file: {env, bridge, jpeg}.
export function viewerSuite() {
  const suite = {};
  before(async () => {
    suite.env = await launchBrowser();
    suite.bridge = await startFakeBridge();
    suite.jpeg = await jpegMaker(suite.env);
  });
  after(async () => {
    await suite.bridge?.close();
    await suite.env?.close();
  });
  return suite;
}

// Opens a viewer window. Resolves with the page, its bridge connection (after the auth line,
// unless `options.waitForAuth` is false) and helpers.
export async function openViewer({ env, bridge }, options = {}) {
  const context = await env.browser.newContext({
    viewport: options.viewport ?? { width: 1000, height: 640 },
    colorScheme: "dark",
  });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  if (options.clock) await page.clock.install();
  // A function, or [function, argument].
  if (options.initScript) await page.addInitScript(...[options.initScript].flat());
  await page.addInitScript(installFakeViewerProgram, {
    sessionId: SESSION_ID,
    bridgePort: bridge?.port,
    bridgeToken: TOKEN,
    ...(options.program ?? {}),
  });
  await page.goto(`${env.site.base}/`);
  // A test that installs the clock runs every page timer by hand from here on.
  if (options.clock) await pauseClockSoon(page);
  let connection = null;
  if (options.waitForAuth !== false) {
    connection = await bridge.connection();
    await connection.waitFor((c) => c.texts.length >= 1, 5000, "the auth line");
  }
  const w = {
    page,
    context,
    connection,
    problems,
    calls: (command) =>
      page.evaluate((name) => window.__fakeProgram.calls.filter((c) => c.command === name).map((c) => c.args), command),
    sent: () => connection.messages,
    // Waits until the page has sent `n` texts after the auth line; returns them.
    waitSent: async (n, what = `${n} messages`) => (await connection.waitFor((c) => c.texts.length - 1 >= n, 5000, what)).messages,
    status: () =>
      page.evaluate(() => {
        const layer = document.querySelector(".voverlay");
        return {
          shown: !layer.hidden,
          title: layer.querySelector("h3").textContent,
          message: layer.querySelector(".msg").textContent,
          spinner: !layer.querySelector(".spinner").hidden,
          extra: layer.querySelector(".extra").textContent,
        };
      }),
    toasts: () => page.$$eval(".toast", (nodes) => nodes.map((node) => node.textContent)),
    waitForStatus: (title) =>
      page.waitForFunction((t) => document.querySelector(".voverlay h3")?.textContent === t, title, { timeout: 5000 }),
    // Sends Ready and waits until the picture shows.
    ready: async (extra) => {
      connection.sendText(ready(extra));
      await page.waitForFunction(() => document.querySelector(".voverlay")?.hidden === true, null, { timeout: 5000 });
    },
    frame: (header, jpeg) => connection.sendBinary(frameMessage(header, jpeg)),
    // RGB of canvas pixels at the given points.
    pixels: (points) =>
      page.evaluate((pts) => {
        const context = document.querySelector("canvas").getContext("2d");
        return pts.map(([x, y]) => [...context.getImageData(x, y, 1, 1).data.slice(0, 3)]);
      }, points),
    close: () => context.close(),
  };
  return w;
}

// The installed clock runs in real time until paused: pause it just ahead of the page's time.
// On a loaded machine that moment can pass before the pause arrives; then ask again.
async function pauseClockSoon(page) {
  for (let attempt = 1; ; attempt++) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 50);
      return;
    } catch (error) {
      if (attempt >= 5 || !String(error).includes("fast-forward to the past")) throw error;
    }
  }
}

// JPEGs drawn by the browser: each a w × h picture of one colour, or of `fill` regions.
export async function jpegMaker(env) {
  const page = await env.browser.newPage();
  return {
    async solid(w, h, rgb) {
      const bytes = await page.evaluate(
        async ([width, height, colour]) => {
          const canvas = new OffscreenCanvas(width, height);
          const context = canvas.getContext("2d");
          context.fillStyle = `rgb(${colour.join(",")})`;
          context.fillRect(0, 0, width, height);
          const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 0.95 });
          return [...new Uint8Array(await blob.arrayBuffer())];
        },
        [w, h, rgb],
      );
      return Buffer.from(bytes);
    },
    close: () => page.close(),
  };
}

// Close enough for a flat colour after JPEG.
export function near(actual, expected, tolerance = 12) {
  return actual.every((value, i) => Math.abs(value - expected[i]) <= tolerance);
}
