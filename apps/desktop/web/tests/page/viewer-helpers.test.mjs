// The viewer page's pure parts, run in node: the bridge's message forms, the geometry and the
// ordered, bounded draw queue.
import { test } from "node:test";
import assert from "node:assert/strict";
import { authLine, readBridgeText, readFrameHeader, viewerMessage } from "../../public/assets/viewer/protocol.js";
import { frameLayout, remotePoint, wheelSteps, statsText, roundHalfUp } from "../../public/assets/viewer/geometry.js";
import { DrawQueue } from "../../public/assets/viewer/draw-queue.js";
import { frameMessage } from "./support/fake-bridge.mjs";

const arrayBuffer = (buffer) => buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.length);

test("bridge texts: each known form, in the page's order; anything else is ignored", () => {
  const monitor = { id: 7, name: "<b>HDMI</b>", x: 0, y: 0, w: 1920, h: 1080, primary: true };
  const noPermissions = { control_input: false, clipboard_text: false };
  for (const [text, expected] of [
    ['"AuthRequired"', { kind: "auth-required" }],
    ['{"message":"Conectando ao relay…","state":"connecting","t":"status"}', { kind: "status", state: "connecting", message: "Conectando ao relay…" }],
    ['{"t":"status","state":"ended"}', { kind: "status", state: "ended", message: "" }],
    [
      JSON.stringify({ Ready: { monitors: [monitor], active: 7, permissions: { control_input: false, clipboard_text: true }, host_alias: null, host_mac: null } }),
      { kind: "ready", monitors: [{ id: 7, name: "<b>HDMI</b>", w: 1920, h: 1080 }], active: 7, permissions: { control_input: false, clipboard_text: true } },
    ],
    [JSON.stringify({ Ready: { monitors: [monitor], active: 7 } }), { kind: "ready", monitors: [{ id: 7, name: "<b>HDMI</b>", w: 1920, h: 1080 }], active: 7, permissions: { control_input: false, clipboard_text: false } }],
    // A bad monitor entry is left out and the rest are used; a Ready with none left has an
    // empty list (the page refuses it); an active ID that is no number is none.
    ...[
      ['[{"id":0,"w":0,"h":0},{"id":1,"w":800,"h":600}]', [{ id: 1, name: "", w: 800, h: 600 }]],
      ['[{"id":-1,"w":1,"h":1},{"id":2,"w":"1","h":1},{"id":3,"w":1.5,"h":1},null,"x",{"id":4,"w":10,"h":20}]', [{ id: 4, name: "", w: 10, h: 20 }]],
      ['[{"id":5,"w":10,"h":20,"name":"A"},{"id":5,"w":30,"h":40},{"id":6,"w":1,"h":1,"name":7}]', [{ id: 5, name: "A", w: 10, h: 20 }, { id: 6, name: "", w: 1, h: 1 }]],
      ['[{"id":0,"w":0,"h":1080}]', []],
      ["[]", []],
      ['"x"', []],
      ["null", []],
    ].map(([list, monitors]) => [`{"Ready":{"monitors":${list},"active":5}}`, { kind: "ready", monitors, active: 5, permissions: noPermissions }]),
    ['{"Ready":null}', { kind: "ready", monitors: [], active: null, permissions: noPermissions }],
    [JSON.stringify({ Ready: { monitors: [monitor], active: "7" } }), { kind: "ready", monitors: [{ id: 7, name: "<b>HDMI</b>", w: 1920, h: 1080 }], active: null, permissions: noPermissions }],
    ['{"AuthResult":{"ok":false}}', { kind: "auth-result", ok: false }],
    ['{"AuthResult":{"ok":true}}', { kind: "auth-result", ok: true }],
    ['{"Cursor":{"visible":true,"y":-4,"x":12}}', { kind: "cursor", x: 12, y: -4, visible: true }],
    ['{"t":"clipboard","dir":"in"}', { kind: "clipboard", direction: "in" }],
    ['{"t":"clipboard","dir":"out"}', { kind: "clipboard", direction: "out" }],
    ['{"End":{"reason":"recusado"}}', { kind: "end", reason: "recusado" }],
    ['{"End":{}}', { kind: "end", reason: "" }],
    // "t" is tested before the variant members.
    ['{"t":"status","state":"waiting","message":"m","Ready":{}}', { kind: "status", state: "waiting", message: "m" }],
    // Ignored: not JSON, unknown values, fields of the wrong types.
    ["auth x y", null],
    ["", null],
    ['"Keyframe"', null],
    ["42", null],
    ["null", null],
    ["[1,2]", null],
    ['{"t":"other"}', null],
    ['{"t":"status","state":3}', null],
    ['{"AuthResult":{"ok":"yes"}}', null],
    ['{"AuthResult":true}', null],
    ['{"Cursor":{"x":1.5,"y":0,"visible":true}}', null],
    ['{"Cursor":{"x":1,"y":0}}', null],
    ['{"Frame":{}}', null],
  ]) {
    assert.deepEqual(readBridgeText(text), expected, text);
  }
});

