// The settings screen: the navigation of sections on the left, the chosen section's controls
// on the right.

import { state } from "../main/state.js";
import { renderSettingsSection } from "./sections.js";
import { el } from "../lib/dom.js";
import { icon, mainIcons } from "../lib/icons.js";

export const settingsNav = [
  { title: "Aplicativo", entries: [["ui", "Interface do usuário"], ["connection", "Conexão"], ["recording", "Gravação de tela"]] },
  { title: "Segurança", entries: [["access", "Acesso"], ["permissions", "Permissões"], ["privacy", "Privacidade"]] },
  { title: "Sessão", entries: [["display", "Exibição"], ["audio", "Áudio"]] },
  { title: "Conta", entries: [["account", "Minha conta"], ["identity", "Identidade"]] },
  { title: null, entries: [["about", "Sobre o Zavel Remote"]] },
];

export function renderSettings() {
  return el(
    "div",
    { class: "view active settings" },
    el(
      "nav",
      { class: "settings-nav" },
      el("h2", null, "Configurações"),
      // The search field filters nothing yet; it is part of the layout.
      el("div", { class: "search" }, icon(mainIcons.search), el("input", { id: "settings-search", placeholder: "Buscar", "aria-label": "Buscar" })),
      settingsNav.map((group) =>
        el(
          "div",
          { class: "group" },
          group.title && el("span", null, group.title),
          group.entries.map(([key, label]) =>
            el(
              "button",
              { "aria-current": String(state.settingsSection === key), "data-act": "settings-section", "data-section": key },
              label,
            ),
          ),
        ),
      ),
    ),
    el("div", { class: "settings-body" }, renderSettingsSection(state.settingsSection)),
  );
}
