// The viewer window's page (windows labelled "session-<id>"): shows the host's screen from the
// local bridge, sends the user's input and requests back, and says how the session goes.

import { invoke, currentWindow } from "../lib/seam.js";
import { groupDigits } from "../lib/format.js";
import { authLine } from "./protocol.js";
import { buildViewer } from "./view.js";
import { createViewerState } from "./state.js";
import { openBridge } from "./bridge.js";
import { DrawQueue } from "./draw-queue.js";
import { drawRegion, layoutFrame } from "./picture.js";
import { onBridgeMessage, endSession, LOST_CORE_TEXT } from "./session.js";
import { showViewerStatus } from "./status.js";
import { installInput } from "./input.js";
import { placeRemoteCursor } from "./cursor.js";
import { installToolbar } from "./toolbar.js";
import { statsText } from "./geometry.js";
import { viewerMessage } from "./protocol.js";

const CURSOR_TICK_MS = 400;
const STATS_TICK_MS = 1000;

// The peer's name: its alias when it has one (an empty alias counts), else its grouped ID.
function displayNameOf(info) {
  return typeof info.peer_alias === "string" ? info.peer_alias : groupDigits(info.peer);
}

// Every second; the line is written only when its text changes (an idle session keeps "0 KB/s
// · 0 reg/s"), since writing even the same text repaints the page around it.
function tickStats(viewer) {
  const { state, ui } = viewer;
  const now = Date.now();
  const seconds = (now - state.periodStart) / 1000;
  state.periodStart = now;
  const text = state.isReady ? statsText(state.bytesInPeriod, state.regionsInPeriod, seconds) : "";
  if (ui.stats.textContent !== text) ui.stats.textContent = text;
  state.bytesInPeriod = 0;
  state.regionsInPeriod = 0;
}

export async function startViewerPage(sessionId) {
  const info = await invoke("session_info", { sessionId });
  const displayName = displayNameOf(info);
  const win = currentWindow();
  await win.setTitle(`${displayName} — Zavel Remote`);

  const ui = buildViewer(document.getElementById("app"), displayName, info.peer);
  const viewer = {
    sessionId,
    displayName,
    ui,
    win,
    state: createViewerState(),
    context: ui.canvas.getContext("2d", { alpha: false }),
    send: () => {},
    closeWindow: () => win.close().catch((error) => console.error(error)),
  };
  viewer.drawQueue = new DrawQueue({
    decode: (blob) => createImageBitmap(blob),
    draw: (region, bitmap) => drawRegion(viewer, region, bitmap),
    onOverflow: (count) => {
      // Behind by more than the queue holds: what waited is replaced by a whole picture.
      console.warn(`${count} regiões descartadas por atraso; pedindo a tela inteira`);
      viewer.send(viewerMessage.keyframe());
    },
  });

  window.addEventListener("resize", () => layoutFrame(viewer));

  const bridge = openBridge(info.bridge_port, {
    onOpen: () => bridge.sendLine(authLine(info.bridge_token, sessionId)),
    onMessage: (data) => onBridgeMessage(viewer, data),
    onClose: () => {
      if (!viewer.state.isEnded) endSession(viewer, LOST_CORE_TEXT);
    },
  });
  viewer.send = (message) => bridge.send(message);

  setInterval(() => placeRemoteCursor(viewer), CURSOR_TICK_MS);
  setInterval(() => tickStats(viewer), STATS_TICK_MS);
  installInput(viewer);
  installToolbar(viewer);

  showViewerStatus(ui, viewer.state, "Conectando", "Preparando a sessão…");
}
