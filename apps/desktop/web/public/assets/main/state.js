// The main window's state: one object, read by every render. Only the main window uses it.

const GRID_MODE_KEY = "gridMode";

function storedGridMode() {
  try {
    return window.localStorage.getItem(GRID_MODE_KEY) ?? "grid";
  } catch (_) {
    return "grid"; // storage refused (private mode, policy): the default layout
  }
}

export function storeGridMode(mode) {
  try {
    window.localStorage.setItem(GRID_MODE_KEY, mode);
  } catch (_) {
    // Not kept across restarts; the layout still changes for this run.
  }
}

export const state = {
  settings: null, // Settings record, as last read or saved
  identity: null, // IdentityInfo: device_id, device_id_formatted, public_key
  recents: [], // RecentSession list, newest first, as the program last returned it
  serverStatus: { state: "offline", relay: null, message: null },
  sessionList: [], // SessionRecord list, one per session, replaced records moved to the end
  screen: "home", // "home" | "settings"
  homeSection: "home", // "home" | "favorites" | "recent" | "found"
  gridMode: storedGridMode(), // "grid" | "small" | "list" (other stored values draw the plain grid)
  settingsSection: "ui",
  hasUnattendedPassword: false,
  appVersion: "0.1.0",
  // Open request dialogs by session ID: {overlay, stop} (the dialog's element and the function
  // that stops its countdown).
  requests: new Map(),
  // Where the keyboard focus was when the first of the shown dialogs opened; it goes back there
  // when the last one closes.
  focusBeforeDialogs: null,
  updateBanner: null, // the shown update banner's element, or null
};
