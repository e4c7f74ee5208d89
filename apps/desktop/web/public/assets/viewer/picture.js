// The picture: one opaque canvas sized to the active monitor, its box per view mode, and the
// frame messages that paint it region by region.

import { frameLayout } from "./geometry.js";
import { readFrameHeader, FRAME_HEADER_SIZE } from "./protocol.js";
import { placeRemoteCursor } from "./cursor.js";

export function activeMonitorInfo(state) {
  return state.monitorList.find((monitor) => monitor.id === state.activeMonitor) ?? null;
}

// Sizes the canvas's pixels to the monitor and paints it black (once per Ready or switch,
// never per region).
export function resetCanvas(viewer, monitor) {
  const { canvas } = viewer.ui;
  canvas.width = monitor.w;
  canvas.height = monitor.h;
  viewer.context.fillStyle = "#000";
  viewer.context.fillRect(0, 0, monitor.w, monitor.h);
}

// Sizes the picture box for the view mode and the stage's size, then places the host's pointer.
export function layoutFrame(viewer) {
  const { state, ui } = viewer;
  const monitor = activeMonitorInfo(state);
  if (!monitor) return;
  const box = frameLayout(state.viewMode, ui.stage.clientWidth, ui.stage.clientHeight, monitor.w, monitor.h);
  ui.stage.classList.toggle("scroll", box.scroll);
  ui.frame.style.width = `${box.width}px`;
  ui.frame.style.height = `${box.height}px`;
  state.scaleX = box.scaleX;
  state.scaleY = box.scaleY;
  placeRemoteCursor(viewer);
}

// One frame message: a region of the active monitor as a JPEG. Other kinds, other monitors and
// messages too short for their header are ignored and not counted.
export function onFrameMessage(viewer, buffer) {
  const { state } = viewer;
  const header = readFrameHeader(buffer);
  if (!header || !state.isReady || header.monitor !== state.activeMonitor) return;
  const blob = new Blob([new Uint8Array(buffer, FRAME_HEADER_SIZE)], { type: "image/jpeg" });
  state.firstFrameSeen = true;
  state.bytesInPeriod += buffer.byteLength;
  state.regionsInPeriod += 1;
  viewer.drawQueue.push({ x: header.x, y: header.y, w: header.w, h: header.h, blob });
}

export function drawRegion(viewer, region, bitmap) {
  viewer.context.drawImage(bitmap, region.x, region.y, region.w, region.h);
}
