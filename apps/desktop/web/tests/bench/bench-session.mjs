// The whole-session benchmark: the whole-host benchmark's screen activity on a 1920×1080 host
// screen (`zr-bench-host workload`: idle, typing and video phases at 30 pictures a second, each
// picture numbered inside itself and in the time-stamp block), the host and the viewer as two
// `zavel-remote --headless` instances through the loopback test server, and the viewer window's
// page in headless chromium. Prints one JSON object with a member per phase, with the whole-host benchmark's
// members and the page's own.
//
//   node bench-session.mjs [--reps N] [--seconds S] [--window chromium|webkit]
//
// Per phase: host CPU per 10 s (the host instance's process tree, its Xvfb apart), the X server's CPU
// per 10 s, the fraction of host pictures drawn on the viewer canvas, host CPU per picture, KiB
// per picture on the relay, latency from the host's screen to the viewer's canvas (p50, p95; and
// its two parts: up to the region's arrival at the page, and from there to its drawing),
// torn pictures seen on the canvas (a displayed frame whose marks disagree), and the page's
// main-thread time per picture: its own message and drawing handlers, and the renderer main
// thread's whole busy time (style, layout, paint, timers; the probe's own reads taken out).
// With --reps N each phase runs N times: the median, and the minimum beside it.
//
// --window webkit measures the viewer instance's real WebKitGTK window instead (webkit-window.mjs).

import { execFileSync } from "node:child_process";
import { launchBrowser } from "../support/harness.mjs";
import { acceptOnHost, connect, openViewerWindow, startInstances } from "../viewer/support/two-instances.mjs";
import { startWorkload, toolPath } from "../viewer/support/xscript.mjs";
import { numberOption, percentile, round, summarise } from "./figures.mjs";
import { installPageProbe } from "./page-probe.mjs";
import { cpuSeconds, treeCpuSeconds } from "./process-tree.mjs";
import { LAYOUT } from "./scene-layout.mjs";
import { runWebkitWindow } from "./webkit-window.mjs";

const args = process.argv.slice(2);
const REPS = numberOption(args, "--reps", 1);
const SECONDS = numberOption(args, "--seconds", 10);
const WINDOW = args.includes("--window") ? args[args.indexOf("--window") + 1] : "chromium";

// Bytes the relay has received on its connections so far (TCP counters of `ss`).
function relayBytesReceived(port) {
  const text = execFileSync("ss", ["-tinH", "state", "established", `( sport = :${port} )`], { encoding: "utf8" });
  return [...text.matchAll(/bytes_received:(\d+)/g)].reduce((sum, m) => sum + Number(m[1]), 0);
}
// The renderer main thread's busy time so far (all its tasks, the probe's own reads included).
async function mainThreadSeconds(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "TaskDuration")?.value ?? 0;
}

