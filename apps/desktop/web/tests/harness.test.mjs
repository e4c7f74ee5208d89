// The harness's own checks: which addresses count as loopback, that a page's request to any
// other host is refused and recorded (so a test that lets one through fails), and that the
// program, started as the harness starts it for every test and benchmark, stays on this machine.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { eventually } from "./support/eventually.mjs";
import { launchBrowser, leavesLoopback, startProgram, startTestServer, watchRequests } from "./support/harness.mjs";

test("only loopback addresses stay on the machine", () => {
  const cases = [
    ["http://127.0.0.1:8080/w/main", false],
    ["ws://127.0.0.1:9/__zr/ws", false],
    ["http://127.9.8.7/", false],
    ["http://localhost:3000/", false],
    ["http://[::1]:80/", false],
    ["data:text/plain,x", false],
    ["about:blank", false],
    ["blob:http://127.0.0.1/abc", false],
    ["http://10.0.0.1/", true],
    ["https://example.com/", true],
    ["ws://zavel-remote.invalid/", true],
    ["http://127.0.0.1.example.com/", true],
    ["http://[::ffff:7f00:1]/", true],
    ["not a url", true],
  ];
  for (const [url, leaves] of cases) assert.equal(leavesLoopback(url), leaves, url);
});

test("a waiting assertion retries until its check holds, and else fails naming the last value", async () => {
  let reads = 0;
  const found = await eventually(async () => {
    reads += 1;
    assert.ok(reads >= 3, `read ${reads}`);
    return reads;
  });
  assert.equal(found, 3);

  let value = 0;
  await assert.rejects(
    eventually(() => assert.equal(++value, -1), { timeoutMs: 200 }),
    (error) => error.message.startsWith("a condição não se cumpriu em 200 ms") && error.message.includes(`${value} !== -1`),
  );
  assert.ok(value > 1, "it gave up at the first failure");
});

let browser;
let server;
let base;
before(async () => {
  browser = await launchBrowser();
  server = http.createServer((request, response) => {
    if (request.url === "/") {
      response.setHeader("Content-Type", "text/html");
      response.end(`<!doctype html><img src="/here.png"><img src="http://zavel-remote.invalid/away.png">
        <script>new WebSocket("ws://zavel-remote.invalid/socket");</script>`);
    } else {
      response.statusCode = 404;
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve));
});

test("a page's request to another host is refused and recorded", async () => {
  const record = { requests: [], foreignRequests: [] };
  const context = await browser.newContext();
  await watchRequests(context, record);
  const page = await context.newPage();
  await page.goto(`${base}/`);
  for (let i = 0; i < 100 && record.foreignRequests.length < 2; i++) await new Promise((r) => setTimeout(r, 20));
  await context.close();

  assert.deepEqual(record.foreignRequests.sort(), ["http://zavel-remote.invalid/away.png", "ws://zavel-remote.invalid/socket"]);
  const urls = record.requests.map((r) => r.url);
  assert.ok(urls.includes(`${base}/`) && urls.includes(`${base}/here.png`), urls.join(" "));
});

// A preload library refuses and notes every connection, datagram or name lookup that would leave
// the machine, and notes those that stay ("loopback ADDRESS:PORT" lines).
test("the program started by the harness stays on this machine for its first 15 s", { timeout: 60000 }, async () => {
  assert.ok(process.env.ZR_LOOPBACK_ONLY, "ZR_LOOPBACK_ONLY names no preload library");
  const work = await mkdtemp(path.join(tmpdir(), "zr-loopback-only-"));
  const network = path.join(work, "network.log");
  const server = await startTestServer();
  const run = await startProgram({
    name: "loopback-only",
    files: { "settings.json": JSON.stringify({ server_url: server.signalUrl }) },
    env: {
      LD_PRELOAD: process.env.ZR_LOOPBACK_ONLY,
      ZR_NET_LOG: network,
      // The sanitizers' runtime must otherwise be the first library loaded.
      ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ?? ""}:verify_asan_link_order=0`,
    },
  });
  try {
    // 16 s and past the update check, which starts 8 s after the start and on a loaded machine
    // may take a while to say how it failed.
    await sleep(16000);
    assert.equal(run.exit, null, run.output);
    await eventually(() => assert.match(run.output, /verificação de atualização:/), { timeoutMs: 10000 });
    const attempts = (await readFile(network, "utf8")).split("\n").filter(Boolean);
    assert.deepEqual(attempts.filter((line) => !line.startsWith("loopback ")), []);
    assert.ok(attempts.includes(`loopback ${new URL(server.signalUrl).host}`), attempts.join("\n"));
  } finally {
    await run.stop();
    await server.stop();
    await rm(work, { recursive: true, force: true });
  }
});
