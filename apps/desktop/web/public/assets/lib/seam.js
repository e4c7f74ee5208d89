// The page's one way to the program: the framework's injected `window.__zr`.

function seam() {
  const zr = window.__zr;
  if (!zr) throw new Error("a ponte com o programa não está disponível");
  return zr;
}

export function windowLabel() {
  return String(seam().label ?? "");
}

// An application command; resolves with its result, rejects with its error (usually a
// Portuguese sentence).
export function invoke(command, args) {
  try {
    return seam().invoke(command, args ?? {});
  } catch (e) {
    return Promise.reject(e);
  }
}

// The operations on this window (title, close, full screen …).
export function currentWindow() {
  return seam().window;
}

// handler(payload) for each event of that name.
export function listen(event, handler) {
  return seam().listen(event, (message) => handler(message?.payload));
}
