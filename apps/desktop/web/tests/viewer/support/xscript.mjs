// Drivers of the line-command tools that work on an X display: tools/zr-xscript (painting,
// grabbing, the input events that reached the screen), the benchmark's screen activity,
// `zr-bench-host workload` (phases of pictures with the times they were drawn), and the
// benchmark's watch over a viewer's screen, `zr-bench-host glass` (when each picture showed).

import { spawn } from "node:child_process";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { endChild } from "../../support/end-child.mjs";

const BUILT = fileURLToPath(new URL("../../../../../../build/test/", import.meta.url));

// A built tool: the variable's value when set (the build sets it), else build/test's copy.
export function toolPath(name, variable, folder = `tools/${name}`) {
  return process.env[variable] ?? path.join(BUILT, folder, name);
}

function startLineTool(program, args) {
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"] });
  const events = []; // {type, button?, x?, y?, key?}
  let stamps = []; // [picture number, wall-clock ms] of the running phase
  let waiting = null;
  let rest = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    rest += chunk;
    let end;
    while ((end = rest.indexOf("\n")) >= 0) {
      const line = rest.slice(0, end);
      rest = rest.slice(end + 1);
      const words = line.split(" ");
      if (words[0] === "ev") {
        const [type, ...args] = words.slice(1);
        if (type === "motion") events.push({ type, x: Number(args[0]), y: Number(args[1]) });
        else if (type === "press" || type === "release") events.push({ type, button: Number(args[0]), x: Number(args[1]), y: Number(args[2]) });
        else events.push({ type, key: args[0] });
      } else if (words[0] === "t") {
        stamps.push([Number(words[1]), Number(words[2])]);
      } else if (waiting) {
        const { resolve, reject } = waiting;
        waiting = null;
        if (words[0] === "ok") resolve(words.slice(1));
        else reject(new Error(`zr-xscript: ${line}`));
      }
    }
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  let queue = Promise.resolve();
  // One command at a time; resolves with the words after "ok".
  const send = (line) => {
    const result = queue.then(
      () =>
        new Promise((resolve, reject) => {
          waiting = { resolve, reject };
          child.stdin.write(`${line}\n`);
        }),
    );
    queue = result.catch(() => {});
    return result;
  };
  return {
    child,
    send,
    events,
    fill: (x, y, w, h, rgb) => send(`fill ${x} ${y} ${w} ${h} ${rgb.map((c) => c.toString(16).padStart(2, "0")).join("")}`),
    // The root window as {width, height, bgrx}.
    async grab() {
      const file = path.join(os.tmpdir(), `zr-grab-${process.pid}-${Date.now()}.bgrx`);
      const [w, h] = await send(`grab ${file}`);
      const bgrx = await fs.readFile(file);
      await fs.rm(file, { force: true });
      return { width: Number(w), height: Number(h), bgrx };
    },
    async pointer() {
      const [x, y, mask] = await send("pointer");
      return { x: Number(x), y: Number(y), mask: Number(mask) };
    },
    keys: () => send("keys"),
    // A user's mouse and keys on this display: button numbers and key names are X's.
    move: (x, y) => send(`move ${Math.round(x)} ${Math.round(y)}`),
    button: (n, down) => send(`button ${n} ${down ? "down" : "up"}`),
    key: (name, down) => send(`key ${name} ${down ? "down" : "up"}`),
    // The shown top-level windows whose title holds `title` to 0, 0 and w × h; resolves with
    // how many there were.
    place: async (w, h, title) => Number((await send(`place ${w} ${h} ${title}`))[0]),
    // The titles of the shown top-level windows.
    titles: async () => (await send("titles")).map((hex) => Buffer.from(hex, "hex").toString("utf8")),
    // Runs a command that reports pictures; resolves with their [picture number, wall-clock ms].
    async collect(line) {
      stamps = [];
      await send(line);
      return stamps;
    },
    // Runs a phase of the workload; resolves with the times its pictures were drawn.
    phase(name, seconds) {
      return this.collect(`phase ${name} ${seconds}`);
    },
    stop: () => endChild(child, exited, () => child.stdin.end("quit\n")),
  };
}

export const startXscript = (program, display) => startLineTool(program, [display]);
export const startWorkload = (program, display) => startLineTool(program, ["workload", "--display", display]);

// The viewer's screen, watched for the workload's time stamp (`zr-bench-host glass`).
export function startGlass(program, display) {
  const tool = startLineTool(program, ["glass", "--display", display]);
  return {
    ...tool,
    // Where a mark with cells of `cell` pixels shows now with its top-left corner in the
    // rectangle (x, y, w, h): {x, y} of that corner.
    async find(cell, x0, y0, w, h) {
      const [x, y] = await tool.send(`find ${cell} ${x0} ${y0} ${w} ${h}`);
      return { x: Number(x), y: Number(y) };
    },
    // Every time stamp at (x, y) the first moment it showed within `seconds`: [number, wall-clock ms].
    watch: (x, y, cell, seconds) => tool.collect(`watch ${x} ${y} ${cell} ${seconds}`),
  };
}
