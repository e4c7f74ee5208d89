// A stand-in for the program behind `window.__zr` in a viewer window ("session-<id>"): the
// settings, `session_info` and the window operations, each call recorded. Serialised into the
// page before its script, so it must not use anything from this module's scope.

export function installFakeViewerProgram(config) {
  const calls = [];
  let fullscreen = false;
  const failing = config.fail ?? {};
  const commands = {
    get_settings: () => ({ theme: config.theme ?? "dark", view_mode: "stretch", fullscreen_on_start: true, quality: "best" }),
    session_info: ({ sessionId }) => {
      if (sessionId !== config.sessionId) throw "sessão desconhecida";
      return {
        session_id: sessionId,
        peer: config.peer ?? "123456789",
        peer_alias: config.peerAlias ?? null,
        bridge_port: config.bridgePort,
        bridge_token: config.bridgeToken ?? "0123456789abcdef0123456789abcdef",
        has_saved_password: true,
      };
    },
    "window.set_title": () => null,
    "window.close": () => null,
    "window.set_fullscreen": ({ value }) => {
      fullscreen = value;
      return null;
    },
    "window.is_fullscreen": () => fullscreen,
  };

  async function invoke(command, args) {
    calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) });
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (Object.hasOwn(failing, command)) throw failing[command];
    const body = commands[command];
    if (!body) throw `comando desconhecido: ${command}`;
    return body(args ?? {});
  }

  const win = Object.freeze({
    close: () => invoke("window.close"),
    setTitle: (title) => invoke("window.set_title", { title: String(title) }),
    setFullscreen: (on) => invoke("window.set_fullscreen", { value: !!on }),
    isFullscreen: () => invoke("window.is_fullscreen"),
  });
  Object.defineProperty(window, "__zr", {
    value: Object.freeze({ label: `session-${config.label ?? config.sessionId}`, invoke, listen: async () => async () => {}, window: win }),
  });
  window.__fakeProgram = { calls };
  document.addEventListener("securitypolicyviolation", (event) =>
    console.error(`content-security-policy: ${event.violatedDirective} ${event.blockedURI}`),
  );
}
