// The viewer's markup: toolbar, stage with the picture, and the status layer. The fixed parts
// come from templates; the peer's name and ID and the monitors' names go in as text.

import { el, htmlToElement } from "../lib/dom.js";
import { groupDigits } from "../lib/format.js";
import { icon, viewerIcons } from "../lib/icons.js";

const TOOLBAR = `
<div class="vtoolbar" data-open="true">
  <div class="handle"></div>
  <div class="bar">
    <span class="peer"></span>
    <span class="sep"></span>
    <span class="monitors"></span>
    <span class="sep"></span>
    <button class="tb" type="button" data-act="keyframe" title="Atualizar tela">${viewerIcons.refresh}</button>
    <select class="tb-select" data-act="quality" title="Qualidade">
      <option value="50">Rápido</option>
      <option value="70" selected>Equilíbrio</option>
      <option value="85">Melhor qualidade</option>
    </select>
    <select class="tb-select" data-act="view" title="Modo de visualização">
      <option value="shrink">Encolher</option>
      <option value="original">Tamanho original</option>
      <option value="stretch">Esticar</option>
    </select>
    <button class="tb" type="button" data-act="cad" title="Ctrl+Alt+Del">${viewerIcons.keyboard}<span>Ctrl+Alt+Del</span></button>
    <button class="tb" type="button" data-act="clip" title="Enviar área de transferência">${viewerIcons.clip}</button>
    <button class="tb" type="button" data-act="full" title="Tela cheia">${viewerIcons.full}</button>
    <span class="spacer"></span>
    <span class="stats mono"></span>
    <button class="tb danger" type="button" data-act="end" title="Encerrar sessão">${viewerIcons.power}<span>Encerrar</span></button>
  </div>
</div>`;

const STAGE = `
<div class="stage">
  <div class="frame"><canvas tabindex="0"></canvas><div class="rcursor" hidden></div></div>
</div>`;

const STATUS = `
<div class="voverlay">
  <div class="vcard"><div class="spinner"></div><h3></h3><p class="msg"></p><div class="extra"></div></div>
</div>`;

// Builds the three layers into `mount` and returns the elements the page works with.
export function buildViewer(mount, displayName, peerId) {
  mount.className = "viewer";
  mount.replaceChildren();
  const toolbar = htmlToElement(TOOLBAR);
  // A long name is cut inside its own box; the whole name is the box's tool-tip.
  const peer = toolbar.querySelector(".peer");
  peer.title = displayName;
  peer.append(icon(viewerIcons.monitor), el("b", null, displayName), el("span", { class: "mono" }, groupDigits(peerId)));
  const stage = htmlToElement(STAGE);
  const status = htmlToElement(STATUS);
  mount.append(toolbar, stage, status);
  return {
    toolbar,
    bar: toolbar.querySelector(".bar"),
    handle: toolbar.querySelector(".handle"),
    monitors: toolbar.querySelector(".monitors"),
    quality: toolbar.querySelector('[data-act="quality"]'),
    view: toolbar.querySelector('[data-act="view"]'),
    stats: toolbar.querySelector(".stats"),
    stage,
    frame: stage.querySelector(".frame"),
    canvas: stage.querySelector("canvas"),
    cursor: stage.querySelector(".rcursor"),
    status,
    spinner: status.querySelector(".spinner"),
    title: status.querySelector("h3"),
    message: status.querySelector(".msg"),
    extra: status.querySelector(".extra"),
  };
}

// One button per monitor, in list order, labelled by its position from 1.
export function monitorButtons(monitors, activeId) {
  return monitors.map((monitor, index) =>
    el(
      "button",
      {
        class: "tb mon",
        type: "button",
        "data-act": "monitor",
        "data-id": monitor.id,
        "aria-pressed": monitor.id === activeId ? "true" : "false",
        title: `${monitor.name} ${monitor.w}×${monitor.h}`,
      },
      String(index + 1),
    ),
  );
}
