// What the bridge's texts do to the page: progress, the password, Ready, the host's pointer,
// clipboard notices and the end of the session.

import { showNotice } from "../lib/toast.js";
import { readBridgeText, viewerMessage } from "./protocol.js";
import { showViewerStatus, hideViewerStatus, closeButton, passwordForm } from "./status.js";
import { activeMonitorInfo, layoutFrame, onFrameMessage, resetCanvas } from "./picture.js";
import { monitorButtons } from "./view.js";
import { onCursor } from "./cursor.js";
import { releaseHeld } from "./input.js";

const TOOLBAR_CLOSES_MS = 2500;
const KEYFRAME_RETRY_MS = 2500;
const KEYFRAME_RETRIES = 6;

export const LOST_CORE_TEXT = "A conexão com o núcleo do app foi perdida.";
const NO_MONITOR_TITLE = "Tela indisponível";
const NO_MONITOR_TEXT = "O host não informou nenhum monitor que possa ser mostrado.";

export function onBridgeMessage(viewer, data) {
  if (data instanceof ArrayBuffer) {
    onFrameMessage(viewer, data);
    return;
  }
  if (typeof data !== "string") return;
  const message = readBridgeText(data);
  if (!message) return; // not JSON, or nothing this page knows: ignored
  switch (message.kind) {
    case "auth-required":
      showPasswordForm(viewer, false);
      break;
    case "status":
      onStatus(viewer, message.state, message.message);
      break;
    case "ready":
      onReady(viewer, message);
      break;
    case "auth-result":
      if (message.ok) showProgress(viewer, "Autenticado", "Aguardando a tela…");
      else showPasswordForm(viewer, true);
      break;
    case "cursor":
      onCursor(viewer, message.x, message.y, message.visible);
      break;
    case "clipboard":
      showNotice(message.direction === "in" ? "Área de transferência recebida do outro lado." : "Área de transferência enviada.");
      break;
    case "end":
      endSession(viewer, message.reason);
      break;
  }
}

// Progress texts only while the session is neither ready nor over: after Ready the picture
// stays, after the end the end stays.
function showProgress(viewer, title, message, element) {
  if (viewer.state.isEnded || viewer.state.isReady) return;
  showViewerStatus(viewer.ui, viewer.state, title, message, element);
}

export function onStatus(viewer, state, message) {
  if (state === "ended") {
    endSession(viewer, message);
    return;
  }
  showProgress(viewer, state === "waiting" ? "Aguardando aceite" : "Conectando", message);
}

// The session is over for this page; a later end replaces the message. The window stays open
// until the user closes it.
export function endSession(viewer, message) {
  releaseHeld(viewer);
  viewer.state.isEnded = true;
  showViewerStatus(viewer.ui, viewer.state, "Sessão encerrada", message, closeButton(viewer.closeWindow));
}

export function showPasswordForm(viewer, afterWrong) {
  const form = passwordForm(afterWrong, (password) => {
    viewer.send(viewerMessage.auth(password));
    showProgress(viewer, "Autenticando", "Verificando a senha…");
  });
  showProgress(viewer, "Senha necessária", `${viewer.displayName} exige senha de acesso não supervisionado.`, form);
}

export function onReady(viewer, ready) {
  const { state, ui } = viewer;
  // One Ready per session; a second one (or one after the end) changes nothing.
  if (state.isReady || state.isEnded) return;
  if (ready.monitors.length === 0) {
    // Every monitor the host listed was unusable: nothing can be shown, and the page says so
    // instead of waiting for a picture. The user closes the window; a later Ready may still come.
    showViewerStatus(ui, state, NO_MONITOR_TITLE, NO_MONITOR_TEXT, closeButton(viewer.closeWindow));
    ui.spinner.hidden = true;
    return;
  }
  state.isReady = true;
  state.monitorList = ready.monitors;
  state.grantedPermissions = ready.permissions;
  state.activeMonitor = ready.active;
  let monitor = activeMonitorInfo(state);
  if (!monitor) {
    // The host named a monitor it did not list (or none that reads as an ID): show its first
    // one and ask for that, so that the host and this page agree on what is shown.
    monitor = state.monitorList[0];
    state.activeMonitor = monitor.id;
    viewer.send(viewerMessage.switchMonitor(monitor.id));
  }
  resetCanvas(viewer, monitor);
  ui.monitors.replaceChildren(...monitorButtons(state.monitorList, state.activeMonitor));
  layoutFrame(viewer);
  hideViewerStatus(ui);
  const control = state.grantedPermissions.control_input;
  ui.canvas.style.cursor = control ? "default" : "none";
  if (!control) showNotice("Somente visualização: o host não liberou teclado e mouse.");
  setTimeout(() => (ui.toolbar.dataset.open = "false"), TOOLBAR_CLOSES_MS);
  startKeyframeRetries(viewer);
}

// Until the first picture comes: a key-frame request every 2.5 s, at most six.
function startKeyframeRetries(viewer) {
  const { state } = viewer;
  let ticks = 0;
  const timer = setInterval(() => {
    if (state.firstFrameSeen || state.isEnded || !state.isReady) {
      clearInterval(timer);
      return;
    }
    ticks += 1;
    if (ticks > KEYFRAME_RETRIES) {
      clearInterval(timer);
      return;
    }
    viewer.send(viewerMessage.keyframe());
  }, KEYFRAME_RETRY_MS);
}

// Shows another monitor of the host (also the one already shown: the picture restarts black).
export function switchMonitor(viewer, id) {
  const { state, ui } = viewer;
  const monitor = state.monitorList.find((m) => m.id === id);
  if (!monitor) return;
  // What is held was pressed on the monitor being left.
  releaseHeld(viewer);
  state.activeMonitor = id;
  // Regions still waiting belong to the picture being replaced.
  viewer.drawQueue.reset();
  resetCanvas(viewer, monitor);
  for (const button of ui.monitors.querySelectorAll(".mon")) {
    button.setAttribute("aria-pressed", Number(button.dataset.id) === id ? "true" : "false");
  }
  layoutFrame(viewer);
  viewer.send(viewerMessage.switchMonitor(id));
}
