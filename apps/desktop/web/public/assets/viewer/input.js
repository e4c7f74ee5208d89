// The user's mouse, wheel and keys over the picture, sent to the host as viewer messages.
// Positions are the active monitor's pixels; the host decides what it applies.
//
// The page remembers every key and button whose press went to the host. Whatever takes the
// input away from the picture lets go of each of them, once: the focus moving into the toolbar
// or the status layer, the window losing the focus, the page being hidden, the pointer being
// cancelled or losing its capture (buttons only), a monitor switch and the end of the session.
// A release whose press the host never got is never sent.

import { remotePoint, wheelSteps } from "./geometry.js";
import { viewerMessage } from "./protocol.js";
import { isStatusShown } from "./status.js";
import { placeRemoteCursor } from "./cursor.js";

// The bit of `PointerEvent.buttons` for each button number.
const BUTTON_BITS = [1, 4, 2, 8, 16];

export function toRemotePoint(viewer, event) {
  const canvas = viewer.ui.canvas;
  return remotePoint(event.clientX, event.clientY, canvas.getBoundingClientRect(), canvas.width, canvas.height);
}

// Every position sent is where a button that must be let go later is released.
function sendAt(viewer, message, at) {
  viewer.state.lastPoint = at;
  viewer.send(message);
}

// Sends the newest pending position, once per displayed frame however often the pointer moved.
export function flushMouseMove(viewer) {
  const move = viewer.state.pendingMove;
  viewer.state.pendingMove = null;
  if (move) sendAt(viewer, viewerMessage.mouseMove(move.x, move.y), move);
}

// Lets go on the host of every button it holds for this page, where the pointer last was.
export function releaseButtons(viewer) {
  const { heldButtons, lastPoint } = viewer.state;
  for (const button of heldButtons) viewer.send(viewerMessage.mouseButton(button, false, lastPoint.x, lastPoint.y));
  heldButtons.clear();
}

// Lets go of every button and key the host holds for this page.
export function releaseHeld(viewer) {
  releaseButtons(viewer);
  const { heldKeys } = viewer.state;
  for (const code of heldKeys) viewer.send(viewerMessage.key(code, false));
  heldKeys.clear();
}

export function keyListener(viewer, down) {
  return (event) => {
    const { state, ui } = viewer;
    if (!down) {
      // A release goes out for a press the host got, wherever the focus is by now.
      if (!state.heldKeys.delete(event.code)) return;
      event.preventDefault();
      viewer.send(viewerMessage.key(event.code, false));
      return;
    }
    // Keys stay local while the status layer shows (the password form) and while a toolbar
    // control holds the focus.
    if (!state.isReady || isStatusShown(ui) || ui.toolbar.contains(event.target)) return;
    event.preventDefault();
    state.heldKeys.add(event.code);
    viewer.send(viewerMessage.key(event.code, true));
  };
}

export function installInput(viewer) {
  const { state, ui } = viewer;
  const canvas = ui.canvas;
  // A press of a button the web view cannot name (WebKitGTK reports the back and forward
  // buttons as the main button, with no button held) is not sent, and neither is its release:
  // the host would see a click of the main button.
  const sendButton = (event, down) => {
    if (down) state.heldButtons.add(event.button);
    else if (!state.heldButtons.delete(event.button)) return;
    const at = toRemotePoint(viewer, event);
    sendAt(viewer, viewerMessage.mouseButton(event.button, down, at.x, at.y), at);
  };

  canvas.addEventListener("pointermove", (event) => {
    if (!state.isReady) return;
    // A second button pressed or released while another is held comes as a move with a
    // button change (another button still down); it is a press or release all the same.
    const bit = BUTTON_BITS[event.button];
    if (bit !== undefined && (event.buttons & ~bit) !== 0) sendButton(event, (event.buttons & bit) !== 0);
    if (state.grantedPermissions?.control_input === true) {
      state.lastLocalMove = Date.now();
      if (!ui.cursor.hidden) placeRemoteCursor(viewer);
    }
    if (state.pendingMove === null) requestAnimationFrame(() => flushMouseMove(viewer));
    state.pendingMove = toRemotePoint(viewer, event);
  });

  canvas.addEventListener("pointerdown", (event) => {
    if (!state.isReady) return;
    event.preventDefault(); // no text selection or middle-button scrolling; the focus is set here
    canvas.focus();
    try {
      canvas.setPointerCapture(event.pointerId);
    } catch (_) {
      // a pointer the browser no longer knows cannot be captured; the press still counts
    }
    // A press always holds its own button; one that does not is of a button the web view
    // could not name.
    if ((event.buttons & (BUTTON_BITS[event.button] ?? 0)) === 0) return;
    sendButton(event, true);
  });

  canvas.addEventListener("pointerup", (event) => {
    if (!state.isReady) return;
    sendButton(event, false);
  });

  // The browser took the pointer away (or its capture ended without a release): the buttons
  // go up on the host. Keys stay down: a Shift held over a click is still held.
  canvas.addEventListener("pointercancel", () => releaseButtons(viewer));
  canvas.addEventListener("lostpointercapture", () => releaseButtons(viewer));

  canvas.addEventListener("contextmenu", (event) => event.preventDefault());
  canvas.addEventListener("auxclick", (event) => event.preventDefault());

  canvas.addEventListener(
    "wheel",
    (event) => {
      event.preventDefault(); // the stage never scrolls by the wheel: it turns on the host
      if (!state.isReady) return;
      const { dx, dy } = wheelSteps(event.deltaX, event.deltaY);
      const at = toRemotePoint(viewer, event);
      sendAt(viewer, viewerMessage.wheel(dx, dy, at.x, at.y), at);
    },
    { passive: false },
  );

  window.addEventListener("keydown", keyListener(viewer, true));
  window.addEventListener("keyup", keyListener(viewer, false));
  // Keys typed from here on stay local, so nothing may stay held on the host.
  ui.toolbar.addEventListener("focusin", () => releaseHeld(viewer));
  ui.status.addEventListener("focusin", () => releaseHeld(viewer));
  window.addEventListener("blur", () => releaseHeld(viewer));
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") releaseHeld(viewer);
  });
}
