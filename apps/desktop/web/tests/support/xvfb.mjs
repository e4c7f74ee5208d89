// An X server of a test's own: Xvfb picks a free display number itself and writes it to a pipe
// once it accepts connections.
import { spawn } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";

import { endChild } from "./end-child.mjs";

// Resolves with {display, pid, stop()}; fails loudly when Xvfb is missing or does not come up.
export async function startXvfb({ width = 1920, height = 1080, program = "Xvfb", timeoutMs = 10000 } = {}) {
  const child = spawn(program, ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors = (errors + chunk.toString()).slice(-4096)));
  const exited = new Promise((resolve) => child.on("close", (code, signal) => resolve({ code, signal })));
  const stop = () => endChild(child, exited, () => child.kill("SIGTERM"));
  try {
    const number = await new Promise((resolve, reject) => {
      let text = "";
      child.stdio[3].on("data", (chunk) => {
        text += chunk.toString();
        if (text.includes("\n")) resolve(text.trim());
      });
      child.on("error", (error) => reject(new Error(`Xvfb não iniciou: ${error.message}`)));
      exited.then((status) => reject(new Error(`Xvfb terminou ao iniciar: ${JSON.stringify(status)}\n${errors}`)));
      sleep(timeoutMs, null, { ref: false }).then(() => reject(new Error(`Xvfb não ficou pronto em ${timeoutMs} ms`)));
    });
    return { display: `:${number}`, pid: child.pid, stop };
  } catch (error) {
    child.kill("SIGKILL");
    throw error;
  }
}