test("frame header: fields little-endian; other kinds and short messages are not frames", () => {
  const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xd9]);
  const message = frameMessage({ keyframe: 1, monitor: 0x01020304, x: 70000, y: 3, w: 64, h: 0xffffffff }, jpeg);
  assert.equal(message.length, 26);
  assert.deepEqual(readFrameHeader(arrayBuffer(message)), { keyframe: true, monitor: 0x01020304, x: 70000, y: 3, w: 64, h: 0xffffffff });
  assert.deepEqual(readFrameHeader(arrayBuffer(frameMessage({ w: 1, h: 1 }, Buffer.alloc(0)))), { keyframe: false, monitor: 0, x: 0, y: 0, w: 1, h: 1 });
  assert.equal(readFrameHeader(arrayBuffer(frameMessage({ kind: 3, w: 1, h: 1 }, jpeg))), null);
  assert.equal(readFrameHeader(arrayBuffer(message.subarray(0, 21))), null);
  assert.equal(readFrameHeader(new ArrayBuffer(0)), null);
  assert.equal(readFrameHeader("text"), null);
});

test("texts to the bridge: the auth line and the viewer messages' JSON, fields in order", () => {
  assert.equal(authLine("t0k", "s1d"), "auth t0k s1d");
  for (const [message, json] of [
    [viewerMessage.auth("<senha> \"x\""), '{"Auth":{"password":"<senha> \\"x\\""}}'],
    [viewerMessage.mouseMove(-3, 1081), '{"MouseMove":{"x":-3,"y":1081}}'],
    [viewerMessage.mouseButton(4, true, 1, 2), '{"MouseButton":{"button":4,"down":true,"x":1,"y":2}}'],
    [viewerMessage.wheel(0, -120, 5, 6), '{"Wheel":{"dx":0,"dy":-120,"x":5,"y":6}}'],
    [viewerMessage.key("ShiftLeft", false), '{"Key":{"code":"ShiftLeft","down":false}}'],
    [viewerMessage.switchMonitor(2), '{"SwitchMonitor":{"id":2}}'],
    [viewerMessage.quality(85), '{"Quality":{"value":85}}'],
    [viewerMessage.keyframe(), '"Keyframe"'],
    [viewerMessage.end(), '"End"'],
  ]) {
    assert.equal(JSON.stringify(message), json);
  }
});

test("picture box per view mode", () => {
  for (const [mode, stage, monitor, expected] of [
    // shrink never enlarges: a larger stage shows the picture at its own size
    ["shrink", [1600, 1000], [1280, 720], { scroll: false, width: 1280, height: 720, scaleX: 1, scaleY: 1 }],
    ["shrink", [960, 1000], [1920, 1080], { scroll: false, width: 960, height: 540, scaleX: 0.5, scaleY: 0.5 }],
    ["shrink", [1000, 333], [1920, 1080], { scroll: false, width: 592, height: 333, scaleX: 333 / 1080, scaleY: 333 / 1080 }],
    ["unknown", [960, 1000], [1920, 1080], { scroll: false, width: 960, height: 540, scaleX: 0.5, scaleY: 0.5 }],
    ["original", [400, 300], [1920, 1080], { scroll: true, width: 1920, height: 1080, scaleX: 1, scaleY: 1 }],
    ["stretch", [1000, 1000], [2000, 500], { scroll: false, width: 1000, height: 1000, scaleX: 0.5, scaleY: 2 }],
  ]) {
    assert.deepEqual(frameLayout(mode, ...stage, ...monitor), expected, `${mode} ${stage} ${monitor}`);
  }
});

