// The main menu under the menu button.

import { state } from "./state.js";
import { render, openSettings } from "./render.js";
import { invoke } from "../lib/seam.js";
import { showToast } from "../lib/toast.js";
import { el, actionTarget } from "../lib/dom.js";
import { icon, mainIcons } from "../lib/icons.js";
import { SUPPORT_CONTACT } from "../lib/build-values.js";

const ENTRIES = [
  { act: "settings", icon: mainIcons.gear, label: "Configurações", run: () => openSettings("ui") },
  { act: "access", icon: mainIcons.key, label: "Senha para acesso não supervisionado", run: () => openSettings("access") },
  {
    act: "book",
    icon: mainIcons.book,
    label: "Catálogo de endereços",
    run: () => {
      state.homeSection = "favorites";
      state.screen = "home";
      render();
    },
  },
  { act: "recordings", icon: mainIcons.record, label: "Gravações de sessão", run: () => showToast("Gravações chegam na fase 2.", "info") },
  null,
  { act: "help", icon: mainIcons.help, label: "Ajuda", run: () => showToast(`Ajuda: ${SUPPORT_CONTACT}`, "info") },
  { act: "about", icon: mainIcons.info, label: "Sobre o Zavel Remote", run: () => openSettings("about") },
  null,
  // The process ends; no answer is awaited.
  { act: "quit", icon: mainIcons.power, label: "Finalizar", run: () => invoke("quit_app").catch(() => {}) },
];

function closeMenus() {
  for (const open of document.querySelectorAll("body > .menu")) open.remove();
}

export function openMainMenu(anchor) {
  closeMenus();
  const box = anchor.getBoundingClientRect();
  const menu = el(
    "div",
    { class: "menu", role: "menu" },
    ENTRIES.map((entry) =>
      entry
        ? el("button", { role: "menuitem", "data-act": entry.act }, el("span", { class: "icon" }, icon(entry.icon)), entry.label)
        : el("hr"),
    ),
  );
  menu.style.top = `${box.bottom + 6}px`;
  menu.style.right = `${window.innerWidth - box.right}px`;

  // The menu closes on a choice, on a press outside it and on Escape; closing ends both watches
  // (a menu that a fresh one replaced ends them at the next press or key).
  const onPress = (event) => {
    if (!menu.isConnected || !menu.contains(event.target)) close();
  };
  const onKey = (event) => {
    if (!menu.isConnected) return close();
    if (event.key !== "Escape") return;
    event.preventDefault();
    const focusWasInMenu = menu.contains(document.activeElement);
    close();
    if (focusWasInMenu) document.querySelector('#app [data-act="menu"]')?.focus();
  };
  function close() {
    menu.remove();
    document.removeEventListener("mousedown", onPress, true);
    document.removeEventListener("keydown", onKey, true);
  }

  menu.addEventListener("click", (event) => {
    const target = actionTarget(event, menu);
    const entry = target && ENTRIES.find((candidate) => candidate?.act === target.dataset.act);
    if (!entry) return;
    close();
    entry.run();
  });
  document.body.append(menu);
  document.addEventListener("keydown", onKey, true);

  // From the next turn, so the click that opened the menu does not close it.
  setTimeout(() => {
    if (menu.isConnected) document.addEventListener("mousedown", onPress, true);
  }, 0);
}
