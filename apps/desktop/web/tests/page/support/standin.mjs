// A session between two real core instances, each a tools/zr-viewer-standin process (a
// development stand-in for the program around a viewer window), through tools/zr-testserver:
// what the viewer window's `session_info` would answer, the host's display and process, and
// ending from the host's side.

import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { startTestServer } from "../../support/harness.mjs";

const BUILT = fileURLToPath(new URL("../../../../../../build/test/tools/", import.meta.url));

export function toolPath(name, variable) {
  return process.env[variable] ?? `${BUILT}${name}/${name}`;
}

// One stand-in process: its JSON line, then "end"/"quit" commands.
async function startInstance(args) {
  const child = spawn(toolPath("zr-viewer-standin", "ZR_VIEWER_STANDIN"), args, { stdio: ["pipe", "pipe", "inherit"] });
  child.stdout.setEncoding("utf8");
  const lines = [];
  let wake = () => {};
  let rest = "";
  child.stdout.on("data", (chunk) => {
    rest += chunk;
    for (let end; (end = rest.indexOf("\n")) >= 0; rest = rest.slice(end + 1)) lines.push(rest.slice(0, end));
    wake();
  });
  let exitCode;
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve((exitCode = code ?? signal))));
  const nextLine = () =>
    new Promise((resolve, reject) => {
      const check = () => lines.length > 0 && resolve(lines.shift());
      wake = check;
      check();
      exited.then(() => reject(new Error(`zr-viewer-standin ${args[0]} terminou (${exitCode})`)));
    });
  return {
    child,
    info: JSON.parse(await nextLine()),
    async command(line) {
      child.stdin.write(`${line}\n`);
      return nextLine();
    },
    async stop() {
      if (exitCode === undefined) child.stdin.end("quit\n");
      await exited;
    },
    kill: () => child.kill("SIGKILL"),
    exited,
  };
}

// {info: session_info's answer, hostDisplay, host, viewer, endFromHost(), stop()}.
export async function startStandinSession({ width = 1920, height = 1080, password } = {}) {
  const server = await startTestServer({ program: toolPath("zr-testserver", "ZR_TESTSERVER") });
  const host = await startInstance(["host", server.signalUrl, String(width), String(height), ...(password ? [password] : [])]);
  const viewer = await startInstance(["viewer", server.signalUrl, host.info.device_id]);
  return {
    info: viewer.info,
    hostDisplay: host.info.display,
    server,
    host,
    viewer,
    endFromHost: () => host.command("end"),
    async stop() {
      await viewer.stop();
      await host.stop();
      await server.stop();
    },
  };
}
