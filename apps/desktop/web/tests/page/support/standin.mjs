// A session between two real core instances from tools/zr-viewer-standin (development
// stand-in for the program around a viewer window): what `session_info` would answer, the host's
// display, and ending from the host's side.

import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";

const BUILT = fileURLToPath(new URL("../../../../../../build/test/tools/", import.meta.url));

export function toolPath(name, variable) {
  return process.env[variable] ?? `${BUILT}${name}/${name}`;
}

export async function startStandinSession(width = 1920, height = 1080) {
  const child = spawn(toolPath("zr-viewer-standin", "ZR_VIEWER_STANDIN"), [String(width), String(height)], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  child.stdout.setEncoding("utf8");
  const lines = [];
  let rest = "";
  let notify = () => {};
  child.stdout.on("data", (chunk) => {
    rest += chunk;
    let end;
    while ((end = rest.indexOf("\n")) >= 0) {
      lines.push(rest.slice(0, end));
      rest = rest.slice(end + 1);
      notify();
    }
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const nextLine = () =>
    new Promise((resolve, reject) => {
      const check = () => {
        if (lines.length > 0) resolve(lines.shift());
      };
      notify = check;
      check();
      exited.then((code) => reject(new Error(`zr-viewer-standin ended (${code})`)));
    });
  const info = JSON.parse(await nextLine());
  return {
    info,
    async endFromHost() {
      child.stdin.write("end\n");
      await nextLine();
    },
    async stop() {
      child.stdin.end("quit\n");
      await exited;
    },
  };
}
