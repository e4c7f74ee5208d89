// The update banner against the real program: `zavel-remote --headless` started from the
// versions folder the updater lays out, its update check pointed at a loopback HTTPS feed
// (tools/zr-feedserver) with a test CA and a test release key, the main page in chromium.
//
// Registered as browser.page_update_real_core; by hand, from apps/desktop/web/tests:
//   ZR_PROGRAM=<build>/apps/desktop/core/shell/zavel-remote ZR_TESTSERVER=<build>/tools/zr-testserver/zr-testserver \
//   ZR_FEEDSERVER=<build>/tools/zr-feedserver/zr-feedserver ZR_SIGN=<build>/tools/zr-sign/zr-sign \
//   ZR_RELEASE=<repo>/scripts/release node support/run-browser-test.mjs page/update-real-core.test.mjs
// The banner's screenshot and the progress texts the page showed go to ZR_ARTIFACTS_DIR.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { closeSync, existsSync, openSync, writeFileSync } from "node:fs";
import { chmod, copyFile, mkdir, mkdtemp, readFile, readdir, readlink, realpath, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { eventually } from "../support/eventually.mjs";
import { artifactsDir, launchBrowser, startProgram, startTestServer } from "../support/harness.mjs";

// The program's identifier: its data area is $XDG_DATA_HOME/<identifier>.
const IDENTIFIER = "remote.zavel.client";
const OLD = "0.2.2"; // the version the program is built as
const NOTES = 'Correções <img src=x onerror="window.__pwned=1"> & melhorias';

let browser;
let server;
let work; // everything of this file's runs; removed at the end
let feed; // the loopback feed: its process, address, folder, key setting, CA and files
let program; // the program without its debug sections: the same code, a download of a few MB
const runs = [];

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: "utf8", ...options });
  if (result.status !== 0) throw new Error(`${command} ${args.join(" ")}: ${result.error?.message ?? ""}${result.stderr}`);
  return result.stdout;
}