test("pointer positions in the monitor's pixels: per axis, rounded halves up, not clamped", () => {
  const box = { left: 100, top: 50, width: 500, height: 250 };
  for (const [client, expected] of [
    [[100, 50], { x: 0, y: 0 }],
    [[600, 300], { x: 2000, y: 500 }], // the box's right and lower edges map to w and h
    [[100.25, 50.25], { x: 1, y: 1 }], // 1.0 each
    [[100.125, 50], { x: 1, y: 0 }], // 0.5 rounds up
    [[99.875, 50], { x: 0, y: 0 }], // -0.5 rounds up to 0
    [[90, 40], { x: -40, y: -20 }],
    [[700, 400], { x: 2400, y: 700 }],
  ]) {
    assert.deepEqual(remotePoint(...client, box, 2000, 500), expected, String(client));
  }
  assert.equal(roundHalfUp(-2.5), -2);
});

test("wheel: one notch per event, signs by axis", () => {
  for (const [deltas, expected] of [
    [[-0.5, 3], { dx: -120, dy: -120 }],
    [[0, 240], { dx: 0, dy: -120 }],
    [[0, -1], { dx: 0, dy: 120 }],
    [[7, 0], { dx: 120, dy: 0 }],
    [[0, 0], { dx: 0, dy: 0 }],
  ]) {
    assert.deepEqual(wheelSteps(...deltas), expected, String(deltas));
  }
});

test("statistics line: kilobytes and regions per second, halves up", () => {
  assert.equal(statsText(0, 0, 1), "0 KB/s · 0 reg/s");
  assert.equal(statsText(1536, 3, 1), "2 KB/s · 3 reg/s");
  assert.equal(statsText(10 * 1024, 5, 2), "5 KB/s · 3 reg/s");
  assert.equal(statsText(1000, 1, 0), "0 KB/s · 0 reg/s");
});

// A decoder whose results the test releases one by one, in any order.
function manualDecoder() {
  const pending = [];
  const closed = [];
  return {
    pending,
    closed,
    decode(blob) {
      return new Promise((resolve, reject) => pending.push({ name: blob.name, resolve, reject }));
    },
    finish(name, ok = true) {
      const at = pending.findIndex((p) => p.name === name);
      const [job] = pending.splice(at, 1);
      if (ok) job.resolve({ name, close: () => closed.push(name) });
      else job.reject(new Error("bad jpeg"));
    },
  };
}
const region = (name, x = 0, y = 0, w = 64, h = 64, size = 1000) => ({ x, y, w, h, blob: { name, size } });
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

test("draw queue: decodes run ahead, drawing keeps arrival order, decoded images are released", async () => {
  const decoder = manualDecoder();
  const drawn = [];
  const queue = new DrawQueue({ decode: decoder.decode, draw: (r) => drawn.push(r.blob.name), decodeAhead: 3 });
  for (const name of ["a", "b", "c", "d"]) queue.push(region(name));
  assert.deepEqual(decoder.pending.map((p) => p.name), ["a", "b", "c"]); // three at once
  decoder.finish("c");
  decoder.finish("b");
  await settled();
  assert.deepEqual(drawn, []); // b and c wait for a
  decoder.finish("a", false); // a does not decode: skipped, the rest goes on
  await settled();
  assert.deepEqual(drawn, ["b", "c"]);
  assert.deepEqual(decoder.pending.map((p) => p.name), ["d"]);
  decoder.finish("d");
  await settled();
  assert.deepEqual(drawn, ["b", "c", "d"]);
  assert.deepEqual(decoder.closed.sort(), ["b", "c", "d"]);
  assert.equal(queue.length, 0);
  // An empty queue starts again at the next region.
  queue.push(region("e"));
  decoder.finish("e");
  await settled();
  assert.deepEqual(drawn, ["b", "c", "d", "e"]);
});