async function runPhase(name, ctx) {
  const { page, cdp, workload, hostPid, xvfbPid, relayPort } = ctx;
  await page.evaluate(([inside]) => {
    window.__probe.reset();
    window.__probe.inside = inside;
  }, [LAYOUT[name] ?? []]);
  const host0 = treeCpuSeconds(hostPid);
  const x0 = cpuSeconds(xvfbPid);
  const relay0 = relayBytesReceived(relayPort);
  const task0 = await mainThreadSeconds(cdp);
  const painted = await workload.phase(name, SECONDS);
  await new Promise((resolve) => setTimeout(resolve, 400)); // the last pictures on their way
  const hostCpu = treeCpuSeconds(hostPid) - host0;
  const xCpu = cpuSeconds(xvfbPid) - x0;
  const relayBytes = relayBytesReceived(relayPort) - relay0;
  const taskSeconds = (await mainThreadSeconds(cdp)) - task0;
  const probe = await page.evaluate(() => {
    const p = window.__probe;
    return { drawn: p.drawn, torn: p.torn, messageMs: p.messageMs, drawMs: p.drawMs, selfMs: p.selfMs, decodeCallMs: p.decodeCallMs, frames: p.frames, draws: p.draws };
  });
  const paintedAt = new Map(painted);
  const seen = probe.drawn.filter(([n]) => paintedAt.has(n));
  const sorted = (values) => values.sort((a, b) => a - b);
  const latencies = sorted(seen.map(([n, t]) => t - paintedAt.get(n)));
  // The two parts of it: the host's screen to the region's arrival at the page (capture, encoding,
  // relay, the viewer's core and bridge), and the arrival to its drawing (the page's queue,
  // decoding and drawing).
  const withArrival = seen.filter(([, , arrived]) => arrived !== null);
  const toPage = sorted(withArrival.map(([n, , arrived]) => arrived - paintedAt.get(n)));
  const inPage = sorted(withArrival.map(([, t, arrived]) => t - arrived));
  const pictures = Math.max(painted.length, 1);
  const delivered = latencies.length;
  return {
    host_cpu_s_per_10s: round((hostCpu * 10) / SECONDS, 3),
    xserver_cpu_s_per_10s: round((xCpu * 10) / SECONDS, 3),
    pictures_painted: painted.length,
    pictures_delivered: painted.length ? round(delivered / painted.length, 3) : null,
    host_cpu_ms_per_picture: painted.length ? round((hostCpu * 1000) / pictures) : null,
    kib_per_picture: painted.length ? round(relayBytes / pictures / 1024) : null,
    latency_p50_ms: round(percentile(latencies, 0.5), 1),
    latency_p95_ms: round(percentile(latencies, 0.95), 1),
    latency_to_page_p50_ms: round(percentile(toPage, 0.5), 1),
    latency_to_page_p95_ms: round(percentile(toPage, 0.95), 1),
    latency_in_page_p50_ms: round(percentile(inPage, 0.5), 1),
    latency_in_page_p95_ms: round(percentile(inPage, 0.95), 1),
    torn_pictures: new Set(probe.torn.map((t) => t.join(","))).size,
    page_main_thread_ms_per_picture: delivered ? round((probe.messageMs + probe.drawMs) / delivered, 3) : null,
    page_draw_ms_per_picture: delivered ? round(probe.drawMs / delivered, 3) : null,
    page_decode_start_ms_per_picture: delivered ? round(probe.decodeCallMs / delivered, 3) : null,
    page_main_thread_total_ms_per_picture: delivered ? round((taskSeconds * 1000 - probe.selfMs) / delivered, 3) : null,
    page_regions_received: probe.frames,
    page_regions_drawn: probe.draws,
  };
}

async function main() {
  const browser = await launchBrowser();
  let instances;
  let workload;
  let page;
  let context;
  try {
    instances = await startInstances(browser, { name: "bench", width: 1920, height: 1080 });
    workload = await startWorkload(toolPath("zr-bench-host", "ZR_BENCH_HOST", "bench/host"), instances.xvfb.display);
    await workload.send("desktop");
    const label = await connect(instances);
    ({ page, context } = await openViewerWindow(instances, browser, label, {
      viewport: { width: 1280, height: 800 },
      initScript: [installPageProbe, { stamp: LAYOUT.stamp }],
      routed: false,
    }));
    await acceptOnHost(instances);
    await page.waitForFunction(() => document.querySelector(".voverlay").hidden, null, { timeout: 20000 });
    await page.waitForTimeout(1000); // the first whole picture
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const ctx = {
      page,
      cdp,
      workload,
      hostPid: instances.host.child.pid,
      xvfbPid: instances.xvfb.pid,
      relayPort: instances.server.relayAddress.split(":").pop(),
    };
    const runs = { idle: [], typing: [], video: [] };
    for (let rep = 0; rep < REPS; rep += 1) {
      for (const name of Object.keys(runs)) {
        process.stderr.write(`bench-session: ${name} ${rep + 1}/${REPS}\n`);
        runs[name].push(await runPhase(name, ctx));
      }
    }
    const result = summarise(runs);
    result.setup = {
      seconds_per_phase: SECONDS,
      reps: REPS,
      viewer_window: "1280×800, view mode shrink",
      host_process: "the host's zavel-remote --headless process tree, its Xvfb apart",
    };
    console.log(JSON.stringify(result, null, 2));
  } finally {
    await context?.close();
    await workload?.stop();
    await instances?.stop();
    await browser.close();
  }
}

const modes = { chromium: main, webkit: () => runWebkitWindow({ reps: REPS, seconds: SECONDS }) };
if (!modes[WINDOW]) {
  console.error(`bench-session: --window chromium|webkit, not ${WINDOW}`);
  process.exit(2);
}
modes[WINDOW]().catch((error) => {
  console.error(error);
  process.exit(1);
});
