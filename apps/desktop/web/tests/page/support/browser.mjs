// Headless Debian Chromium through playwright-core (which downloads no browser), and a helper
// that opens the main window's page over the stand-in program.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser as launchChromium } from "../../support/harness.mjs";
import { installFakeProgram } from "./fake-program.mjs";
import { startStaticServer } from "./static-server.mjs";

export const ARTEFACT_DIR =
  process.env.ZR_PAGE_ARTEFACTS ?? fileURLToPath(new URL("../artefacts/", import.meta.url));

// Debian's chromium, launched as every browser test launches it (a missing browser is a loud
// failure, never a skip), with a fresh profile per run: nothing of an earlier run is seen.
export async function launchBrowser() {
  const browser = await launchChromium();
  const site = await startStaticServer();
  return {
    browser,
    site,
    async close() {
      await browser.close();
      await new Promise((resolve) => site.server.close(resolve));
    },
  };
}

// Opens the page; resolves once the main window's start has registered its last listener.
// Every request the page makes is recorded, so tests can prove none leaves the loopback host.
export async function openPage(env, config = {}, options = {}) {
  const context = await env.browser.newContext({
    viewport: options.viewport ?? { width: 1120, height: 720 },
    colorScheme: options.colorScheme ?? "dark",
  });
  const page = await context.newPage();
  const problems = [];
  const requests = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("request", (request) => requests.push(request.url()));
  if (options.clock) await page.clock.install();
  if (options.gridMode !== undefined) {
    // Seeded once per context, so a reload sees what the page stored.
    await page.addInitScript((mode) => {
      if (!sessionStorage.getItem("seeded")) {
        sessionStorage.setItem("seeded", "1");
        localStorage.setItem("gridMode", mode);
      }
    }, options.gridMode);
  }
  await page.addInitScript(installFakeProgram, config);
  await page.goto(`${env.site.base}/`);
  if (options.waitForStart !== false) await waitForStart(page);
  return {
    page,
    context,
    problems,
    requests,
    calls: (command) =>
      page.evaluate((name) => window.__fakeProgram.calls.filter((call) => call.command === name).map((call) => call.args), command),
    emit: (event, payload) => page.evaluate(([name, value]) => window.__fakeProgram.emit(name, value), [event, payload]),
    toasts: () => page.$$eval(".toast", (nodes) => nodes.map((node) => ({ kind: node.classList[1], text: node.textContent }))),
    close: () => context.close(),
  };
}

export async function waitForStart(page) {
  await page.waitForFunction(() => window.__fakeProgram?.listening().includes("update-progress"));
  await page.evaluate(() => document.fonts.ready);
}

export async function screenshot(page, name) {
  fs.mkdirSync(ARTEFACT_DIR, { recursive: true });
  const file = path.join(ARTEFACT_DIR, `${name}.png`);
  await page.screenshot({ path: file });
  return file;
}
