// The home screen: this device's ID, the live sessions, the section bar and the device lists.

import { state } from "./state.js";
import { livePanel } from "./live.js";
import { el } from "../lib/dom.js";
import { icon, mainIcons } from "../lib/icons.js";
import { groupDigits, initials, hostOf } from "../lib/format.js";
import { DEFAULT_SERVER_URL } from "../lib/build-values.js";

const HOME_LIST_LIMIT = 8;
const EMPTY_LIST_TEXT = "Nenhuma sessão ainda. Conecte a um ID para ele aparecer aqui.";

const SECTIONS = [
  ["home", "Início"],
  ["favorites", "Favoritos"],
  ["recent", "Sessões recentes"],
  ["found", "Encontrados"],
];

const VIEW_MODES = [
  ["grid", mainIcons.grid],
  ["small", mainIcons.gridSm],
  ["list", mainIcons.list],
];

export function homeScreen() {
  return el("div", { class: "view active" }, hero(), livePanel(), sectionBar(), sectionBody());
}

function hero() {
  const identity = state.identity;
  return el(
    "div",
    { class: "hero" },
    el("span", { class: "label" }, "Este dispositivo"),
    el("span", { class: identity ? "id" : "id loading" }, identity ? identity.device_id_formatted : "— — —"),
    el("button", { class: "btn btn--ghost btn--icon", title: "Copiar ID", "data-act": "copy-id" }, icon(mainIcons.copy)),
    el("button", { class: "btn btn--sm btn--pill", "data-act": "invite" }, icon(mainIcons.share), el("span", null, "Convidar")),
  );
}

function sectionBar() {
  return el(
    "div",
    { class: "section-tabs", role: "tablist" },
    SECTIONS.map(([key, label]) =>
      el(
        "button",
        {
          class: "section-tab",
          role: "tab",
          "aria-selected": String(state.homeSection === key),
          "data-act": "section",
          "data-section": key,
        },
        label,
      ),
    ),
    el("div", { class: "spacer" }),
    el(
      "div",
      { class: "view-modes" },
      VIEW_MODES.map(([mode, markup]) =>
        el(
          "button",
          {
            title: "Visualizar",
            "aria-pressed": String(state.gridMode === mode),
            "data-act": "grid-mode",
            "data-mode": mode,
          },
          icon(markup),
        ),
      ),
    ),
  );
}

function sectionBody() {
  const recents = Array.isArray(state.recents) ? state.recents : [];
  switch (state.homeSection) {
    case "favorites":
      return deviceList("Favoritos", recents.filter((entry) => entry?.favorite === true));
    case "recent":
      return deviceList("Sessões recentes", recents);
    case "found":
      return el(
        "div",
        { class: "panel" },
        el("h3", { class: "panel-title" }, icon(mainIcons.search), "Encontrados"),
        el("div", { class: "empty" }, "A descoberta na rede local chega na fase de sessão (F2)."),
      );
    default:
      return el(
        "div",
        null,
        newsPanel(),
        deviceList("Sessões recentes", recents.slice(0, HOME_LIST_LIMIT), recents.length > HOME_LIST_LIMIT),
      );
  }
}

function newsPanel() {
  return el(
    "div",
    { class: "panel" },
    el("h3", { class: "panel-title" }, icon(mainIcons.info), "Novidades"),
    el(
      "div",
      { class: "grid" },
      el(
        "div",
        { class: "card news accent" },
        el("h4", null, "Bem-vindo ao Zavel Remote"),
        el(
          "p",
          null,
          "Compartilhe o ID acima com quem vai acessar este computador, ou digite o ID de outro dispositivo para conectar.",
        ),
      ),
      el("div", { class: "card news" }, el("h4", null, "Status do servidor"), el("p", null, serverNewsText())),
      el(
        "div",
        { class: "card news" },
        el("h4", null, "Encontrar na rede local"),
        el("p", null, "Outros dispositivos Zavel Remote na sua rede aparecem em ", el("b", null, "Encontrados"), "."),
      ),
    ),
  );
}

function serverNewsText() {
  const status = state.serverStatus;
  if (status.state === "online") return `Conectado a ${state.settings?.server_url ?? ""}`;
  if (status.message) return String(status.message);
  return `Aguardando conexão com ${hostOf(DEFAULT_SERVER_URL)}`;
}

function deviceList(title, entries, showAll = false) {
  const mode = state.gridMode === "small" || state.gridMode === "list" ? ` ${state.gridMode}` : "";
  return el(
    "div",
    { class: "panel" },
    el(
      "h3",
      { class: "panel-title" },
      icon(mainIcons.monitor),
      title,
      el("span", { class: "spacer" }),
      showAll && el("button", { class: "link", "data-act": "show-all" }, "Mostrar tudo"),
    ),
    entries.length === 0
      ? el("div", { class: "empty" }, EMPTY_LIST_TEXT)
      : el("div", { class: `grid${mode}` }, entries.map(deviceCard)),
  );
}

function deviceCard(entry) {
  const id = String(entry?.device_id ?? "");
  const grouped = groupDigits(id);
  const alias = typeof entry?.alias === "string" && entry.alias !== "" ? entry.alias : null;
  return el(
    "div",
    { class: "card session", title: `Conectar a ${grouped}`, "data-act": "connect-card", "data-id": id },
    el(
      "div",
      { class: "thumb" },
      el("span", { class: "dot presence" }),
      el("div", { class: "avatar" }, initials(alias, id)),
      el(
        "button",
        { class: "fav", "data-on": String(entry?.favorite === true), title: "Favorito", "data-act": "favorite", "data-id": id },
        icon(mainIcons.star),
      ),
    ),
    el("div", { class: "meta" }, el("span", { class: "name" }, alias ?? grouped), el("span", { class: "id" }, grouped)),
  );
}
