// The webkit mode of the whole-session benchmark: the same host and screen activity as the
// chromium mode, but the viewer instance runs with its real windows (GTK + WebKitGTK) on an Xvfb
// of its own and starts the session by itself, as a user's program does. Started through the
// same instance start as the chromium mode's (loopback server and update feed).
//
// Per phase: the viewer's process tree (the program and its web processes) in CPU per 10 s and
// per picture, where that CPU went (per process and thread name, and the share of the web
// process's GL threads), its PSS (and USS, which other programs' use of the same libraries does
// not change); the pictures painted on the host's screen, the share of them
// that showed on the viewer's screen, and the page's own counts of regions decoded and drawn;
// latency from the host's screen to the viewer's screen (glass to glass, p50 and p95: the
// moment each time stamp first shows in the window, read by `zr-bench-host glass`).

import os from "node:os";
import { freeLoopbackPort, launchBrowser } from "../support/harness.mjs";
import { startXvfb } from "../support/xvfb.mjs";
import { acceptOnHost, startInstances } from "../viewer/support/two-instances.mjs";
import { startGlass, startWorkload, toolPath } from "../viewer/support/xscript.mjs";
import { percentile, round, summarise } from "./figures.mjs";
import { INSTALL_COUNTERS, PICTURE_BOX, READ_COUNTERS, VIEWER_SHOWS_PICTURE } from "./page-counters.mjs";
import { cpuSeconds, threadTimeBetween, treeCpuSeconds, treeMemoryMiB, treeThreads } from "./process-tree.mjs";
import { HOST_SCREEN, LAYOUT, MARK_CELL } from "./scene-layout.mjs";
import { evaluateIn, inspectorEnv, waitForPage } from "./webkit-pages.mjs";

// The viewer window (1280 × 800) fits on this screen with room to spare.
const VIEWER_SCREEN = { width: 1600, height: 1000 };
const TAIL_SECONDS = 0.4; // the last pictures on their way after a phase
const WEB_PROCESS = /^WebKitWebProces/; // the web processes' name as /proc shows it (15 characters)
const GL_THREADS = /^llvmpipe|^softpipe|^swrast/;
const TOP_THREADS = 8;

const per10s = (seconds, elapsed) => (seconds * 10) / elapsed;

// The page's counters now, or nothing when the page is too busy to answer.
const readCounters = (evaluate) =>
  evaluate(READ_COUNTERS).catch((error) => {
    process.stderr.write(`bench-session: the page's counters could not be read: ${error.message}\n`);
    return null;
  });
const counted = (before, after, key) => (before && after ? after[key] - before[key] : null);

async function runPhase(name, seconds, ctx) {
  const { workload, glass, stamp, evaluate, viewerPid, hostPid, viewerXvfbPid } = ctx;
  const counters0 = await readCounters(evaluate);
  const threads0 = treeThreads(viewerPid);
  const viewer0 = treeCpuSeconds(viewerPid);
  const host0 = treeCpuSeconds(hostPid);
  const x0 = cpuSeconds(viewerXvfbPid);
  const start = Date.now();
  const [painted, shown] = await Promise.all([
    workload.phase(name, seconds),
    glass.watch(stamp.x, stamp.y, stamp.cell, seconds + TAIL_SECONDS),
  ]);
  const elapsed = (Date.now() - start) / 1000;
  const viewerCpu = treeCpuSeconds(viewerPid) - viewer0;
  const hostCpu = treeCpuSeconds(hostPid) - host0;
  const xCpu = cpuSeconds(viewerXvfbPid) - x0;
  const threads = threadTimeBetween(threads0, treeThreads(viewerPid));
  const memory = treeMemoryMiB(viewerPid);
  const sum = (key) => memory.reduce((total, m) => total + m[key], 0);
  const counters1 = await readCounters(evaluate);

  const shownAt = new Map();
  for (const [number, at] of shown) if (!shownAt.has(number)) shownAt.set(number, at);
  const latencies = painted.filter(([n]) => shownAt.has(n)).map(([n, at]) => shownAt.get(n) - at).sort((a, b) => a - b);
  const threadSum = threads.reduce((sum, t) => sum + t.seconds, 0);
  const glSeconds = threads.filter((t) => WEB_PROCESS.test(t.process) && GL_THREADS.test(t.thread)).reduce((s, t) => s + t.seconds, 0);
  const drawn = counted(counters0, counters1, "drawn");
  return {
    viewer_cpu_s_per_10s: round(per10s(viewerCpu, elapsed), 3),
    viewer_cpu_ms_per_picture: painted.length ? round((viewerCpu * 1000) / painted.length) : null,
    viewer_pss_mib: round(sum("pss"), 1),
    viewer_uss_mib: round(sum("uss"), 1),
    viewer_pss_mib_per_process: memory.map((m) => [m.process, round(m.pss, 1)]),
    web_process_gl_threads_share: threadSum > 0 ? round(glSeconds / threadSum, 3) : null,
    pictures_painted: painted.length,
    pictures_shown: painted.length ? round(latencies.length / painted.length, 3) : null,
    latency_p50_ms: round(percentile(latencies, 0.5), 1),
    latency_p95_ms: round(percentile(latencies, 0.95), 1),
    page_regions_decoded: counted(counters0, counters1, "decoded"),
    page_regions_drawn: drawn,
    page_draw_ms_per_region: drawn ? round(counted(counters0, counters1, "drawMs") / drawn, 3) : null,
    host_cpu_s_per_10s: round(per10s(hostCpu, elapsed), 3),
    viewer_xserver_cpu_s_per_10s: round(per10s(xCpu, elapsed), 3),
    viewer_threads_s_per_10s: threads.slice(0, TOP_THREADS).map((t) => [`${t.process}/${t.thread}`, round(per10s(t.seconds, elapsed), 3)]),
  };
}

