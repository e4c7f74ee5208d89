// Incoming session requests: one dialog per request with its permission choices and a
// countdown; the program refuses an unanswered request by itself when its time is up.

import { state } from "./state.js";
import { invoke } from "../lib/seam.js";
import { showToast } from "../lib/toast.js";
import { el, actionTarget } from "../lib/dom.js";
import { initials, errorText, groupDigits } from "../lib/format.js";

const COUNTDOWN_SECONDS = 60;
const TICK_MS = 1000;
// A click of under a millisecond: mono 16-bit PCM at 8000 Hz, seven samples.
const REQUEST_SOUND =
  "data:audio/wav;base64,UklGRjIAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQ4AAAAAAP9/AAD/fwAA/38AAA==";

// The permissions the user chooses here, in the order shown. The others keep what the request
// brought.
const PERMISSION_BOXES = [
  ["control_input", "Controlar teclado e mouse"],
  ["clipboard_text", "Sincronizar área de transferência"],
  ["audio", "Ouvir o áudio"],
  ["restart", "Reiniciar este computador"],
  ["lock_local_input", "Bloquear teclado e mouse locais"],
  ["privacy_mode", "Modo privacidade"],
  ["record", "Gravar a sessão"],
];

// The program's answer when it could not pass an acceptance on for want of the server; it keeps
// the request then, so the user may accept again while the request lasts.
const NO_SERVER = "sem conexão com o servidor";

// The request dialogs on screen, the newest (on top) last.
const shownDialogs = () => [...document.querySelectorAll("body > .overlay")];

const tabStops = (overlay) =>
  [...overlay.querySelectorAll("input, button, select, textarea, [tabindex]")].filter((control) => !control.disabled && control.tabIndex >= 0);

// Keyboard users answer a request without a trip through the window: the dialog on top takes
// the focus on its first control when it shows, and Tab stays inside it (see keepTabInDialog).
function showDialog(overlay) {
  if (shownDialogs().length === 0) {
    const focused = document.activeElement;
    state.focusBeforeDialogs = focused instanceof HTMLElement && focused !== document.body ? focused : null;
  }
  document.body.append(overlay);
  tabStops(overlay)[0]?.focus();
}

// Takes a dialog off the screen. The focus moves to the dialog now on top, or, once none is
// left, back to where it was before the first one opened.
function hideDialog(overlay) {
  if (!overlay.isConnected) return;
  overlay.remove();
  const top = shownDialogs().at(-1);
  const focused = document.activeElement;
  if (top) {
    if (!top.contains(focused)) tabStops(top)[0]?.focus();
    return;
  }
  const before = state.focusBeforeDialogs;
  state.focusBeforeDialogs = null;
  if ((!focused || focused === document.body) && before?.isConnected) before.focus();
}

// Tab and Shift+Tab go round the controls of the dialog on top while one is shown (installed on
// the document by the main window's start).
export function keepTabInDialog(event) {
  if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
  const top = shownDialogs().at(-1);
  const stops = top ? tabStops(top) : [];
  if (stops.length === 0) return;
  const at = stops.indexOf(document.activeElement);
  const last = stops.length - 1;
  let next = null;
  if (at === -1) next = event.shiftKey ? stops[last] : stops[0];
  else if (!event.shiftKey && at === last) next = stops[0];
  else if (event.shiftKey && at === 0) next = stops[last];
  if (!next) return; // the browser's own step stays inside the dialog
  event.preventDefault();
  next.focus();
}

// Closes the dialog of a request; with `overlay`, only while that dialog is still the request's
// (a repeated request may have replaced it meanwhile).
function closeRequest(sessionId, overlay) {
  const open = state.requests.get(sessionId);
  if (!open || (overlay && open.overlay !== overlay)) return;
  state.requests.delete(sessionId);
  open.stop();
  hideDialog(open.overlay);
}

