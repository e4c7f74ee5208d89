// The main window's start: load the state, render, and listen to what the program announces.

import { state } from "./state.js";
import { render } from "./render.js";
import { clickActions } from "./actions.js";
import { connectToDevice } from "./connect.js";
import { applySessionState } from "./live.js";
import { showSessionRequest, onRequestExpired, keepTabInDialog } from "./requests.js";
import { showUpdateBanner, onUpdateProgress } from "./update-banner.js";
import { saveFromControl, isTextField } from "../settings/controls.js";
import { invoke, listen } from "../lib/seam.js";
import { showToast } from "../lib/toast.js";
import { actionTarget } from "../lib/dom.js";
import { groupDigits, digitsOnly, caretAfterDigits } from "../lib/format.js";

const isRecord = (value) => value !== null && typeof value === "object" && !Array.isArray(value);

// The listeners live on #app, whose content every render replaces, so they are installed once.
function installDelegation(app) {
  app.addEventListener("click", (event) => {
    const target = actionTarget(event, app);
    const action = target && clickActions[target.dataset.act];
    if (!action || target.disabled) return;
    event.stopPropagation();
    action(target, event);
  });

  // The connect box only ever holds digits, grouped by three; the caret stays after the digit
  // just typed.
  app.addEventListener("input", (event) => {
    const box = event.target;
    if (box.id !== "address") return;
    const digitsBefore = digitsOnly(box.value.slice(0, box.selectionStart ?? box.value.length)).length;
    const grouped = groupDigits(box.value);
    if (grouped === box.value) return;
    box.value = grouped;
    const caret = caretAfterDigits(grouped, digitsBefore);
    box.setSelectionRange(caret, caret);
  });

  app.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.isComposing) return;
    if (event.target.id === "address") {
      event.preventDefault();
      connectToDevice(event.target.value);
    } else if (isSettingField(event.target)) {
      saveFromControl(event.target);
    }
  });

  app.addEventListener("change", (event) => {
    if (event.target instanceof HTMLElement) saveFromControl(event.target);
  });
  // A text field saves when it is left, also when a render gave it the typing it holds.
  app.addEventListener("focusout", (event) => {
    if (isSettingField(event.target)) saveFromControl(event.target);
  });
}

const isSettingField = (target) => target instanceof HTMLInputElement && isTextField(target);

export async function startMainPage() {
  const app = document.getElementById("app");
  app.className = "";
  installDelegation(app);
  document.addEventListener("keydown", keepTabInDialog);
  render();

  const identity = await invoke("get_identity");
  state.identity = isRecord(identity) ? identity : null;
  const recents = await invoke("list_recent");
  state.recents = Array.isArray(recents) ? recents : [];
  const status = await invoke("get_server_status");
  if (isRecord(status)) state.serverStatus = status;
  state.hasUnattendedPassword = (await invoke("has_unattended_password")) === true;
  const sessions = await invoke("list_sessions");
  state.sessionList = Array.isArray(sessions) ? sessions.filter((s) => isRecord(s) && typeof s.session_id === "string") : [];
  render();

  await listen("server-status", (payload) => {
    if (!isRecord(payload)) return;
    state.serverStatus = payload;
    render();
  });
  await listen("session-request", showSessionRequest);
  await listen("session-request-expired", onRequestExpired);
  await listen("session-state", (payload) => {
    if (applySessionState(payload) && state.screen === "home") render();
  });
  await listen("server-error", (payload) => {
    if (isRecord(payload)) showToast(String(payload.message ?? ""), "danger");
  });
  state.appVersion = String(await invoke("app_version"));
  await listen("update-available", showUpdateBanner);
  await listen("update-progress", onUpdateProgress);
}
