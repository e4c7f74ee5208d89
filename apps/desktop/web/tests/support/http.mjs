// Plain HTTP helpers for tests that speak to the headless server without a browser.
import { randomBytes } from "node:crypto";
import http from "node:http";

// Asks for a WebSocket upgrade of `url` with these extra headers; resolves with the status of
// the answer (101 when the server would open the socket, which is then closed at once).
export function upgradeStatus(url, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request(url, {
      headers: {
        Connection: "Upgrade",
        Upgrade: "websocket",
        "Sec-WebSocket-Version": "13",
        "Sec-WebSocket-Key": randomBytes(16).toString("base64"),
        ...headers,
      },
    });
    request.on("upgrade", (response, socket) => {
      socket.destroy();
      resolve(response.statusCode);
    });
    request.on("response", (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on("error", reject);
    request.end();
  });
}

// A GET with full control of the headers (Host included); resolves with {status, headers, body}.
export function rawGet(url, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request(url, { headers, setHost: !("Host" in headers) }, (response) => {
      let body = "";
      response.setEncoding("utf8");
      response.on("data", (chunk) => (body += chunk));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    request.on("error", reject);
    request.end();
  });
}