function workingPermissions(proposed) {
  const copy = {};
  if (proposed && typeof proposed === "object" && !Array.isArray(proposed)) {
    for (const [key, value] of Object.entries(proposed)) copy[key] = value === true;
  }
  // Every shown box is sent as it stands, so a key the request left out cannot be granted by
  // the program's default behind an unchecked box.
  for (const [key] of PERMISSION_BOXES) copy[key] = copy[key] === true;
  return copy;
}

export function showSessionRequest(request) {
  if (!request || typeof request !== "object" || typeof request.session_id !== "string") return;
  const sessionId = request.session_id;
  closeRequest(sessionId);

  const permissions = workingPermissions(request.permissions);
  const alias = typeof request.alias === "string" && request.alias.trim() !== "" ? request.alias : null;
  const fromFormatted =
    typeof request.from_formatted === "string" && request.from_formatted !== ""
      ? request.from_formatted
      : groupDigits(request.from);
  let remaining = COUNTDOWN_SECONDS;
  const countdown = el("span", { class: "countdown dim" }, `${remaining} s`);

  const overlay = el(
    "div",
    { class: "overlay", "data-session": sessionId },
    el(
      "div",
      { class: "dialog", role: "dialog", "aria-modal": "true", "aria-label": "Pedido de acesso" },
      el(
        "div",
        { class: "dialog-head" },
        el("div", { class: "avatar big" }, initials(alias, request.from)),
        el("div", null, el("h3", null, alias ?? fromFormatted), el("div", { class: "mono dim" }, fromFormatted)),
      ),
      el("p", null, "quer acessar este computador. Escolha o que ele pode fazer:"),
      el(
        "div",
        { class: "perm-list" },
        PERMISSION_BOXES.map(([key, label]) =>
          el(
            "label",
            { class: "check" },
            el("input", { type: "checkbox", "data-perm": key, checked: permissions[key] }),
            el("span", null, label),
          ),
        ),
      ),
      request.password_available === true &&
        el(
          "p",
          { class: "hint" },
          "Este computador tem senha de acesso: se o solicitante souber a senha, ele entra mesmo sem o seu aceite.",
        ),
      el(
        "div",
        { class: "dialog-actions" },
        countdown,
        el("span", { class: "spacer" }),
        el("button", { class: "btn", "data-act": "reject" }, "Recusar"),
        el("button", { class: "btn btn--primary", "data-act": "accept" }, "Aceitar"),
      ),
    ),
  );

  overlay.addEventListener("change", (event) => {
    const box = event.target;
    if (box instanceof HTMLInputElement && box.dataset.perm) permissions[box.dataset.perm] = box.checked;
  });

  overlay.addEventListener("click", (event) => {
    const target = actionTarget(event, overlay);
    if (!target) return; // the dimmed background and the dialog's text do nothing
    const accept = target.dataset.act === "accept";
    if (!accept && target.dataset.act !== "reject") return;
    // Out of sight while the answer is on its way; its countdown runs on meanwhile.
    hideDialog(overlay);
    invoke("respond_session", { sessionId, accept, permissions: { ...permissions } }).then(
      () => closeRequest(sessionId, overlay),
      (error) => {
        const text = errorText(error);
        showToast(text, "danger");
        const stillOpen = state.requests.get(sessionId)?.overlay === overlay;
        if (accept && text === NO_SERVER && stillOpen) showDialog(overlay);
        else closeRequest(sessionId, overlay);
      },
    );
  });

  // The program refuses the request at its own expiry; here the dialog only goes away.
  const timer = setInterval(() => {
    remaining -= 1;
    countdown.textContent = `${remaining} s`;
    if (remaining <= 0) closeRequest(sessionId, overlay);
  }, TICK_MS);

  state.requests.set(sessionId, { overlay, stop: () => clearInterval(timer) });
  showDialog(overlay);

  try {
    new Audio(REQUEST_SOUND).play().catch(() => {});
  } catch (_) {
    // The web view may refuse sound; the dialog is what counts.
  }
}

export function onRequestExpired(payload) {
  if (payload && typeof payload.session_id === "string") closeRequest(payload.session_id);
}
