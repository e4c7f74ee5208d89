// The tab bar (brand, tabs, server status) and the address bar (connect box, menu button).

import { state } from "./state.js";
import { el } from "../lib/dom.js";
import { icon, mainIcons, logoMark } from "../lib/icons.js";

const STATUS_WORDS = new Set(["offline", "connecting", "online"]);

function statusText(status) {
  switch (status.state) {
    case "online":
      return `Online · ${status.relay ?? ""}`;
    case "connecting":
      return "Conectando…";
    default:
      return "Desconectado do servidor";
  }
}

export function tabBar() {
  const status = state.serverStatus;
  const word = STATUS_WORDS.has(status.state) ? status.state : "offline";
  const home = state.screen === "home";
  return el(
    "div",
    { class: "tabbar", role: "tablist" },
    el("div", { class: "brand" }, icon(logoMark), el("span", null, "Zavel Remote")),
    el(
      "button",
      { class: "tab", role: "tab", "aria-selected": String(home), "data-act": "go-home" },
      icon(mainIcons.monitor),
      el("span", null, "Nova sessão"),
    ),
    !home &&
      el(
        "button",
        { class: "tab", role: "tab", "aria-selected": "true" },
        icon(mainIcons.gear),
        el("span", null, "Configurações"),
        el("span", { class: "close", title: "Fechar", "data-act": "close-settings" }, icon(mainIcons.x)),
      ),
    el("button", { class: "tab-add", title: "Nova aba", "data-act": "new-tab" }, icon(mainIcons.plus)),
    el("div", { class: "spacer" }),
    el(
      "div",
      { class: "status", title: status.message ?? "" },
      el("span", { class: `dot ${word}` }),
      el("span", null, statusText({ ...status, state: word })),
    ),
  );
}

export function addressBar() {
  return el(
    "div",
    { class: "addressbar" },
    el(
      "div",
      { class: "address" },
      icon(mainIcons.monitor),
      el("input", {
        id: "address",
        placeholder: "Digite o endereço remoto",
        autocomplete: "off",
        spellcheck: "false",
        inputmode: "numeric",
        "aria-label": "ID do dispositivo remoto",
      }),
      el(
        "button",
        { class: "btn btn--primary btn--pill btn--icon", title: "Conectar", "data-act": "connect-box" },
        icon(mainIcons.arrow),
      ),
    ),
    el("button", { class: "btn btn--ghost btn--icon", title: "Menu", "data-act": "menu" }, icon(mainIcons.menu)),
  );
}
