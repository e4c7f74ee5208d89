// Screenshots of the main screens in both themes, kept as test artefacts (ARTEFACT_DIR) for a
// person to look at. Each also checks that the screen is laid out, not only present.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, screenshot, ARTEFACT_DIR } from "./support/browser.mjs";
import { showcaseRecents, sessionRequest, sessionRecord, LONG_ALIAS } from "./support/records.mjs";
import { startFakeBridge } from "./support/fake-bridge.mjs";
import { openViewer, jpegMaker, ready } from "./support/viewer.mjs";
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

// The viewer's toolbar with a long peer name and with a bare ID, at the smallest window and at
// full HD, in both themes: the name is cut inside its own box, every control keeps its room.
test("viewer toolbar: the peer's name is cut in its box and the controls keep their room", async () => {
  const bridge = await startFakeBridge();
  const jpeg = await jpegMaker(env);
  const picture = await jpeg.solid(640, 360, [40, 90, 160]);
  try {
    for (const theme of ["dark", "light"]) {
      for (const [width, height] of [[880, 560], [1920, 1080]]) {
        for (const [kind, alias] of [["alias", LONG_ALIAS], ["id", null]]) {
          const name = `viewer-toolbar-${theme}-${width}x${height}-${kind}`;
          const w = await openViewer({ env, bridge }, { viewport: { width, height }, clock: true, program: { theme, peerAlias: alias } });
          await w.ready();
          w.frame({ w: 640, h: 360 }, picture);
          await w.page.waitForFunction(() => document.querySelector("canvas").getContext("2d").getImageData(10, 10, 1, 1).data[2] > 100);
          await w.page.clock.runFor(1000); // one statistics tick; the toolbar stays open
          await w.page.evaluate(() => document.fonts.ready);
          const bar = await w.page.evaluate(() => {
            const box = (e) => e.getBoundingClientRect();
            const peer = document.querySelector(".vtoolbar .peer");
            const b = peer.querySelector("b");
            return {
              title: peer.title,
              cut: b.scrollWidth > b.clientWidth,
              peerRight: box(peer).right,
              // Every other item of the row: its edges, in order.
              items: [...document.querySelectorAll(".vtoolbar .bar > *")]
                .slice(1)
                .filter((e) => e.getClientRects().length > 0) // the statistics make way in narrow windows
                .map((e) => [e.className, box(e).left, box(e).right, e.scrollWidth <= e.clientWidth + 1]),
              barRight: box(document.querySelector(".vtoolbar .bar")).right,
            };
          });
          await screenshot(w.page, name);
          const expectedName = alias ?? "123 456 789";
          assert.equal(bar.title, expectedName, name);
          if (kind === "alias" && width === 880) assert.equal(bar.cut, true, `${name}: the long name is not cut`);
          if (kind === "id") assert.equal(bar.cut, false, `${name}: the ID is cut`);
          assert.ok(bar.peerRight <= bar.items[0][1], `${name}: the name runs over ${bar.items[0][0]}`);
          for (let i = 1; i < bar.items.length; i += 1) {
            const [before, , right] = bar.items[i - 1];
            const [what, left] = bar.items[i];
            assert.ok(right <= left + 0.5, `${name}: ${before} overlaps ${what}`);
          }
          for (const [what, left, right, whole] of bar.items) {
            assert.ok(left >= 0 && right <= bar.barRight - 10 + 0.5 && whole, `${name}: ${what} is squeezed or outside the bar`);
          }
          assert.deepEqual(w.problems, [], name);
          await w.close();
        }
      }
    }
  } finally {
    await jpeg.close();
    await bridge.close();
  }
});
