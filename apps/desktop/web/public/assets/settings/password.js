// The unattended-access password of the section "access": set or change, and remove.

import { state } from "../main/state.js";
import { render } from "../main/render.js";
import { invoke } from "../lib/seam.js";
import { showToast } from "../lib/toast.js";
import { errorText } from "../lib/format.js";

const MIN_LENGTH = 8; // the page counts UTF-16 units; the program applies its own rule too

export async function setUnattendedPassword() {
  const field = document.getElementById("unattended-password");
  const password = field ? field.value : "";
  if (password.length < MIN_LENGTH) {
    showToast("Use pelo menos 8 caracteres.", "danger");
    return;
  }
  try {
    await invoke("set_unattended_password", { password });
  } catch (error) {
    showToast(errorText(error), "danger");
    return;
  }
  state.hasUnattendedPassword = true;
  await reloadSettings();
  showToast("Senha definida.", "success");
  render();
}

export async function clearUnattendedPassword() {
  try {
    await invoke("clear_unattended_password");
  } catch (error) {
    showToast(errorText(error), "danger");
    return;
  }
  state.hasUnattendedPassword = false;
  await reloadSettings();
  showToast("Senha removida.", "info");
  render();
}

// The password commands change unattended_enabled in the stored settings.
async function reloadSettings() {
  try {
    const settings = await invoke("get_settings");
    if (settings && typeof settings === "object") state.settings = settings;
  } catch (error) {
    showToast(errorText(error), "danger");
  }
}
