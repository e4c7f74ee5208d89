// The status layer over the picture: progress, the password form and the end of the session.
// Titles and messages are always set as text.

import { el } from "../lib/dom.js";

const PASSWORD_FOCUS_MS = 50;

export function showViewerStatus(ui, state, title, message, element) {
  ui.status.hidden = false;
  ui.title.textContent = String(title);
  ui.message.textContent = String(message ?? "");
  ui.extra.replaceChildren(...(element ? [element] : []));
  ui.spinner.hidden = state.isEnded;
}

export function hideViewerStatus(ui) {
  ui.status.hidden = true;
}

export function isStatusShown(ui) {
  return !ui.status.hidden;
}

// "Fechar": closes this window.
export function closeButton(closeWindow) {
  const button = el("button", { class: "btn btn--primary", type: "button" }, "Fechar");
  button.addEventListener("click", () => closeWindow());
  return button;
}

// The password prompt. `submit(password)` gets a non-empty typed text; the field is emptied
// at once, so the page holds the password no longer than the send.
export function passwordForm(afterWrong, submit) {
  const input = el("input", { class: "input", type: "password", placeholder: "Senha de acesso", autofocus: true, autocomplete: "off" });
  const form = el(
    "form",
    { class: "pwform" },
    input,
    el("button", { class: "btn btn--primary", type: "submit" }, "Entrar"),
    el(
      "div",
      { class: "hint" },
      afterWrong ? "Senha incorreta. Tente novamente." : "Ou aguarde: o outro lado também pode aceitar manualmente.",
    ),
  );
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const typed = input.value;
    if (typed === "") return;
    input.value = "";
    submit(typed);
  });
  setTimeout(() => input.focus(), PASSWORD_FOCUS_MS);
  return form;
}
