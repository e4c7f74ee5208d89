// Settings controls. Each shows one key of the settings and saves a change of it at once, on
// its own, with a one-key patch. The main page's delegated "change" listener calls
// `saveFromControl` for any element that carries data-setting.

import { state } from "../main/state.js";
import { invoke } from "../lib/seam.js";
import { applyTheme } from "../lib/theme.js";
import { showToast } from "../lib/toast.js";
import { el } from "../lib/dom.js";
import { errorText } from "../lib/format.js";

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

// The value a control holds, in the type of its key.
export function controlValue(control) {
  switch (control.dataset.kind) {
    case "check":
      return control.checked;
    case "number":
      return control.value.trim() === "" ? 0 : Number(control.value);
    default:
      return control.value;
  }
}

export function saveFromControl(control) {
  if (control.dataset.kind === "radio" && !control.checked) return;
  saveSetting(control.dataset.setting, controlValue(control));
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

// type "text" or "number"; saved when the field is left or Enter is pressed after a change.
export function textField(label, key, hint, type = "text") {
  const id = fieldId(key);
  const value = current(key);
  const input = el("input", {
    class: "input",
    id,
    type,
    "data-setting": key,
    "data-kind": type === "number" ? "number" : "text",
    spellcheck: "false",
    autocomplete: "off",
  });
  if (type === "number") input.min = "0";
  input.value = value === undefined || value === null ? "" : String(value);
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