// A test CA and a certificate for 127.0.0.1 signed by it.
function makeCertificates(dir) {
  const file = (name) => path.join(dir, name);
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];
  run("openssl", ["req", "-x509", ...ec, "-days", "2", "-subj", "/CN=zr update test CA", "-keyout", file("ca.key"), "-out", file("ca.pem")]);
  run("openssl", ["req", ...ec, "-subj", "/CN=127.0.0.1", "-keyout", file("feed.key"), "-out", file("feed.csr")]);
  writeFileSync(file("ext.cnf"), "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
  run("openssl", ["x509", "-req", "-in", file("feed.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial",
    "-days", "2", "-extfile", file("ext.cnf"), "-out", file("feed.pem")]);
}

async function startFeedServer(root, withoutLength) {
  const portFile = path.join(work, "feed-port");
  const log = path.join(artifactsDir(), "zr-feedserver.log");
  const out = openSync(log, "w");
  const args = ["--cert", path.join(work, "feed.pem"), "--key", path.join(work, "feed.key"), "--root", root, "--port-file", portFile];
  const child = spawn(process.env.ZR_FEEDSERVER, [...args, ...withoutLength.flatMap((p) => ["--no-length", p])], { stdio: ["ignore", out, out] });
  closeSync(out);
  for (let i = 0; i < 200 && !existsSync(portFile); i++) await sleep(50);
  if (!existsSync(portFile)) {
    child.kill("SIGKILL");
    throw new Error(`zr-feedserver não escreveu sua porta:\n${await readFile(log, "utf8")}`);
  }
  const port = Number((await readFile(portFile, "utf8")).trim());
  return { child, port, base: `https://127.0.0.1:${port}` };
}

// scripts/release for `version` into `out`; resolves with the feed document it wrote.
async function release(version, out) {
  run("bash", [process.env.ZR_RELEASE, "--program", program, "--version", version, "--key", path.join(work, "release.key"),
    "--base-url", feed.base, "--out", out, "--sign-tool", process.env.ZR_SIGN, "--notes", NOTES]);
  return JSON.parse(await readFile(path.join(out, "latest.json"), "utf8"));
}

const archiveName = (doc) => path.basename(new URL(Object.values(doc.platforms)[0].url).pathname);

before(async () => {
  for (const name of ["ZR_PROGRAM", "ZR_TESTSERVER", "ZR_FEEDSERVER", "ZR_SIGN", "ZR_RELEASE"]) {
    assert.ok(process.env[name], `${name} não definido`);
  }
  work = await mkdtemp(path.join(tmpdir(), "zr-update-page-"));
  browser = await launchBrowser();
  server = await startTestServer();
  makeCertificates(work);
  const keySetting = run(process.env.ZR_SIGN, ["keygen", "--secret", path.join(work, "release.key")]).trim();
  program = path.join(work, "zavel-remote");
  run("strip", ["--strip-debug", "-o", program, process.env.ZR_PROGRAM]);

  // The feed folder: 0.3.0 as released and signed (served with its length), and 0.4.0 whose
  // archive was replaced after signing by one that holds a program that leaves a mark when it
  // runs (served without a length).
  const root = path.join(work, "feed");
  await mkdir(root);
  feed = { root, keySetting, ca: path.join(work, "ca.pem"), mark: path.join(work, "unverified-code-ran") };
  Object.assign(feed, await startFeedServer(root, ["/substituted.tar.gz"]));
  const good = await release("0.3.0", root);
  feed.goodArchive = path.join(root, archiveName(good));
  const other = await release("0.4.0", path.join(work, "release-0.4.0"));
  Object.values(other.platforms)[0].url = `${feed.base}/substituted.tar.gz`;
  await writeFile(path.join(root, "latest-substituted.json"), JSON.stringify(other));
  feed.substitute = path.join(root, "substituted.tar.gz");
  await substituteArchive(feed.substitute);
});

// A tar.gz like a release's (bin/zavel-remote) whose program only marks that it ran; a few MB
// of comment after its end so the download takes many pieces.
async function substituteArchive(file) {
  const stage = path.join(work, "substitute");
  await mkdir(path.join(stage, "bin"), { recursive: true });
  const padding = randomBytes(3 * 1024 * 1024).toString("base64").replace(/.{1,76}/g, "# $&\n");
  await writeFile(path.join(stage, "bin", "zavel-remote"), `#!/bin/sh\ntouch '${feed.mark}'\nexit 0\n${padding}`);
  await chmod(path.join(stage, "bin", "zavel-remote"), 0o755);
  run("tar", ["--format=ustar", "-czf", file, "-C", stage, "bin"]);
}

after(async () => {
  for (const r of runs.splice(0)) await r.stop().catch(() => {});
  await browser?.close();
  await server?.stop();
  feed?.child?.kill("SIGTERM");
  if (work) await rm(work, { recursive: true, force: true });
});

// A user's home inside the work folder with the program installed as the updater lays
// versions out (`versions/<old>/bin/zavel-remote`, `versions/current` → <old>), or, with
// `installed: false`, the build's own program (a developer build). Starts it headless with its
// update check pointed at `feedDocument` of the loopback feed and opens its main page.
async function start(name, feedDocument, { installed = true } = {}) {
  const home = path.join(work, name);
  const xdg = { XDG_DATA_HOME: path.join(home, "data"), XDG_CONFIG_HOME: path.join(home, "config"), XDG_RUNTIME_DIR: path.join(home, "runtime") };
  const data = path.join(xdg.XDG_DATA_HOME, IDENTIFIER);
  await mkdir(data, { recursive: true });
  await mkdir(xdg.XDG_RUNTIME_DIR, { mode: 0o700 });
  let executable = process.env.ZR_PROGRAM;
  if (installed) {
    await mkdir(path.join(data, "versions", OLD, "bin"), { recursive: true });
    await copyFile(program, path.join(data, "versions", OLD, "bin", "zavel-remote"));
    await chmod(path.join(data, "versions", OLD, "bin", "zavel-remote"), 0o755);
    await symlink(OLD, path.join(data, "versions", "current"));
    executable = path.join(data, "versions", "current", "bin", "zavel-remote");
  }
  const r = await startProgram({
    program: executable,
    name,
    dataDir: data,
    files: { "settings.json": JSON.stringify({ server_url: server.signalUrl, theme: "light" }) },
    env: {
      ...xdg,
      ZAVEL_UPDATE_TEST_FEED: `${feed.base}/${feedDocument}`,
      ZAVEL_UPDATE_TEST_KEY: feed.keySetting,
      ZAVEL_UPDATE_TEST_CA: feed.ca,
      SPDLOG_LEVEL: "info",
    },
  });
  runs.push(r);
  const context = await r.newContext(browser, { viewport: { width: 1120, height: 720 } });
  const events = recordProgressEvents(context);
  const page = await r.openWindow(browser, "main", { context });
  await page.waitForSelector(".hero .id:not(.loading)");
  return { run: r, page, data, events };
}

// The "update-progress" payloads the program sends to the context's pages, in order.
function recordProgressEvents(context) {
  const events = [];
  context.on("page", (page) =>
    page.on("websocket", (socket) =>
      socket.on("framereceived", ({ payload }) => {
        try {
          const message = JSON.parse(String(payload));
          if (message.event === "update-progress") events.push(message.payload);
        } catch (_) {
          // not a seam message
        }
      }),
    ),
  );
  return events;
}

// Waits for the banner of the first check (8 s after the start) and checks its texts.
async function bannerOf(page, version) {
  await page.waitForSelector(".update-banner", { timeout: 30000 });
  assert.equal(await page.textContent(".update-banner b"), `Nova versão disponível: ${version}`);
  assert.equal(await page.textContent(".update-banner .update-text > span:not(.update-progress)"), `Você está na ${OLD}. ${NOTES}`);
  assert.equal(await page.locator(".update-banner img").count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
}

// Clicks "Atualizar agora"; resolves with the list that receives every text the progress line
// shows from then on (kept outside the page, which the program's restart takes away).
async function install(page) {
  const texts = [];
  await page.exposeFunction("__progressText", (text) => texts.push(text));
  await page.evaluate(() => {
    const line = document.querySelector(".update-banner .update-progress");
    new MutationObserver(() => window.__progressText(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
  });
  await page.click('.update-banner [data-act="now"]');
  return texts;
}

async function readInfo(data) {
  try {
    return JSON.parse(await readFile(path.join(data, "headless-ui.json"), "utf8"));
  } catch (_) {
    return null;
  }
}

// The progress line's texts of a run, kept as an artefact.
const keepTexts = (name, texts) => writeFile(path.join(artifactsDir(), `${name}-progress.json`), JSON.stringify(texts, null, 1));

// The numbers of the progress texts after the first "Baixando…", checked against `form`; they
// never go down and there are several of them.
function progressValues(texts, form) {
  assert.equal(texts[0], "Baixando…");
  const values = texts.slice(1).map((text) => {
    const match = form.exec(text);
    assert.ok(match, `texto de progresso: ${text}`);
    return Number(match[1]);
  });
  assert.ok(values.length > 1, JSON.stringify(texts));
  assert.deepEqual(values, [...values].sort((x, y) => x - y));
  return values;
}

// The text of the first error toast once one is shown (read at once: toasts go by themselves).
async function errorToast(page, timeout) {
  const text = await page.waitForFunction(() => document.querySelector(".toast.danger")?.textContent, null, { timeout });
  return text.jsonValue();
}

test("a signed release: the banner, the download in percent, the install and the restart into it", async () => {
  const a = await start("installs", "latest.json");
  await bannerOf(a.page, "0.3.0");
  await a.run.screenshot(a.page, "real-update-banner-light");
  const before = await readInfo(a.data);
  const texts = await install(a.page);

  // The restarted program (the same process, a new image) writes a new address and token; the
  // old one removes its file as it ends.
  const deadline = Date.now() + 30000;
  let info = before;
  while (!info || info.token === before.token) {
    assert.equal(a.run.exit, null, `o programa terminou: ${a.run.output}`);
    assert.ok(Date.now() < deadline, `o programa não reiniciou:\n${a.run.output}`);
    await sleep(100);
    info = await readInfo(a.data);
  }
  const versions = path.join(a.data, "versions");
  assert.equal(await readlink(path.join(versions, "current")), "0.3.0");
  assert.equal(await realpath(`/proc/${a.run.child.pid}/exe`), await realpath(path.join(versions, "0.3.0", "bin", "zavel-remote")));
  assert.ok((await readFile(path.join(versions, "0.3.0", "bin", "zavel-remote"))).equals(await readFile(program)));
  await eventually(() => assert.match(a.run.output, new RegExp(`atualização instalada: ${OLD} -> 0\\.3\\.0`)));

  // What the page showed while downloading: whole percents that only grow, up to 100%, each
  // the text of an event the program sent with the archive's size as the total.
  await keepTexts("installs", texts);
  const size = (await readFile(feed.goodArchive)).length;
  assert.ok(a.events.length > 2 && a.events.every((e) => e.total === size), JSON.stringify(a.events.slice(0, 3)));
  assert.equal(a.events.at(-1).received, size);
  const percents = progressValues(texts, /^Baixando… (\d{1,3})%$/);
  assert.equal(percents.at(-1), 100);
  assert.ok(percents.some((p) => p > 0 && p < 100), JSON.stringify(texts));

  // The new program serves the main page again.
  a.run.base = info.base;
  a.run.token = info.token;
  const page = await a.run.openWindow(browser, "main");
  await page.waitForSelector(".hero .id:not(.loading)");
});

test("an archive that does not match its signature: the download in megabytes, then the refusal, nothing run", async () => {
  const b = await start("refuses-substitute", "latest-substituted.json");
  await bannerOf(b.page, "0.4.0");
  const before = await readInfo(b.data);
  const texts = await install(b.page);
  assert.equal(await errorToast(b.page, 30000), "Falha ao atualizar: The signature verification failed");
  assert.equal(await b.page.locator(".update-banner").count(), 0);

  await keepTexts("refuses-substitute", texts);
  const size = (await readFile(feed.substitute)).length;
  assert.ok(b.events.length > 2 && b.events.every((e) => e.total === null), JSON.stringify(b.events.slice(0, 3)));
  assert.equal(b.events.at(-1).received, size);
  // The page's texts reach this list through calls of their own, which may come after the toast.
  await eventually(() => {
    const megabytes = progressValues(texts, /^Baixando… (\d+\.\d) MB$/);
    assert.equal(megabytes.at(-1), Number((size / 1048576).toFixed(1)));
  });

  // Nothing was unpacked, switched or run; no download left behind; the same program goes on.
  assert.equal(existsSync(feed.mark), false);
  const versions = path.join(b.data, "versions");
  assert.deepEqual((await readdir(versions)).sort(), [OLD, "current"]);
  assert.equal(await readlink(path.join(versions, "current")), OLD);
  assert.equal((await readInfo(b.data)).token, before.token);
  assert.equal(b.run.exit, null);
});

test("a developer build outside the versions folder: the refusal in the toast, nothing downloaded", async () => {
  const c = await start("developer-build", "latest.json", { installed: false });
  await bannerOf(c.page, "0.3.0");
  const texts = await install(c.page);
  // The sentence, then where the program is and where it would have to be.
  const refusal = await errorToast(c.page, 15000);
  assert.ok(
    refusal.startsWith(
      "Falha ao atualizar: esta cópia do programa não foi instalada pelo atualizador e não pode ser atualizada por ele; " +
        `atualize-a pelo meio em que foi instalada: o programa está em ${process.env.ZR_PROGRAM}`,
    ),
    refusal,
  );
  assert.deepEqual(c.events, []);
  await eventually(() => assert.deepEqual(texts, ["Baixando…"]));
  assert.deepEqual(await readdir(c.data).then((names) => names.filter((n) => n === "versions")), []);
});
