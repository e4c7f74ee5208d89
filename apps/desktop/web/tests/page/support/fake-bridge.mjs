// A stand-in for the program's local bridge: a loopback WebSocket server (just enough of the
// protocol for one browser client: handshake, masked client frames, fragments, close, ping)
// that records what the page sends and lets a test send texts and frame messages.

import http from "node:http";
import crypto from "node:crypto";

const GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

function encodeFrame(opcode, payload) {
  const length = payload.length;
  let header;
  if (length < 126) {
    header = Buffer.from([0x80 | opcode, length]);
  } else if (length < 65536) {
    header = Buffer.alloc(4);
    header[0] = 0x80 | opcode;
    header[1] = 126;
    header.writeUInt16BE(length, 2);
  } else {
    header = Buffer.alloc(10);
    header[0] = 0x80 | opcode;
    header[1] = 127;
    header.writeBigUInt64BE(BigInt(length), 2);
  }
  return Buffer.concat([header, payload]);
}

// One client connection: texts and binaries received, in order.
class Connection {
  constructor(socket) {
    this.socket = socket;
    this.received = []; // {text} or {binary: Buffer}
    this.closed = false;
    this.waiters = [];
    this.buffer = Buffer.alloc(0);
    this.fragments = null;
    socket.on("data", (chunk) => this.#read(chunk));
    socket.on("close", () => {
      this.closed = true;
      this.#changed();
    });
    socket.on("error", () => {});
  }

  get texts() {
    return this.received.filter((m) => "text" in m).map((m) => m.text);
  }

  // The texts after the auth line, parsed.
  get messages() {
    return this.texts.slice(1).map((t) => JSON.parse(t));
  }

  sendText(value) {
    const text = typeof value === "string" ? value : JSON.stringify(value);
    if (!this.closed) this.socket.write(encodeFrame(1, Buffer.from(text, "utf8")));
  }

  sendBinary(bytes) {
    if (!this.closed) this.socket.write(encodeFrame(2, Buffer.from(bytes)));
  }

  // Ends the connection as the program does when the session's page channel closes.
  close() {
    if (this.closed) return;
    this.socket.write(encodeFrame(8, Buffer.from([0x03, 0xe8])));
    this.socket.end();
  }

  // Resolves once predicate(this) holds; rejects after `ms`.
  waitFor(predicate, ms = 5000, what = "condition") {
    if (predicate(this)) return Promise.resolve(this);
    return new Promise((resolve, reject) => {
      const waiter = { predicate, resolve };
      waiter.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`fake bridge: timed out waiting for ${what}; page sent ${JSON.stringify(this.texts)}`));
      }, ms);
      this.waiters.push(waiter);
    });
  }

  #changed() {
    for (const waiter of [...this.waiters]) {
      if (waiter.predicate(this)) {
        clearTimeout(waiter.timer);
        this.waiters = this.waiters.filter((w) => w !== waiter);
        waiter.resolve(this);
      }
    }
  }

  #read(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      if (this.buffer.length < 2) return;
      const fin = (this.buffer[0] & 0x80) !== 0;
      const opcode = this.buffer[0] & 0x0f;
      const masked = (this.buffer[1] & 0x80) !== 0;
      let length = this.buffer[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (this.buffer.length < 4) return;
        length = this.buffer.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (this.buffer.length < 10) return;
        length = Number(this.buffer.readBigUInt64BE(2));
        at = 10;
      }
      const maskAt = at;
      if (masked) at += 4;
      if (this.buffer.length < at + length) return;
      const payload = Buffer.from(this.buffer.subarray(at, at + length));
      if (masked) for (let i = 0; i < payload.length; i += 1) payload[i] ^= this.buffer[maskAt + (i % 4)];
      this.buffer = this.buffer.subarray(at + length);
      this.#frame(fin, opcode, payload);
    }
  }

  #frame(fin, opcode, payload) {
    if (opcode === 8) {
      if (!this.closed) this.socket.end(encodeFrame(8, payload.subarray(0, 2)));
      return;
    }
    if (opcode === 9) {
      this.socket.write(encodeFrame(10, payload));
      return;
    }
    if (opcode === 10) return;
    if (opcode !== 0) this.fragments = { opcode, parts: [] };
    if (!this.fragments) return;
    this.fragments.parts.push(payload);
    if (!fin) return;
    const whole = Buffer.concat(this.fragments.parts);
    this.received.push(this.fragments.opcode === 1 ? { text: whole.toString("utf8") } : { binary: whole });
    this.fragments = null;
    this.#changed();
  }
}

export async function startFakeBridge() {
  const server = http.createServer((_, response) => {
    response.writeHead(426);
    response.end();
  });
  const connections = [];
  const arrivals = [];
  server.on("upgrade", (request, socket) => {
    const key = request.headers["sec-websocket-key"];
    const accept = crypto.createHash("sha1").update(key + GUID).digest("base64");
    socket.setNoDelay(true);
    socket.write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
        `Sec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    const connection = new Connection(socket);
    connections.push(connection);
    for (const resolve of arrivals.splice(0)) resolve(connection);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    connections,
    // The next (or the first waiting) connection of a page.
    connection(ms = 5000) {
      const open = connections.find((c) => !c.taken);
      if (open) {
        open.taken = true;
        return Promise.resolve(open);
      }
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("fake bridge: no connection")), ms);
        arrivals.push((c) => {
          clearTimeout(timer);
          c.taken = true;
          resolve(c);
        });
      });
    },
    close() {
      for (const c of connections) c.socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// A frame message: kind, key-frame flag, monitor, x, y, w, h (little-endian) and the JPEG.
export function frameMessage({ kind = 2, keyframe = 0, monitor = 0, x = 0, y = 0, w, h }, jpeg) {
  const header = Buffer.alloc(22);
  header[0] = kind;
  header[1] = keyframe;
  [monitor, x, y, w, h].forEach((value, i) => header.writeUInt32LE(value, 2 + i * 4));
  return Buffer.concat([header, Buffer.from(jpeg)]);
}
