// Building elements. Fixed templates (and icons) go through htmlToElement; every value from
// outside the page is put in as text with `el` / `text`, never parsed as markup.

const template = document.createElement("template");

// The first element of a fixed piece of markup; anything else in it is dropped.
export function htmlToElement(markup) {
  template.innerHTML = String(markup).trim();
  const first = template.content.firstElementChild;
  template.innerHTML = "";
  return first;
}

// el("button", {class: "btn", title: "Copiar ID", "data-act": "copy"}, child, "text", …)
// Attributes are set with setAttribute (escaped by the browser); a string child becomes a text
// node; null, undefined and false children are skipped.
export function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  if (attrs) {
    for (const [name, value] of Object.entries(attrs)) {
      if (value === null || value === undefined || value === false) continue;
      node.setAttribute(name, value === true ? "" : String(value));
    }
  }
  append(node, children);
  return node;
}

export function append(node, children) {
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

// The element of a data-act delegation target: the closest ancestor (or the node itself) that
// carries data-act, inside `root`.
export function actionTarget(event, root) {
  const start = event.target instanceof Element ? event.target : event.target?.parentElement;
  const found = start?.closest("[data-act]");
  return found && root.contains(found) ? found : null;
}
