// Screenshots of the main screens in both themes, kept as test artefacts (ARTEFACT_DIR) for a
// person to look at. Each also checks that the screen is laid out, not only present.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, screenshot, ARTEFACT_DIR } from "./support/browser.mjs";
import { showcaseRecents, sessionRequest, sessionRecord } from "./support/records.mjs";
import { eventually } from "../support/eventually.mjs";

let env;
before(async () => {
  env = await launchBrowser();
});
after(() => env?.close());

const settle = (page) => page.waitForTimeout(350); // let entry animations finish before a picture

// Nothing of the page may stick out of the window sideways.
async function assertFitsWidth(page) {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow}px wider than the window`);
}

for (const theme of ["dark", "light"]) {
  test(`screenshots, ${theme} theme`, async () => {
    const config = { recents: showcaseRecents, settings: { theme, alias: "Estação do Caio" } };
    const w = await openPage(env, config, { colorScheme: theme });
    const { page } = w;
    assert.equal(await page.getAttribute("html", "data-theme"), theme);

    for (const mode of ["grid", "small", "list"]) {
      await page.click(`[data-mode="${mode}"]`);
      await assertFitsWidth(page);
      await screenshot(page, `${theme}-main-${mode}`);
    }
    await page.click('[data-mode="grid"]');
    // The hero's ID sits on one line, centred in the window.
    const id = await page.locator(".hero .id").boundingBox();
    assert.ok(id.height < 50, "the device ID wraps");

    await w.emit("session-state", sessionRecord("a1", "active", { role: "host", peer: "104220931", peer_alias: "Notebook da Ana" }));
    await w.emit("session-state", sessionRecord("b1", "connecting", { peer: "559012344" }));
    await w.emit("update-available", { version: "0.3.0", current: "0.2.2", notes: "Correções de estabilidade.", date: null });
    await w.emit("update-progress", { received: 3145728, total: 10485760 });
    await w.emit("server-error", { code: "peer_offline", message: "O dispositivo 880 123 765 não está conectado." });
    await page.click('[data-act="invite"]');
    await settle(page);
    await screenshot(page, `${theme}-live-update-toasts`);
    // The toasts stand above the banner, not behind it (once the banner's room is set and both
    // have slid in).
    await eventually(async () => {
      const banner = await page.locator(".update-banner").boundingBox();
      const lowest = await page.locator(".toast").last().boundingBox();
      assert.ok(lowest.y + lowest.height <= banner.y, "a toast is covered by the update banner");
    });

    await page.click('[data-act="menu"]');
    await settle(page);
    await screenshot(page, `${theme}-menu`);
    await page.click('.menu [data-act="recordings"]');

    await w.emit("session-request", sessionRequest("r1", { password_available: true }));
    await settle(page);
    await eventually(async () => {
      const box = await page.locator(".dialog").boundingBox(); // scaled while it comes in
      assert.ok(Math.abs(box.x + box.width / 2 - 560) < 2 && box.width === 460, "the dialog is centred and 460 wide");
    });
    await screenshot(page, `${theme}-request`);
    await page.click('[data-act="reject"]');
    await page.click('[data-act="later"]');

    await page.click('[data-act="menu"]');
    await page.click('.menu [data-act="settings"]');
    for (const key of ["ui", "connection", "access", "permissions", "display", "identity", "about"]) {
      await page.click(`[data-act="settings-section"][data-section="${key}"]`);
      await assertFitsWidth(page);
      const nav = await page.locator(".settings-nav").boundingBox();
      assert.equal(nav.width, 220);
      await screenshot(page, `${theme}-settings-${key}`);
    }
    assert.deepEqual(w.problems, []);
    await w.close();
  });
}

test("very long outside values are cut, and the window keeps its layout", async () => {
  const long = "Nome muito comprido ".repeat(400);
  const w = await openPage(env, {
    recents: [{ ...showcaseRecents[0], alias: long }],
    status: { state: "online", relay: `relay-${"x".repeat(500)}.example:21117`, message: null },
  });
  await w.emit("session-state", sessionRecord("a1", "active", { peer_alias: long }));
  await w.emit("server-error", { code: "bad_message", message: long });
  await w.emit("update-available", { version: "9.9.9", current: "0.2.2", notes: long, date: null });
  await w.emit("session-request", sessionRequest("r1", { alias: long }));
  await settle(w.page);
  await assertFitsWidth(w.page);
  for (const selector of [".toast", ".update-banner", ".live-row", ".dialog-head", ".tabbar"]) {
    const box = await w.page.locator(selector).first().boundingBox();
    assert.ok(box.height < 200 && box.x + box.width <= 1120, `${selector} ${JSON.stringify(box)}`);
  }
  const end = await w.page.locator(".live-row .btn").boundingBox();
  assert.ok(end.x + end.width <= 1100, "the end button is pushed out");
  await screenshot(w.page, "dark-long-values");
  await w.close();
});

test("narrow window: the smallest main window still lays out", async () => {
  const w = await openPage(env, { recents: showcaseRecents }, { viewport: { width: 880, height: 560 } });
  await assertFitsWidth(w.page);
  await screenshot(w.page, "dark-main-minimum-size");
  await w.page.click('[data-act="menu"]');
  await w.page.click('.menu [data-act="access"]');
  await assertFitsWidth(w.page);
  await screenshot(w.page, "dark-settings-minimum-size");
  console.log(`screenshots in ${ARTEFACT_DIR}`);
  await w.close();
});
