// Rebuilds the main window's whole content from the state. The control being edited keeps its
// text, caret and focus across the rebuild (edit-keeper.js); an open menu stays as it is.

import { state } from "./state.js";
import { tabBar, addressBar } from "./chrome.js";
import { homeScreen } from "./home.js";
import { renderSettings } from "../settings/settings-screen.js";
import { el } from "../lib/dom.js";
import { noteEdit, restoreEdit } from "./edit-keeper.js";

export function render() {
  const app = document.getElementById("app");
  const edit = noteEdit(app);
  // Removing a focused field whose text changed makes the browser send its "change": that
  // text was not committed by the user, so the old content is marked and its controls save
  // nothing (the text lives on in the new field).
  for (const old of app.children) old.setAttribute("data-stale", "");
  const content = el("div", { class: "content" }, state.screen === "settings" ? renderSettings() : homeScreen());
  app.replaceChildren(tabBar(), addressBar(), content);
  restoreEdit(app, edit);
}

export function openSettings(section) {
  state.screen = "settings";
  state.settingsSection = section;
  render();
}