test("draw queue: behind, covered waiting regions are skipped and the order holds", async () => {
  const decoder = manualDecoder();
  const drawn = [];
  const queue = new DrawQueue({ decode: decoder.decode, draw: (r) => drawn.push(r.blob.name), decodeAhead: 1, softCount: 2 });
  queue.push(region("a", 0, 0)); // decoding
  queue.push(region("b", 0, 0)); // waiting, covered later
  queue.push(region("c", 100, 0)); // waiting, not covered
  queue.push(region("d", 0, 0, 64, 64)); // over the soft limit: covers b
  assert.equal(queue.skipped, 1);
  for (const name of ["a", "c", "d"]) {
    await settled();
    decoder.finish(name);
  }
  await settled();
  assert.deepEqual(drawn, ["a", "c", "d"]);
});

test("draw queue: past the hard limit the waiting backlog is given up and a whole picture asked for", async () => {
  const decoder = manualDecoder();
  const drawn = [];
  const overflows = [];
  const queue = new DrawQueue({
    decode: decoder.decode,
    draw: (r) => drawn.push(r.blob.name),
    onOverflow: (n) => overflows.push(n),
    decodeAhead: 2,
    hardCount: 5,
  });
  for (let i = 0; i < 6; i += 1) queue.push(region(`r${i}`, i * 64, 0)); // none covers another
  assert.deepEqual(overflows, [4]);
  assert.equal(queue.length, 2); // the two already decoding stay
  queue.push(region("keyframe", 0, 0, 1920, 1080));
  for (const name of ["r0", "r1", "keyframe"]) {
    decoder.finish(name);
    await settled();
  }
  assert.deepEqual(drawn, ["r0", "r1", "keyframe"]);
  // Bytes count too.
  const heavy = new DrawQueue({ decode: decoder.decode, draw: () => {}, onOverflow: (n) => overflows.push(n), decodeAhead: 1, hardBytes: 2500 });
  for (let i = 0; i < 3; i += 1) heavy.push(region(`h${i}`, i * 64, 0));
  assert.deepEqual(overflows, [4, 2]);
});

test("draw queue: a reset forgets what is undrawn, and the next region is drawn", async () => {
  const decoder = manualDecoder();
  const drawn = [];
  const queue = new DrawQueue({ decode: decoder.decode, draw: (r) => drawn.push(r.blob.name) });
  queue.push(region("old1"));
  queue.push(region("old2"));
  queue.reset();
  queue.push(region("new"));
  decoder.finish("new");
  decoder.finish("old2");
  decoder.finish("old1");
  await settled();
  await settled();
  assert.deepEqual(drawn, ["new"]);
  assert.deepEqual(decoder.closed.sort(), ["new", "old1", "old2"]); // every decoded image released
});

test("draw queue: the regions decoding together are drawn together, in one task", async () => {
  const decoder = manualDecoder();
  const drawn = [];
  const queue = new DrawQueue({ decode: decoder.decode, draw: (r) => drawn.push(r.blob.name) });
  queue.push(region("line"));
  queue.push(region("stamp"));
  decoder.finish("line");
  await settled();
  assert.deepEqual(drawn, []); // the line waits for the rest of its picture
  decoder.finish("stamp");
  await settled();
  assert.deepEqual(drawn, ["line", "stamp"]);
  // A region that comes while a group waits is drawn after it.
  queue.push(region("a"));
  queue.push(region("b"));
  decoder.finish("a");
  await settled();
  queue.push(region("c"));
  decoder.finish("c");
  decoder.finish("b");
  await settled();
  await settled();
  assert.deepEqual(drawn, ["line", "stamp", "a", "b", "c"]);
});
