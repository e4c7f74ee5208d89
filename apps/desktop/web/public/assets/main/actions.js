// What the main window's controls do, by their data-act name. One delegated listener per kind
// of event on #app dispatches here (see main-page.js).

import { state, storeGridMode } from "./state.js";
import { render } from "./render.js";
import { connectToDevice } from "./connect.js";
import { openMainMenu } from "./menu.js";
import { invoke } from "../lib/seam.js";
import { showToast } from "../lib/toast.js";
import { setUnattendedPassword, clearUnattendedPassword } from "../settings/password.js";

function goHome() {
  state.screen = "home";
  render();
}

async function copyDeviceId() {
  if (!state.identity) return;
  try {
    await navigator.clipboard.writeText(String(state.identity.device_id));
    showToast("ID copiado", "success");
  } catch (_) {
    // The clipboard refused: nothing to tell.
  }
}

async function toggleFavorite(deviceId) {
  try {
    const recents = await invoke("toggle_favorite", { deviceId });
    if (!Array.isArray(recents)) return;
    state.recents = recents;
    render();
  } catch (_) {
    // The list stays as it was.
  }
}

export const clickActions = {
  "go-home": goHome,
  "close-settings": goHome,
  "new-tab": () => {
    goHome();
    document.getElementById("address")?.focus();
  },
  "connect-box": () => connectToDevice(document.getElementById("address")?.value ?? ""),
  menu: (target) => openMainMenu(target),
  "copy-id": copyDeviceId,
  invite: () => showToast("Convites por link chegam na próxima fase.", "info"),
  section: (target) => {
    state.homeSection = target.dataset.section;
    render();
  },
  "grid-mode": (target) => {
    state.gridMode = target.dataset.mode;
    storeGridMode(state.gridMode);
    render();
  },
  "show-all": () => {
    state.homeSection = "recent";
    render();
  },
  "connect-card": (target) => connectToDevice(target.dataset.id),
  favorite: (target) => toggleFavorite(target.dataset.id),
  // The row stays until the program reports the session ended; the answer is not awaited.
  "end-session": (target) => invoke("end_session", { sessionId: target.dataset.session }).catch(() => {}),
  "settings-section": (target) => {
    state.settingsSection = target.dataset.section;
    render();
  },
  "set-password": setUnattendedPassword,
  "clear-password": clearUnattendedPassword,
  sso: () => showToast("SSO do ZavelERP chega na fase 4.", "info"),
};
