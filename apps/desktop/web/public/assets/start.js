// The start shared by every window: read the settings, apply the theme, then run the page that
// the window's label asks for.

import { applyTheme, followSystemTheme } from "./lib/theme.js";
import { invoke, windowLabel } from "./lib/seam.js";
import { showToast } from "./lib/toast.js";
import { errorText } from "./lib/format.js";
import { startMainPage } from "./main/main-page.js";
import { startViewerPage } from "./viewer/viewer-page.js";
import { state } from "./main/state.js";

const VIEWER_PREFIX = "session-";

export async function startPage() {
  try {
    const settings = await invoke("get_settings");
    state.settings = settings;
    applyTheme(settings?.theme);
    // The main window replaces state.settings after each save; a viewer keeps what it read.
    followSystemTheme(() => state.settings?.theme);

    const label = windowLabel();
    if (label.startsWith(VIEWER_PREFIX)) {
      await startViewerPage(label.slice(VIEWER_PREFIX.length));
    } else {
      await startMainPage();
    }
  } catch (error) {
    console.error(error);
    showToast(errorText(error), "danger");
  }
}
