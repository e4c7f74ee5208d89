// Runs one browser test file under `node --test`, after checking that what it needs is here:
// chromium and the pinned playwright-core (`npm ci` in this folder). Where something is missing,
// CI fails loudly; a developer's machine reports the test as skipped (exit code 77).
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const script = process.argv[2];
if (!script) {
  console.error("uso: run-browser-test.mjs <arquivo.test.mjs>");
  process.exit(2);
}

function missing(what) {
  if (process.env.CI) {
    console.error(`FALHA: ${what} (obrigatório no CI)`);
    process.exit(1);
  }
  console.log(`SKIP: ${what}`);
  process.exit(77);
}

try {
  createRequire(path.join(here, "..", "package.json")).resolve("playwright-core");
} catch (_) {
  missing(`playwright-core não instalado: rode "npm ci" em ${path.dirname(here)}`);
}
const { findChromium } = await import("./harness.mjs");
if (!findChromium()) missing("chromium não encontrado (pacote chromium do Debian, ou ZR_CHROMIUM)");

const result = spawnSync(process.execPath, ["--test", "--test-reporter=spec", script], { stdio: "inherit" });
if (result.error) {
  console.error(result.error.message);
  process.exit(1);
}
process.exit(result.status ?? 1);
