// What a process and those below it cost, read from /proc: CPU time (whole processes, and per
// thread to say where it goes) and proportional memory (PSS). A process that ends meanwhile
// drops out of the sums.

import fs from "node:fs";

const TICKS = 100; // clock ticks per second of /proc/*/stat

// The fields after the command name of a /proc stat line (the name may hold spaces).
function statFields(file) {
  return fs.readFileSync(file, "utf8").replace(/^.*\) /, "").split(" ");
}

// utime + stime of a stat file, in seconds.
function statCpuSeconds(file) {
  const fields = statFields(file);
  return (Number(fields[11]) + Number(fields[12])) / TICKS;
}

export const cpuSeconds = (pid) => statCpuSeconds(`/proc/${pid}/stat`);

function childrenOf(pid) {
  const found = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    const text = fs.readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
    if (text) found.push(...text.split(" ").map(Number));
  }
  return found;
}

// `pid` and every process below it that is still running.
export function treePids(pid) {
  const pids = [];
  const visit = (p) => {
    try {
      const children = childrenOf(p);
      pids.push(p);
      children.forEach(visit);
    } catch (_) {
      // the process ended meanwhile
    }
  };
  visit(pid);
  return pids;
}

// CPU seconds of a process and of every process below it (those still running).
export function treeCpuSeconds(pid) {
  let sum = 0;
  for (const p of treePids(pid)) {
    try {
      sum += cpuSeconds(p);
    } catch (_) {
      // the process ended meanwhile
    }
  }
  return sum;
}

const readName = (file) => fs.readFileSync(file, "utf8").trim();

// The processes of the tree, {pid, name}, in the order they started; processes of one name are
// told apart by that order ("WebKitWebProces", "WebKitWebProces#2").
function namedProcesses(pid) {
  const processes = [];
  for (const p of treePids(pid)) {
    try {
      processes.push({ pid: p, name: readName(`/proc/${p}/comm`), started: Number(statFields(`/proc/${p}/stat`)[19]) });
    } catch (_) {
      // the process ended meanwhile
    }
  }
  processes.sort((a, b) => a.started - b.started);
  const seen = new Map();
  return processes.map(({ pid: p, name }) => {
    seen.set(name, (seen.get(name) ?? 0) + 1);
    return { pid: p, name: seen.get(name) > 1 ? `${name}#${seen.get(name)}` : name };
  });
}

// Every thread of the tree: {key: "pid/tid", process, thread, seconds}. Numbered threads of one
// pool ("llvmpipe-3") share the name of their pool ("llvmpipe-*").
export function treeThreads(pid) {
  const threads = [];
  for (const { pid: p, name: process } of namedProcesses(pid)) {
    try {
      for (const tid of fs.readdirSync(`/proc/${p}/task`)) {
        const dir = `/proc/${p}/task/${tid}`;
        const thread = readName(`${dir}/comm`).replace(/-\d+$/, "-*");
        threads.push({ key: `${p}/${tid}`, process, thread, seconds: statCpuSeconds(`${dir}/stat`) });
      }
    } catch (_) {
      // the process or thread ended meanwhile
    }
  }
  return threads;
}

// Where the CPU went between two treeThreads readings: seconds per process and thread name,
// largest first. Threads that started meanwhile count from zero.
export function threadTimeBetween(before, after) {
  const earlier = new Map(before.map((t) => [t.key, t.seconds]));
  const groups = new Map();
  for (const t of after) {
    const spent = t.seconds - (earlier.get(t.key) ?? 0);
    if (spent <= 0) continue;
    const name = `${t.process}/${t.thread}`;
    const group = groups.get(name) ?? { process: t.process, thread: t.thread, seconds: 0 };
    group.seconds += spent;
    groups.set(name, group);
  }
  return [...groups.values()].sort((a, b) => b.seconds - a.seconds);
}

// The memory of each process of the tree in MiB, {process, pss, uss} in the order they started.
// PSS counts each page shared by n processes as 1/n, so it shrinks while other programs (other
// WebKit users of the machine) map the same libraries; USS, the pages of the process alone, does
// not depend on them.
export function treeMemoryMiB(pid) {
  const sizes = [];
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB$`, "m").exec(text)?.[1] ?? 0) / 1024;
  for (const { pid: p, name } of namedProcesses(pid)) {
    try {
      const text = fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      sizes.push({ process: name, pss: field(text, "Pss"), uss: field(text, "Private_Clean") + field(text, "Private_Dirty") });
    } catch (_) {
      // the process ended meanwhile
    }
  }
  return sizes;
}