// Where the window shows the host's time stamp: a few pictures of typing put marks on the
// screen, one looked for where the picture's box puts it (give or take a few pixels of
// rounding), at the window's scale.
async function findStamp(workload, glass, evaluate) {
  const box = await evaluate(PICTURE_BOX);
  const scale = (box.width * box.devicePixelRatio) / box.pixelWidth;
  const cell = MARK_CELL * scale;
  const [x, y] = LAYOUT.stamp.map((at, i) => Math.round((i === 0 ? box.left : box.top) * box.devicePixelRatio + at * scale));
  const margin = 24;
  await workload.phase("typing", 1);
  let last;
  for (let attempt = 0; attempt < 10; attempt += 1) {
    try {
      return { ...(await glass.find(cell, x - margin, y - margin, 2 * margin, 2 * margin)), cell, scale };
    } catch (error) {
      last = error;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
  throw new Error(`o carimbo de tempo não aparece na tela do visualizador: ${last.message}`);
}

export async function runWebkitWindow({ reps, seconds }) {
  const browser = await launchBrowser(); // the host's main window, where its user accepts
  const load = [os.loadavg()];
  let viewerXvfb;
  let instances;
  let workload;
  let glass;
  try {
    viewerXvfb = await startXvfb(VIEWER_SCREEN);
    const inspectorPort = await freeLoopbackPort();
    instances = await startInstances(browser, {
      name: "bench",
      ...HOST_SCREEN,
      desktopViewer: { display: viewerXvfb.display, env: inspectorEnv(inspectorPort) },
    });
    const benchHost = toolPath("zr-bench-host", "ZR_BENCH_HOST", "bench/host");
    workload = await startWorkload(benchHost, instances.xvfb.display);
    await workload.send("desktop");
    await acceptOnHost(instances, { timeoutMs: 20000 }); // the program connects 4 s after its start
    const page = await waitForPage(inspectorPort, VIEWER_SHOWS_PICTURE, "a janela do visualizador com a imagem");
    const evaluate = (expression) => evaluateIn(inspectorPort, page, expression);
    await evaluate(INSTALL_COUNTERS);
    glass = await startGlass(benchHost, viewerXvfb.display);
    const stamp = await findStamp(workload, glass, evaluate);
    process.stderr.write(`bench-session: time stamp at ${stamp.x}, ${stamp.y}, cells of ${stamp.cell.toFixed(2)} px\n`);
    const ctx = {
      workload,
      glass,
      stamp,
      evaluate,
      viewerPid: instances.viewer.child.pid,
      hostPid: instances.host.child.pid,
      viewerXvfbPid: viewerXvfb.pid,
    };
    const runs = { idle: [], typing: [], video: [] };
    for (let rep = 0; rep < reps; rep += 1) {
      for (const name of Object.keys(runs)) {
        process.stderr.write(`bench-session: ${name} ${rep + 1}/${reps}\n`);
        runs[name].push(await runPhase(name, seconds, ctx));
      }
    }
    load.push(os.loadavg());
    const result = summarise(runs);
    const compositing = instances.viewer.output.split("\n").find((line) => /composição/.test(line));
    result.setup = {
      seconds_per_phase: seconds,
      reps,
      window: "webkit",
      viewer_window: `${Math.round(stamp.scale * HOST_SCREEN.width)}×${Math.round(stamp.scale * HOST_SCREEN.height)} picture of the host's 1920×1080, view mode shrink, on an Xvfb of ${VIEWER_SCREEN.width}×${VIEWER_SCREEN.height}`,
      viewer_process: "the viewer's zavel-remote process tree with its web processes, its Xvfb apart",
      viewer_compositing: compositing ? compositing.replace(/^.*?composição/, "composição") : null,
      load_average_start_end: load.map((l) => l.map((v) => round(v, 2))),
      cpus: os.cpus().length,
    };
    console.log(JSON.stringify(result, null, 2));
  } finally {
    await glass?.stop();
    await workload?.stop();
    await instances?.stop();
    await viewerXvfb?.stop();
    await browser.close();
  }
}
