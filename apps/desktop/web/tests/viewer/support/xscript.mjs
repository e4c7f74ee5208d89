// Drivers of the line-command tools that work on an X display: tools/zr-xscript (painting,
// grabbing, the input events that reached the screen) and the benchmark's screen activity,
// `zr-bench-host workload` (phases of pictures with the times they were drawn).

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
    // Runs a phase; resolves with its [picture number, wall-clock ms] times.
    async phase(name, seconds) {
      stamps = [];
      await send(`phase ${name} ${seconds}`);
      return stamps;
    },
    stop: () => endChild(child, exited, () => child.stdin.end("quit\n")),
  };
}

export const startXscript = (program, display) => startLineTool(program, [display]);
export const startWorkload = (program, display) => startLineTool(program, ["workload", "--display", display]);
