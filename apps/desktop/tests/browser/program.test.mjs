// The real program on the headless window system, in Debian's chromium: the same page the GTK
// window shows, served over loopback HTTP, over the same seam (it shows this device's ID from
// its invokes and the server's "online" from an event); nothing served for a wrong token.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { freeLoopbackPort, launchBrowser, startProgram, startTestServer } from "../../web/tests/support/harness.mjs";
import { upgradeStatus } from "../../web/tests/support/http.mjs";

const settings = (signalPort) =>
  JSON.stringify({ server_url: `ws://127.0.0.1:${signalPort}/v1/signal`, theme: "light" });

const text = (page) => page.evaluate(() => document.body.innerText);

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

  test("the main page shows this device's ID, then the server's status as it changes", async () => {
    const page = await run.openWindow(browser, "main");
    assert.equal(await page.evaluate(() => window.__zr.label), "main");
    const paths = run.requests.map((r) => new URL(r.url).pathname);
    for (const file of ["/__zr/seam.js", "/assets/app.js", "/assets/app.css"]) assert.ok(paths.includes(file), paths.join(" "));

    // Its invokes answered: the settings' theme, and the identity the program holds.
    const identity = await page.evaluate(() => window.__zr.invoke("get_identity"));
    assert.match(identity.device_id, /^\d{9}$/);
    await page.waitForFunction((id) => document.body.innerText.includes(id), identity.device_id_formatted);
    assert.equal(identity.device_id_formatted, identity.device_id.replace(/(\d{3})(\d{3})(\d{3})/, "$1 $2 $3"));
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
    assert.doesNotMatch(await text(page), /Online/);

    // The signal server comes up; the client's next attempt (after 2 s, 4 s, ...) registers and
    // the page hears it.
    server = await startTestServer({ signalPort });
    const online = `Online · ${server.relayAddress}`;
    await page.waitForFunction((shown) => document.body.innerText.includes(shown), online, { timeout: 60000 });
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
