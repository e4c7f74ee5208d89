// The real program on the headless window system, in Debian's chromium: the same page the GTK
// window shows, served over loopback HTTP; the same seam (an invoke answered by the program,
// a "server-status" event from the signal client); nothing served for a wrong token.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { freeLoopbackPort, launchBrowser, startProgram, startTestServer } from "../../web/tests/support/harness.mjs";
import { upgradeStatus } from "../../web/tests/support/http.mjs";

const settings = (signalPort) =>
  JSON.stringify({ server_url: `ws://127.0.0.1:${signalPort}/v1/signal`, theme: "light" });

// The page has started once its first screen is drawn, after its first command (the settings).
const started = (page) => page.waitForFunction(() => document.getElementById("app")?.childElementCount > 0);

describe("the program without windows", () => {
  let browser;
  let run;
  let server;
  let signalPort;

  before(async () => {
    browser = await launchBrowser();
    // The signal server starts once the page listens, so the page hears "online" as an event.
    signalPort = await freeLoopbackPort();
    run = await startProgram({ name: "program", files: { "settings.json": settings(signalPort) } });
  });
  after(async () => {
    await run?.stop();
    await server?.stop();
    await browser?.close();
  });

  test("the main page starts, the seam answers, and the server's status arrives as an event", async () => {
    const page = await run.openWindow(browser, "main");
    assert.equal(await page.evaluate(() => window.__zr.label), "main");
    await started(page);
    // The settings' theme: the page's first command was answered.
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
    const paths = run.requests.map((r) => new URL(r.url).pathname);
    for (const file of ["/__zr/seam.js", "/assets/app.js", "/assets/app.css"]) assert.ok(paths.includes(file), paths.join(" "));

    const identity = await page.evaluate(() => window.__zr.invoke("get_identity"));
    assert.match(identity.device_id, /^\d{9}$/);
    assert.equal(identity.device_id_formatted, identity.device_id.replace(/(\d{3})(\d{3})(\d{3})/, "$1 $2 $3"));
    await page.evaluate(async () => {
      window.statuses = [];
      await window.__zr.listen("server-status", (event) => window.statuses.push(event.payload));
    });

    server = await startTestServer({ signalPort });
    // The client's next attempt after its back-off (2 s, 4 s, ...) registers.
    await page.waitForFunction(() => window.statuses.some((s) => s.state === "online"), null, { timeout: 60000 });
    const statuses = await page.evaluate(() => window.statuses);
    assert.deepEqual(statuses.at(-1), { state: "online", relay: server.relayAddress, message: null });
    await run.screenshot(page, "main-window");
  });

  test("a wrong token gets nothing: no window list, no page, no seam socket", async () => {
    const wrong = "f".repeat(run.token.length);
    assert.notEqual(wrong, run.token);
    for (const path of ["/windows", "/w/main"]) {
      const url = new URL(path, run.base);
      url.searchParams.set("token", wrong);
      assert.equal((await fetch(url)).status, 401, path);
    }
    // The seam socket opens only with the session cookie of a page served with the token.
    const context = await run.newContext(browser);
    await run.openWindow(browser, "main", { context });
    const [cookie] = await context.cookies();
    const socket = new URL("/__zr/ws?label=main", run.base);
    assert.equal(await upgradeStatus(socket.href, { Origin: run.base, Cookie: `${cookie.name}=${cookie.value}` }), 101);
    const forged = "0".repeat(cookie.value.length);
    assert.equal(await upgradeStatus(socket.href, { Origin: run.base, Cookie: `${cookie.name}=${forged}` }), 401);
    socket.searchParams.set("token", wrong);
    assert.equal(await upgradeStatus(socket.href, { Origin: run.base }), 401);

    const stranger = await run.newContext(browser);
    const page = await stranger.newPage();
    const response = await page.goto(new URL(`/w/main?token=${wrong}`, run.base).href);
    assert.equal(response.status(), 401);
    assert.equal(await page.evaluate(() => typeof window.__zr), "undefined");
  });
});
