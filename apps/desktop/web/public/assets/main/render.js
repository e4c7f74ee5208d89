// Rebuilds the main window's whole content from the state. Text typed but not yet saved, an
// open menu's anchor and the keyboard focus do not survive a render.

import { state } from "./state.js";
import { tabBar, addressBar } from "./chrome.js";
import { homeScreen } from "./home.js";
import { renderSettings } from "../settings/settings-screen.js";
import { el } from "../lib/dom.js";

export function render() {
  const app = document.getElementById("app");
  // Removing a focused field whose text changed makes the browser send its "change": that
  // text was never committed, so the old content is marked and its controls save nothing.
  for (const old of app.children) old.setAttribute("data-stale", "");
  const content = el("div", { class: "content" }, state.screen === "settings" ? renderSettings() : homeScreen());
  app.replaceChildren(tabBar(), addressBar(), content);
}

export function openSettings(section) {
  state.screen = "settings";
  state.settingsSection = section;
  render();
}
