// The icon sets: stroke-only drawings on a 24×24 grid (size, stroke and caps come from the
// style sheet), and the brand mark. Each value is fixed markup for htmlToElement.

import { htmlToElement } from "./dom.js";

const svg = (body) =>
  `<svg class="icon-svg" viewBox="0 0 24 24" aria-hidden="true" focusable="false">${body}</svg>`;

const monitor = svg('<rect x="2.5" y="3.5" width="19" height="13" rx="2"/><path d="M8.5 20.5h7M12 16.5v4"/>');
const power = svg('<path d="M12 3v8.5"/><path d="M17.66 6.84a8 8 0 1 1-11.32 0"/>');

export const mainIcons = {
  monitor,
  plus: svg('<path d="M12 5v14M5 12h14"/>'),
  x: svg('<path d="M6.5 6.5l11 11M17.5 6.5l-11 11"/>'),
  menu: svg('<path d="M4 7h16M4 12h16M4 17h16"/>'),
  arrow: svg('<path d="M5 12h14M13 6l6 6-6 6"/>'),
  copy: svg('<rect x="9" y="9" width="11.5" height="11.5" rx="2.5"/><path d="M15 5.5V5a2 2 0 0 0-2-2H5.5a2 2 0 0 0-2 2v7.5a2 2 0 0 0 2 2H6"/>'),
  star: svg('<path d="M12 3.2l2.7 5.5 6 .9-4.35 4.25 1.03 6L12 17l-5.38 2.85 1.03-6L3.3 9.6l6-.9z"/>'),
  gear: svg(
    '<path d="M21.41 10.66L21.41 13.34L18.97 13.79L18.20 15.67L19.60 17.70L17.70 19.60L15.67 18.20L13.79 18.97L13.34 21.41L10.66 21.41L10.21 18.97L8.33 18.20L6.30 19.60L4.40 17.70L5.80 15.67L5.03 13.79L2.59 13.34L2.59 10.66L5.03 10.21L5.80 8.33L4.40 6.30L6.30 4.40L8.33 5.80L10.21 5.03L10.66 2.59L13.34 2.59L13.79 5.03L15.67 5.80L17.70 4.40L19.60 6.30L18.20 8.33L18.97 10.21Z"/><circle cx="12" cy="12" r="3"/>',
  ),
  key: svg('<circle cx="7.5" cy="15.5" r="4"/><path d="M10.4 12.6L20 3M16.5 6.5l3 3M14 9l2 2"/>'),
  book: svg('<path d="M5 5.5A2.5 2.5 0 0 1 7.5 3H19v14.5H7.5A2.5 2.5 0 0 0 5 20z"/><path d="M5 20a1.5 1.5 0 0 0 1.5 1.5H19M9 7.5h6"/>'),
  record: svg('<circle cx="12" cy="12" r="8.5"/><circle class="solid" cx="12" cy="12" r="3.5"/>'),
  help: svg('<circle cx="12" cy="12" r="9"/><path d="M9.3 9.2a2.8 2.8 0 0 1 5.4 1c0 1.9-2.7 2.6-2.7 2.6M12 16.8h.01"/>'),
  info: svg('<circle cx="12" cy="12" r="9"/><path d="M12 16.5v-5M12 7.8h.01"/>'),
  power,
  grid: svg('<rect x="3.5" y="3.5" width="7" height="7" rx="1.5"/><rect x="13.5" y="3.5" width="7" height="7" rx="1.5"/><rect x="3.5" y="13.5" width="7" height="7" rx="1.5"/><rect x="13.5" y="13.5" width="7" height="7" rx="1.5"/>'),
  gridSm: svg(
    '<rect x="3" y="3" width="4.5" height="4.5" rx="1"/><rect x="9.75" y="3" width="4.5" height="4.5" rx="1"/><rect x="16.5" y="3" width="4.5" height="4.5" rx="1"/>' +
      '<rect x="3" y="9.75" width="4.5" height="4.5" rx="1"/><rect x="9.75" y="9.75" width="4.5" height="4.5" rx="1"/><rect x="16.5" y="9.75" width="4.5" height="4.5" rx="1"/>' +
      '<rect x="3" y="16.5" width="4.5" height="4.5" rx="1"/><rect x="9.75" y="16.5" width="4.5" height="4.5" rx="1"/><rect x="16.5" y="16.5" width="4.5" height="4.5" rx="1"/>',
  ),
  list: svg('<path d="M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01"/>'),
  search: svg('<circle cx="11" cy="11" r="6.5"/><path d="M20 20l-4.2-4.2"/>'),
  share: svg('<path d="M4 14v4.5A2.5 2.5 0 0 0 6.5 21h11a2.5 2.5 0 0 0 2.5-2.5V14"/><path d="M12 15V3.5M7.5 8L12 3.5 16.5 8"/>'),
  lock: svg('<rect x="4.5" y="10.5" width="15" height="10.5" rx="2.5"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3M12 14.5v2.5"/>'),
};

export const viewerIcons = {
  refresh: svg('<path d="M20 12a8 8 0 1 1-2.35-5.65"/><path d="M20 4v5h-5"/>'),
  full: svg('<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/>'),
  monitor,
  keyboard: svg('<rect x="2.5" y="5.5" width="19" height="13" rx="2.5"/><path d="M7 9.5h.01M12 9.5h.01M17 9.5h.01M7.5 14.5h9"/>'),
  clip: svg('<rect x="8.5" y="2.5" width="7" height="4" rx="1"/><path d="M15.5 4.5h2A2.5 2.5 0 0 1 20 7v12a2.5 2.5 0 0 1-2.5 2.5h-11A2.5 2.5 0 0 1 4 19V7a2.5 2.5 0 0 1 2.5-2.5h2"/>'),
  power,
};

// The brand mark: a rounded tile with four accent bars of falling strength.
export const logoMark =
  '<svg class="logo-mark" viewBox="0 0 84 84" aria-hidden="true" focusable="false">' +
  '<rect class="lm-tile" x="4" y="4" width="76" height="76" rx="18"/>' +
  '<rect class="lm-bar" x="20" y="20" width="44" height="10" rx="2"/>' +
  '<rect class="lm-bar" x="20" y="34" width="32" height="10" rx="2" opacity=".7"/>' +
  '<rect class="lm-bar" x="20" y="48" width="38" height="10" rx="2" opacity=".45"/>' +
  '<rect class="lm-bar" x="20" y="62" width="24" height="6" rx="2" opacity=".28"/>' +
  "</svg>";

// A fresh element of one icon of a set.
export function icon(markup) {
  return htmlToElement(markup);
}
