// The sessions that are being set up or running: the list kept from "session-state" events and
// the live-session panel of the home screen.

import { state } from "./state.js";
import { el } from "../lib/dom.js";
import { groupDigits } from "../lib/format.js";
import { showToast } from "../lib/toast.js";

const SHOWN_STATES = new Set(["active", "connecting"]);

function peerName(record) {
  return typeof record.peer_alias === "string" && record.peer_alias !== ""
    ? record.peer_alias
    : groupDigits(record.peer);
}

// Applies one "session-state" record; answers whether it was one (a payload without a session
// ID is ignored).
export function applySessionState(record) {
  if (!record || typeof record !== "object" || typeof record.session_id !== "string") return false;
  state.sessionList = state.sessionList.filter((known) => known.session_id !== record.session_id);
  if (record.state !== "ended") {
    state.sessionList.push(record);
  } else if (record.message) {
    showToast(`Sessão com ${peerName(record)} encerrada: ${record.message}`, "info");
  }
  return true;
}

// The panel, or nothing while no session is connecting or active ("waiting" ones are not shown).
export function livePanel() {
  const shown = state.sessionList.filter((record) => SHOWN_STATES.has(record.state));
  if (shown.length === 0) return null;
  return el(
    "div",
    { class: "panel live" },
    shown.map((record) =>
      el(
        "div",
        { class: "live-row" },
        el("span", { class: "dot online" }),
        el(
          "span",
          null,
          record.role === "host" ? "Compartilhando sua tela com" : "Conectado a",
          " ",
          el("b", null, peerName(record)),
          record.state === "connecting" ? " (conectando…)" : "",
        ),
        el("span", { class: "spacer" }),
        el(
          "button",
          { class: "btn btn--sm btn--danger", "data-act": "end-session", "data-session": record.session_id },
          "Encerrar",
        ),
      ),
    ),
  );
}
