// Settings controls. Each shows one key of the settings and saves a change of it at once, on
// its own, with a one-key patch. The main page's delegated listeners call `saveFromControl`
// for any element that carries data-setting: on "change", and for text fields also when the
// focus leaves them and on Enter.

import { state } from "../main/state.js";
import { invoke } from "../lib/seam.js";
import { applyTheme } from "../lib/theme.js";
import { showToast } from "../lib/toast.js";
import { el } from "../lib/dom.js";
import { errorText, wholeNumberIn } from "../lib/format.js";

function current(key) {
  return state.settings ? state.settings[key] : undefined;
}

export async function saveSetting(key, value) {
  try {
    const saved = await invoke("save_settings", { patch: { [key]: value } });
    if (saved && typeof saved === "object") {
      state.settings = saved;
      applyTheme(saved.theme);
    }
  } catch (error) {
    // The control keeps showing the new value; the stored settings stay until the next render.
    showToast(errorText(error), "danger");
  }
}

// The text a field shows for its key: the stored value, exactly as stored.
function shownText(key) {
  const value = current(key);
  return value === undefined || value === null ? "" : String(value);
}

// The number in a number field, or null when its entry is no valid value of its key: an empty
// field is 0, anything else a whole number within the field's min and max. An entry the field
// cannot read at all (a lone "-") is none either.
function numberOf(field) {
  if (field.validity.badInput) return null;
  if (field.value.trim() === "") return 0;
  return wholeNumberIn(field.value, Number(field.min), Number(field.max));
}

// A text or number field saves when it is left or Enter is pressed, and only a text that differs
// from the one it last committed. The browser's "change", the focus leaving and Enter all come
// here, so a field that a render rebuilt with the user's typing in it saves like the one typed in.
function commitField(field) {
  if (field.value === field.dataset.committed) return;
  const key = field.dataset.setting;
  if (field.dataset.kind === "number") {
    const value = numberOf(field);
    if (value === null) {
      // Nothing is saved; the field shows the stored value again.
      field.value = shownText(key);
      field.dataset.committed = field.value;
      return;
    }
    field.dataset.committed = field.value;
    saveSetting(key, value);
    return;
  }
  field.dataset.committed = field.value;
  saveSetting(key, field.value);
}

export const isTextField = (control) => control.dataset.kind === "text" || control.dataset.kind === "number";

// Controls of content that a render replaced save nothing (see render.js).
export function saveFromControl(control) {
  if (!control.dataset.setting || control.closest("[data-stale]")) return;
  switch (control.dataset.kind) {
    case "check":
      saveSetting(control.dataset.setting, control.checked);
      break;
    case "radio":
      if (control.checked) saveSetting(control.dataset.setting, control.value);
      break;
    case "text":
    case "number":
      commitField(control);
      break;
    default:
      saveSetting(control.dataset.setting, control.value);
  }
}

// One field per key on a screen, so the key names the label's target.
const fieldId = (key) => `setting-${key}`;

// choices: [[value, label], …]. A stored value that none matches shows the first option.
export function selectField(label, key, choices) {
  const id = fieldId(key);
  const select = el(
    "select",
    { class: "input", id, "data-setting": key, "data-kind": "select" },
    choices.map(([value, text]) => el("option", { value, selected: value === current(key) }, text)),
  );
  return el("div", { class: "field" }, el("label", { for: id }, label), select);
}

// type "text" or "number"; saved when the field is left or Enter is pressed after a change. A
// number field takes whole numbers from `min` to `max` (the range of its key).
export function textField(label, key, hint, type = "text", { min = 0, max = Number.MAX_SAFE_INTEGER } = {}) {
  const id = fieldId(key);
  const input = el("input", {
    class: "input",
    id,
    type,
    "data-setting": key,
    "data-kind": type === "number" ? "number" : "text",
    spellcheck: "false",
    autocomplete: "off",
  });
  if (type === "number") {
    input.min = String(min);
    input.max = String(max);
  }
  input.value = shownText(key);
  input.dataset.committed = input.value;
  return el("div", { class: "field" }, el("label", { for: id }, label), input, hint && el("div", { class: "hint" }, hint));
}

export function checkField(text, key, indented = false) {
  return el(
    "label",
    { class: indented ? "check sub" : "check" },
    el("input", { type: "checkbox", "data-setting": key, "data-kind": "check", checked: current(key) === true }),
    el("span", null, text),
  );
}

// A stored value that none of the choices matches leaves every button unchecked.
export function radioField(key, choices) {
  return el(
    "div",
    { class: "radio-group", role: "radiogroup" },
    choices.map(([value, text]) =>
      el(
        "label",
        { class: "check" },
        el("input", { type: "radio", name: key, value, "data-setting": key, "data-kind": "radio", checked: value === current(key) }),
        el("span", null, text),
      ),
    ),
  );
}
