// The bridge's message forms as the viewer page sees them: the auth line, the page's JSON texts
// to the host, the binary frame header and the reading of the texts that come in. Pure code, so
// it runs in node too.

// Binary frame message: kind (1 byte), key-frame flag (1), then monitor, x, y, w, h as unsigned
// 32-bit little-endian, then the JPEG bytes.
export const FRAME_KIND = 2;
export const FRAME_HEADER_SIZE = 22;

// The first text of a connection: plain words, not JSON.
export function authLine(token, sessionId) {
  return `auth ${token} ${sessionId}`;
}

// The header of a frame message, or null when the message is not a frame this page can use
// (another kind, or too short for its header). `buffer` is an ArrayBuffer.
export function readFrameHeader(buffer) {
  if (!(buffer instanceof ArrayBuffer) || buffer.byteLength < FRAME_HEADER_SIZE) return null;
  const view = new DataView(buffer);
  if (view.getUint8(0) !== FRAME_KIND) return null;
  return {
    keyframe: view.getUint8(1) === 1,
    monitor: view.getUint32(2, true),
    x: view.getUint32(6, true),
    y: view.getUint32(10, true),
    w: view.getUint32(14, true),
    h: view.getUint32(18, true),
  };
}

// The page's texts to the host, each the JSON form of one viewer message with its fields in
// the order the host reads them. Numbers are whole, so they are written as JSON integers.
export const viewerMessage = {
  auth: (password) => ({ Auth: { password: String(password) } }),
  mouseMove: (x, y) => ({ MouseMove: { x, y } }),
  mouseButton: (button, down, x, y) => ({ MouseButton: { button, down, x, y } }),
  wheel: (dx, dy, x, y) => ({ Wheel: { dx, dy, x, y } }),
  key: (code, down) => ({ Key: { code: String(code), down } }),
  switchMonitor: (id) => ({ SwitchMonitor: { id } }),
  quality: (value) => ({ Quality: { value } }),
  keyframe: () => "Keyframe",
  end: () => "End",
};

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
const isText = (value) => typeof value === "string";
const isInt = (value) => Number.isInteger(value);
const isU32 = (value) => isInt(value) && value >= 0 && value <= 0xffffffff;

function readMonitor(value) {
  // A monitor without pixels cannot be shown (the picture's scale would divide by zero).
  if (!isObject(value) || !isU32(value.id) || !isU32(value.w) || !isU32(value.h) || value.w === 0 || value.h === 0) return null;
  return { id: value.id, name: isText(value.name) ? value.name : "", w: value.w, h: value.h };
}

// A Ready as the page uses it. An entry of the monitor list that cannot be shown (no pixels,
// fields of the wrong types, an ID already listed) is left out and the rest are kept; a Ready
// with none left has an empty list, which the page refuses. An active ID that is no number is
// none (the page then shows the first monitor).
function readReady(value) {
  const ready = isObject(value) ? value : {};
  const monitors = [];
  const ids = new Set();
  for (const entry of Array.isArray(ready.monitors) ? ready.monitors : []) {
    const monitor = readMonitor(entry);
    if (!monitor || ids.has(monitor.id)) continue;
    ids.add(monitor.id);
    monitors.push(monitor);
  }
  const permissions = isObject(ready.permissions) ? ready.permissions : {};
  return {
    monitors,
    active: isU32(ready.active) ? ready.active : null,
    permissions: {
      control_input: permissions.control_input === true,
      clipboard_text: permissions.clipboard_text === true,
    },
  };
}

// What a text from the bridge means for the page: {kind, ...fields}, or null for a text that
// is not JSON or matches no form the page knows (or has fields of the wrong types). The forms
// are tested in a fixed order and the first that matches wins.
export function readBridgeText(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch (_) {
    return null;
  }
  if (value === "AuthRequired") return { kind: "auth-required" };
  if (!isObject(value)) return null;
  if (value.t === "status") {
    if (!isText(value.state)) return null;
    return { kind: "status", state: value.state, message: isText(value.message) ? value.message : "" };
  }
  if (Object.hasOwn(value, "Ready")) return { kind: "ready", ...readReady(value.Ready) };
  if (Object.hasOwn(value, "AuthResult")) {
    const result = value.AuthResult;
    return isObject(result) && typeof result.ok === "boolean" ? { kind: "auth-result", ok: result.ok } : null;
  }
  if (Object.hasOwn(value, "Cursor")) {
    const c = value.Cursor;
    if (!isObject(c) || !isInt(c.x) || !isInt(c.y) || typeof c.visible !== "boolean") return null;
    return { kind: "cursor", x: c.x, y: c.y, visible: c.visible };
  }
  if (value.t === "clipboard") return { kind: "clipboard", direction: value.dir === "in" ? "in" : "out" };
  if (Object.hasOwn(value, "End")) {
    const end = value.End;
    return { kind: "end", reason: isObject(end) && isText(end.reason) ? end.reason : "" };
  }
  return null;
}
