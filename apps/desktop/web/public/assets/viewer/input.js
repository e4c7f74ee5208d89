// The user's mouse, wheel and keys over the picture, sent to the host as viewer messages.
// Positions are the active monitor's pixels; the host decides what it applies.

import { remotePoint, wheelSteps } from "./geometry.js";
import { viewerMessage } from "./protocol.js";
import { isStatusShown } from "./status.js";
import { placeRemoteCursor } from "./cursor.js";

// Released when the window loses the focus, so no modifier stays held on the host.
const RELEASED_ON_BLUR = ["ShiftLeft", "ControlLeft", "AltLeft", "MetaLeft"];

// The bit of `PointerEvent.buttons` for each button number.
const BUTTON_BITS = [1, 4, 2, 8, 16];

export function toRemotePoint(viewer, event) {
  const canvas = viewer.ui.canvas;
  return remotePoint(event.clientX, event.clientY, canvas.getBoundingClientRect(), canvas.width, canvas.height);
}

// Sends the newest pending position, once per displayed frame however often the pointer moved.
export function flushMouseMove(viewer) {
  const move = viewer.state.pendingMove;
  viewer.state.pendingMove = null;
  if (move) viewer.send(viewerMessage.mouseMove(move.x, move.y));
}

export function keyListener(viewer, down) {
  return (event) => {
    const { state, ui } = viewer;
    // Keys stay local while the status layer shows (the password form) and while a toolbar
    // control holds the focus.
    if (!state.isReady || isStatusShown(ui) || ui.toolbar.contains(event.target)) return;
    event.preventDefault();
    viewer.send(viewerMessage.key(event.code, down));
  };
}

export function installInput(viewer) {
  const { state, ui } = viewer;
  const canvas = ui.canvas;
  // The buttons whose press went to the host. A press of a button the web view cannot name
  // (WebKitGTK reports the back and forward buttons as the main button, with no button held)
  // is not sent, and neither is its release: the host would see a click of the main button.
  const sentDown = new Set();
  const sendButton = (event, down) => {
    if (down) sentDown.add(event.button);
    else if (!sentDown.delete(event.button)) return;
    const at = toRemotePoint(viewer, event);
    viewer.send(viewerMessage.mouseButton(event.button, down, at.x, at.y));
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

  canvas.addEventListener("contextmenu", (event) => event.preventDefault());
  canvas.addEventListener("auxclick", (event) => event.preventDefault());

  canvas.addEventListener(
    "wheel",
    (event) => {
      event.preventDefault(); // the stage never scrolls by the wheel: it turns on the host
      if (!state.isReady) return;
      const { dx, dy } = wheelSteps(event.deltaX, event.deltaY);
      const at = toRemotePoint(viewer, event);
      viewer.send(viewerMessage.wheel(dx, dy, at.x, at.y));
    },
    { passive: false },
  );

  window.addEventListener("keydown", keyListener(viewer, true));
  window.addEventListener("keyup", keyListener(viewer, false));
  window.addEventListener("blur", () => {
    for (const code of RELEASED_ON_BLUR) viewer.send(viewerMessage.key(code, false));
  });
}
