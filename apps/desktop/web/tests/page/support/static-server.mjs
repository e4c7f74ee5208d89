// A loopback server over the page's files, answering with the content-security policy the
// program's asset responses carry, so every test also proves the page needs nothing more.

import http from "node:http";
import fs from "node:fs/promises";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const PUBLIC_DIR = fileURLToPath(new URL("../../../public/", import.meta.url));

// The policy the program sends with every page file (one line, kept beside the page).
export const CONTENT_SECURITY_POLICY = readFileSync(
  fileURLToPath(new URL("../../../content-security-policy.txt", import.meta.url)),
  "utf8",
).trim();

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
};

export async function startStaticServer() {
  const server = http.createServer(async (request, response) => {
    let pathname = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    if (pathname === "/") pathname = "/index.html";
    if (pathname === "/favicon.ico") {
      response.writeHead(204); // the browser's own guess, not a request of the page
      response.end();
      return;
    }
    const file = path.join(PUBLIC_DIR, path.normalize(pathname));
    try {
      if (!file.startsWith(PUBLIC_DIR)) throw new Error("outside");
      const body = await fs.readFile(file);
      response.writeHead(200, {
        "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream",
        "Content-Security-Policy": CONTENT_SECURITY_POLICY,
        "Cache-Control": "no-store",
      });
      response.end(body);
    } catch (_) {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, base: `http://127.0.0.1:${server.address().port}` };
}
