// Toasts: a stack at the lower right, newest lowest, each removed after a fixed time.

const TOAST_MS = 3200;
const NOTICE_MS = 3500;
const KINDS = new Set(["info", "success", "danger"]);

function container() {
  let stack = document.querySelector("body > .toasts");
  if (!stack) {
    stack = document.createElement("div");
    stack.className = "toasts";
    document.body.append(stack);
  }
  return stack;
}

function show(text, kind, lifetimeMs) {
  const toast = document.createElement("div");
  toast.className = `toast ${KINDS.has(kind) ? kind : "info"}`;
  toast.setAttribute("role", kind === "danger" ? "alert" : "status");
  toast.textContent = String(text);
  container().append(toast);
  setTimeout(() => toast.remove(), lifetimeMs);
  return toast;
}

export function showToast(text, kind = "info") {
  return show(text, kind, TOAST_MS);
}

// The viewer page's notice: the same look, always "info", a little longer.
export function showNotice(text) {
  return show(text, "info", NOTICE_MS);
}
