// The connect flow: check the typed ID, look the device up, record it among the recent
// devices, and start the session only when it is online (the program opens the viewer window).

import { state } from "./state.js";
import { render } from "./render.js";
import { invoke } from "../lib/seam.js";
import { showToast } from "../lib/toast.js";
import { digitsOnly, groupDigits, errorText } from "../lib/format.js";

export async function connectToDevice(text) {
  const digits = digitsOnly(text);
  if (digits.length !== 9) {
    showToast("Digite um ID de 9 dígitos.", "danger");
    return;
  }
  if (state.identity && digits === state.identity.device_id) {
    showToast("Esse é o ID deste computador.", "danger");
    return;
  }
  if (state.serverStatus.state !== "online") {
    showToast("Sem conexão com o servidor.", "danger");
    return;
  }
  showToast(`Procurando ${groupDigits(digits)}…`, "info");
  try {
    const found = await invoke("lookup", { deviceId: digits });
    const alias = typeof found?.alias === "string" ? found.alias : null;
    const recents = await invoke("add_recent", { deviceId: digits, alias });
    if (Array.isArray(recents)) state.recents = recents;
    render();
    if (found?.online !== true) {
      showToast(`${alias || groupDigits(digits)} está offline.`, "danger");
      return;
    }
    await invoke("connect_to", { deviceId: digits });
  } catch (error) {
    showToast(errorText(error), "danger");
  }
}
