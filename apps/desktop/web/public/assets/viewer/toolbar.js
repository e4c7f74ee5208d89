// The toolbar: its actions (one click handler for the row, by data-act), the quality and view
// choices, and opening and closing at the window's top edge.

import { actionTarget } from "../lib/dom.js";
import { errorText } from "../lib/format.js";
import { showNotice } from "../lib/toast.js";
import { viewerMessage } from "./protocol.js";
import { endSession, switchMonitor } from "./session.js";
import { layoutFrame } from "./picture.js";
import { releaseHeld } from "./input.js";

const FULLSCREEN_LAYOUT_MS = 300;

async function toggleFullscreen(viewer) {
  try {
    const full = await viewer.win.isFullscreen();
    await viewer.win.setFullscreen(!full);
  } catch (error) {
    console.error(error);
    showNotice(errorText(error));
  }
  setTimeout(() => layoutFrame(viewer), FULLSCREEN_LAYOUT_MS);
}

const actions = {
  keyframe: (viewer) => viewer.send(viewerMessage.keyframe()),
  cad: () => showNotice("Ctrl+Alt+Del exige o serviço do Zavel Remote no host (próxima fase)."),
  clip: (viewer) =>
    showNotice(
      viewer.state.grantedPermissions?.clipboard_text === true
        ? "A área de transferência é sincronizada automaticamente nos dois sentidos (texto)."
        : "O host não liberou a área de transferência.",
    ),
  full: (viewer) => toggleFullscreen(viewer),
  end: (viewer) => {
    releaseHeld(viewer); // before the host stops taking input
    viewer.send(viewerMessage.end());
    endSession(viewer, "Você encerrou a sessão.");
  },
  monitor: (viewer, target) => switchMonitor(viewer, Number(target.dataset.id)),
};

export function installToolbar(viewer) {
  const { ui, state } = viewer;
  ui.bar.addEventListener("click", (event) => {
    const target = actionTarget(event, ui.bar);
    const action = target && actions[target.dataset.act];
    if (action) action(viewer, target);
  });
  ui.quality.addEventListener("change", () => viewer.send(viewerMessage.quality(Number(ui.quality.value))));
  ui.view.addEventListener("change", () => {
    state.viewMode = ui.view.value;
    layoutFrame(viewer);
  });
  ui.handle.addEventListener("pointerenter", () => (ui.toolbar.dataset.open = "true"));
  ui.toolbar.addEventListener("pointerleave", () => {
    if (state.isReady) ui.toolbar.dataset.open = "false";
  });
}
