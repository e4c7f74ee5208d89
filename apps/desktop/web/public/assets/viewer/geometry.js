// The viewer's arithmetic: the picture box per view mode, pointer positions in the host
// monitor's pixels, wheel steps and the statistics line. Pure code, so it runs in node too.

// Halves round upwards (towards +∞), for negative positions too.
export const roundHalfUp = (value) => Math.floor(value + 0.5);

// The picture box (CSS pixels) and the scale from remote pixels, for a stage of W × H and a
// monitor of w × h. "shrink" (and any unknown mode) never enlarges the picture.
export function frameLayout(mode, stageW, stageH, w, h) {
  if (mode === "original") return { scroll: true, width: w, height: h, scaleX: 1, scaleY: 1 };
  if (mode === "stretch") return { scroll: false, width: stageW, height: stageH, scaleX: stageW / w, scaleY: stageH / h };
  const s = Math.min(stageW / w, stageH / h, 1);
  return { scroll: false, width: roundHalfUp(w * s), height: roundHalfUp(h * s), scaleX: s, scaleY: s };
}

// A point of the window (CSS pixels) in the canvas's pixels, from the canvas's box on the page.
// Not clamped: a captured pointer outside the picture gives negative or too-large numbers.
export function remotePoint(clientX, clientY, box, pixelW, pixelH) {
  const sx = box.width > 0 ? pixelW / box.width : 0;
  const sy = box.height > 0 ? pixelH / box.height : 0;
  return { x: roundHalfUp((clientX - box.left) * sx), y: roundHalfUp((clientY - box.top) * sy) };
}

// One wheel notch per event, whatever the size or unit of the deltas: turning the wheel away
// from the user (a negative vertical delta) is +120; the horizontal axis keeps the delta's sign.
export function wheelSteps(deltaX, deltaY) {
  const step = (delta, sign) => (delta === 0 || Number.isNaN(delta) ? 0 : delta < 0 ? -120 * sign : 120 * sign);
  return { dx: step(deltaX, 1), dy: step(deltaY, -1) };
}

// "12 KB/s · 30 reg/s" over a period of `seconds`.
export function statsText(bytes, regions, seconds) {
  if (!(seconds > 0)) return "0 KB/s · 0 reg/s";
  return `${roundHalfUp(bytes / seconds / 1024)} KB/s · ${roundHalfUp(regions / seconds)} reg/s`;
}

// True when rectangle `outer` covers every pixel of `inner` (both {x, y, w, h}).
export function covers(outer, inner) {
  return (
    outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w && outer.y + outer.h >= inner.y + inner.h
  );
}
