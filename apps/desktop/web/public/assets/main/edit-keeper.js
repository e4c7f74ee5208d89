// What the user is doing in the window when a render rebuilds it: the control that has the
// keyboard focus, the text typed into it and its caret, and where the boxes around it were
// scrolled. The render puts them back on the control that takes its place, so a change of the
// server status in the middle of typing loses nothing.

// The boxes of the main window that scroll.
const SCROLLERS = [".content", ".settings-body", ".settings-nav"];
// The attributes that tell a control apart from the others of its screen.
const NAMING = ["data-act", "data-section", "data-id", "data-mode", "data-session", "data-setting"];

const quoted = (value) => `"${CSS.escape(value)}"`;

// A selector that finds the same control in the rebuilt window, or null for one that has no
// stable name.
function controlSelector(control) {
  if (control.id) return `#${CSS.escape(control.id)}`;
  const parts = NAMING.filter((name) => control.hasAttribute(name)).map((name) => `[${name}=${quoted(control.getAttribute(name))}]`);
  if (parts.length === 0) return null;
  // The radio buttons of one setting differ by their value only.
  if (control.type === "radio") parts.push(`[value=${quoted(control.value)}]`);
  return parts.join("");
}

// Text fields hold typing; checkboxes, radios, selects and buttons show the state they were
// built from.
function holdsTyping(control) {
  if (control instanceof HTMLTextAreaElement) return true;
  return control instanceof HTMLInputElement && ["text", "search", "password", "number", "url", "email", "tel"].includes(control.type);
}

// The caret and selection, where the field has them (a number field has none).
function selectionOf(field) {
  try {
    return field.selectionStart === null ? null : [field.selectionStart, field.selectionEnd, field.selectionDirection];
  } catch (_) {
    return null;
  }
}

// The focused control inside `root` and what it holds, or null.
export function noteEdit(root) {
  const control = document.activeElement;
  if (!(control instanceof HTMLElement) || control === root || !root.contains(control)) return null;
  const selector = controlSelector(control);
  if (!selector) return null;
  const scrolled = [];
  for (const box of SCROLLERS) {
    const element = control.closest(box);
    if (element && root.contains(element)) scrolled.push([box, element.scrollTop, element.scrollLeft]);
  }
  const note = { selector, scrolled };
  // A number field with an entry that is not yet a number reports an empty value: that value
  // is not the user's, so the field is left as built.
  if (holdsTyping(control) && !control.validity?.badInput) {
    note.value = control.value;
    note.selection = selectionOf(control);
  }
  return note;
}

// Puts a noted edit back on its control in the rebuilt `root`; nothing when it is gone.
export function restoreEdit(root, note) {
  const control = note && root.querySelector(note.selector);
  if (!control) return;
  for (const [box, top, left] of note.scrolled) {
    const element = root.querySelector(box);
    if (element) {
      element.scrollTop = top;
      element.scrollLeft = left;
    }
  }
  if (note.value !== undefined && holdsTyping(control) && control.value !== note.value) control.value = note.value;
  control.focus({ preventScroll: true });
  if (note.selection && holdsTyping(control)) {
    try {
      control.setSelectionRange(...note.selection);
    } catch (_) {
      // a field that took another type has no caret to set
    }
  }
}
