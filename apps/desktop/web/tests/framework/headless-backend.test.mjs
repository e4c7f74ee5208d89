// The headless backend in a real browser: the page, the seam (label, invoke, events, window
// operations) and the refusals, against zr-headless-testapp (see
// apps/desktop/core/framework/headless/tests/headless_testapp.cpp).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launchBrowser, startProgram } from "../support/harness.mjs";
import { rawGet, upgradeStatus } from "../support/http.mjs";

const program = process.env.ZR_HEADLESS_TESTAPP;

describe("headless backend", () => {
  let browser;
  let run;

  before(async () => {
    browser = await launchBrowser();
    run = await startProgram({ program, name: "headless-backend" });
  });
  after(async () => {
    await run?.stop();
    await browser?.close();
  });

  test("the page loads through the token, with the seam before the page's own script", async () => {
    const page = await run.openWindow(browser, "main");
    assert.equal(await page.evaluate(() => window.__zr.label), "main");
    // The page's module ran under script-src 'self' and found the seam.
    await page.waitForFunction(() => document.getElementById("state").textContent === "pronto main");
    await run.screenshot(page, "main-window");
    const paths = run.requests.map((r) => new URL(r.url).pathname);
    assert.ok(paths.includes("/__zr/seam.js"), paths.join(" "));
    assert.ok(paths.includes("/assets/test.js"), paths.join(" "));
  });

  test("invoke answers, rejects, and keeps answers apart by id", async () => {
    const page = await run.openWindow(browser, "main");
    const results = await page.evaluate(async () => {
      const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
      const slow = settle(window.__zr.invoke("slow", { ms: 300 }));
      const echo = await settle(window.__zr.invoke("echo", { text: "olá", list: [1, 2], nested: { a: null } }));
      const failed = await settle(window.__zr.invoke("fail"));
      const unknown = await settle(window.__zr.invoke("no_such_command"));
      return { echo, failed, unknown, slow: await slow };
    });
    assert.deepEqual(results.echo, { value: { text: "olá", list: [1, 2], nested: { a: null } } });
    assert.deepEqual(results.failed, { error: "falha de teste" });
    assert.ok("error" in results.unknown, JSON.stringify(results.unknown));
    assert.deepEqual(results.slow, { value: "devagar" });
  });

  test("an event reaches the listening page, and not after unlisten", async () => {
    const page = await run.openWindow(browser, "main");
    const seen = await page.evaluate(async () => {
      const payloads = [];
      const unlisten = await window.__zr.listen("ping", (event) => payloads.push(event.payload));
      await window.__zr.invoke("emit", { event: "ping", payload: { n: 1 } });
      await window.__zr.invoke("emit", { event: "other", payload: { n: 2 } });
      for (let i = 0; i < 100 && payloads.length < 1; i++) await new Promise((r) => setTimeout(r, 20));
      await unlisten();
      await window.__zr.invoke("emit", { event: "ping", payload: { n: 3 } });
      await new Promise((r) => setTimeout(r, 200));
      return payloads;
    });
    assert.deepEqual(seen, [{ n: 1 }]);
  });

  test("nothing is served without the right token or cookie", async () => {
    const wrong = "0".repeat(32);
    for (const path of ["/windows", "/w/main", "/", "/assets/test.js", "/__zr/seam.js?label=main"]) {
      const bare = await fetch(new URL(path, run.base));
      assert.equal(bare.status, 401, path);
      const url = new URL(path, run.base);
      url.searchParams.set("token", wrong);
      assert.equal((await fetch(url)).status, 401, `${path} com token errado`);
    }
    // A browser without the token gets no page either, and no cookie.
    const stranger = await run.newContext(browser);
    const page = await stranger.newPage();
    const response = await page.goto(new URL(`/w/main?token=${wrong}`, run.base).href);
    assert.equal(response.status(), 401);
    assert.deepEqual(await stranger.cookies(), []);
    // Another site's name for this address is refused even with the token.
    const rebound = await rawGet(run.url("/windows"), { Host: `evil.example:${new URL(run.base).port}` });
    assert.equal(rebound.status, 400);
  });

  test("the seam socket needs the session cookie and our own origin", async () => {
    const context = await run.newContext(browser);
    await run.openWindow(browser, "main", { context });
    const [cookie] = await context.cookies();
    assert.ok(cookie.httpOnly && cookie.sameSite === "Strict" && cookie.path === "/", JSON.stringify(cookie));
    const session = `${cookie.name}=${cookie.value}`;
    const socket = new URL("/__zr/ws?label=main", run.base).href;
    const cases = [
      { headers: { Cookie: session, Origin: run.base }, status: 101 },
      { headers: { Origin: run.base }, status: 401 },
      { headers: { Cookie: `${cookie.name}=${"0".repeat(32)}`, Origin: run.base }, status: 401 },
      { headers: { Cookie: session, Origin: "http://evil.example" }, status: 403 },
      { headers: { Cookie: session }, status: 403 },
    ];
    for (const { headers, status } of cases) {
      assert.equal(await upgradeStatus(socket, headers), status, JSON.stringify(headers));
    }
    assert.equal(await upgradeStatus(`${socket}&token=${run.token}`, { Origin: run.base }), 401);
  });

  test("/windows follows opening, window operations and closing", async () => {
    const main = await run.openWindow(browser, "main");
    await main.evaluate(() => window.__zr.invoke("open_window", { label: "session-test", title: "Par — Zavel Remote" }));
    let windows = await run.windows();
    assert.deepEqual(
      windows.map(({ label, title, visible }) => ({ label, title, visible })),
      [
        { label: "main", title: "Zavel Remote", visible: true },
        { label: "session-test", title: "Par — Zavel Remote", visible: true },
      ],
    );

    const viewer = await run.openWindow(browser, "session-test");
    assert.equal(await viewer.evaluate(() => window.__zr.label), "session-test");
    await viewer.evaluate(async () => {
      await window.__zr.window.setTitle("Outro título");
      await window.__zr.window.setFullscreen(true);
    });
    assert.equal(await viewer.evaluate(() => window.__zr.window.isFullscreen()), true);
    assert.equal(await viewer.evaluate(() => window.__zr.window.title()), "Outro título");
    windows = await run.windows();
    assert.deepEqual(windows[1], {
      label: "session-test",
      title: "Outro título",
      visible: true,
      minimized: false,
      fullscreen: true,
      focused: false,
    });

    // Closed from the main window: the viewer's page is told and leaves.
    await main.evaluate(() => window.__zr.invoke("close_window", { label: "session-test" }));
    await viewer.waitForURL("about:blank");
    windows = await run.waitForWindows((list) => list.length === 1);
    assert.equal(windows[0].label, "main");
    assert.equal((await fetch(run.url("/w/session-test"))).status, 404);
  });

  test("focus changes and closing reach the application's window-event hook", async () => {
    const main = await run.openWindow(browser, "main");
    await main.evaluate(async () => {
      window.seen = [];
      await window.__zr.listen("window-event", (event) => window.seen.push(event.payload));
      await window.__zr.invoke("open_window", { label: "session-events", title: "x" });
    });
    const viewer = await run.openWindow(browser, "session-events");
    await main.evaluate(() => window.__zr.window.setFocus());
    await viewer.evaluate(() => window.__zr.window.setFocus());
    await main.evaluate(() => window.__zr.invoke("close_window", { label: "session-events" }));
    await main.waitForFunction(() => window.seen.some((e) => e.kind === "destroyed"));
    assert.deepEqual(await main.evaluate(() => window.seen), [
      { label: "main", kind: "focused" },
      { label: "main", kind: "unfocused" },
      { label: "session-events", kind: "focused" },
      { label: "session-events", kind: "destroyed" },
    ]);
    const [listed] = await run.windows();
    assert.equal(listed.focused, false);
  });

  test("a window closes itself through the seam", async () => {
    const main = await run.openWindow(browser, "main");
    await main.evaluate(() => window.__zr.invoke("open_window", { label: "session-self", title: "x" }));
    const viewer = await run.openWindow(browser, "session-self");
    await viewer.evaluate(() => window.__zr.window.close().catch(() => {}));
    await viewer.waitForURL("about:blank");
    await run.waitForWindows((list) => !list.some((w) => w.label === "session-self"));
  });
});
