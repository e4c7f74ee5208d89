// The update banner: an announced release, "Depois" to hide it until the next announcement,
// "Atualizar agora" to download and install it with a progress line.

import { state } from "./state.js";
import { invoke } from "../lib/seam.js";
import { showToast } from "../lib/toast.js";
import { el, actionTarget } from "../lib/dom.js";
import { errorText, downloadProgressText } from "../lib/format.js";

// While the banner is shown it must hide nothing: the window's content ends above it and the
// toasts stand over it. It tells the style sheet the height it takes from the bottom edge.
const BANNER_GAP = 16; // its distance from the window's lower edge
const bannerSpace = new ResizeObserver(() => {
  const banner = state.updateBanner;
  const room = banner && banner.isConnected ? banner.offsetHeight + BANNER_GAP : 0;
  document.body.style.setProperty("--banner-room", `${room}px`);
});

function removeBanner() {
  const banner = state.updateBanner;
  if (!banner) return;
  state.updateBanner = null;
  bannerSpace.unobserve(banner);
  banner.remove();
  document.body.style.removeProperty("--banner-room");
}

export function showUpdateBanner(info) {
  if (!info || typeof info !== "object") return;
  removeBanner();
  const notes = typeof info.notes === "string" && info.notes.trim() !== "" ? info.notes : null;
  const progress = el("span", { class: "update-progress dim", role: "status" });
  const banner = el(
    "div",
    { class: "update-banner" },
    el(
      "div",
      { class: "update-text" },
      el("b", null, `Nova versão disponível: ${info.version ?? ""}`),
      // Long notes are cut to a few lines; the whole text is the tool-tip.
      el("span", { class: "dim", title: notes }, `Você está na ${info.current ?? ""}.`, notes ? ` ${notes}` : ""),
      progress,
    ),
    el("button", { class: "btn btn--sm", "data-act": "later" }, "Depois"),
    el("button", { class: "btn btn--sm btn--primary", "data-act": "now" }, "Atualizar agora"),
  );

  banner.addEventListener("click", (event) => {
    const target = actionTarget(event, banner);
    if (!target || target.disabled) return;
    if (target.dataset.act === "later") {
      removeBanner();
    } else if (target.dataset.act === "now") {
      for (const button of banner.querySelectorAll("button")) button.disabled = true;
      progress.textContent = "Baixando…";
      invoke("install_update").catch((error) => {
        showToast(`Falha ao atualizar: ${errorText(error)}`, "danger");
        if (state.updateBanner === banner) removeBanner();
      });
    }
  });

  state.updateBanner = banner;
  document.body.append(banner);
  bannerSpace.observe(banner);
}

export function onUpdateProgress(payload) {
  const banner = state.updateBanner;
  const progress = banner?.querySelector(".update-progress");
  if (!progress || !payload || typeof payload.received !== "number" || !Number.isFinite(payload.received)) return;
  progress.textContent = downloadProgressText(payload.received, payload.total);
}
