// A stand-in for the program behind `window.__zr`, run in the page before its script: it
// answers the commands with records of the program's shapes, keeps what they change, records
// every call and lets a test send events. The function is serialised into the page, so it
// must not use anything from this module's scope.

export function installFakeProgram(config) {
  const calls = [];
  const listeners = new Map();
  const clone = (value) => (value === undefined ? null : JSON.parse(JSON.stringify(value)));
  const settings = {
    alias: "",
    theme: "dark",
    language: "auto",
    server_url: "wss://signal.zavel.remote/v1/signal",
    allow_direct: true,
    direct_port: 7080,
    interactive_access: "always",
    unattended_enabled: false,
    discovery_lan: true,
    auto_disconnect_minutes: 0,
    quality: "balanced",
    view_mode: "shrink",
    fullscreen_on_start: false,
    show_remote_cursor: "auto",
    perm_audio: true,
    perm_input: true,
    perm_clipboard: true,
    perm_files: false,
    perm_restart: false,
    perm_lock_input: false,
    perm_privacy: false,
    perm_record: false,
    autostart_initialized: true,
    ...(config.settings ?? {}),
  };
  let recents = clone(config.recents ?? []);
  let hasPassword = config.hasPassword === true;
  const failing = { ...(config.fail ?? {}) }; // command → error text
  const nowSecs = () => Math.floor(Date.now() / 1000);

  const commands = {
    get_settings: () => settings,
    get_identity: () => ({
      device_id: "482913057",
      device_id_formatted: "482 913 057",
      public_key: "q8Jx0m3u2f6S1hZ0rWcY7kLpT9vN4eA5bD2gH1iJ3kM=",
    }),
    list_recent: () => recents,
    get_server_status: () => config.status ?? { state: "online", relay: "127.0.0.1:21117", message: null },
    has_unattended_password: () => hasPassword,
    list_sessions: () => config.sessions ?? [],
    app_version: () => "0.2.2",
    lookup: ({ deviceId }) =>
      config.devices?.[deviceId] ?? { device_id: deviceId, online: false, alias: null, public_key: null },
    add_recent: ({ deviceId, alias }) => {
      const known = recents.find((entry) => entry.device_id === deviceId);
      if (known) {
        known.last_seen = nowSecs() + 1;
        if (alias !== null && alias !== undefined) known.alias = alias;
      } else {
        recents.push({ device_id: deviceId, alias: alias ?? null, last_seen: nowSecs() + 1, favorite: false, mac: null, saved_password: false });
      }
      recents = [...recents].sort((a, b) => b.last_seen - a.last_seen);
      return recents;
    },
    connect_to: () => "0123456789abcdef0123456789abcdef",
    toggle_favorite: ({ deviceId }) => {
      for (const entry of recents) if (entry.device_id === deviceId) entry.favorite = !entry.favorite;
      return recents;
    },
    save_settings: ({ patch }) => {
      const next = { ...settings };
      for (const [key, value] of Object.entries(patch)) {
        if (!(key in settings)) continue;
        if (typeof value !== typeof settings[key]) throw `invalid type: ${typeof value}, expected ${typeof settings[key]}`;
        if (typeof value === "number" && (value < 0 || !Number.isInteger(value))) throw `invalid value: ${value}, expected u16`;
        next[key] = value;
      }
      Object.assign(settings, next);
      return settings;
    },
    set_unattended_password: ({ password }) => {
      if ([...password].length < 8) throw "a senha precisa ter pelo menos 8 caracteres";
      hasPassword = true;
      settings.unattended_enabled = true;
      return null;
    },
    clear_unattended_password: () => {
      hasPassword = false;
      settings.unattended_enabled = false;
      return null;
    },
    respond_session: () => null,
    end_session: () => null,
    install_update: () => new Promise(() => {}), // the download runs until the test says otherwise
    quit_app: () => null,
  };

  async function invoke(command, args) {
    calls.push({ command, args: clone(args ?? {}) });
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (Object.hasOwn(failing, command)) throw failing[command];
    const body = commands[command];
    if (!body) throw `comando desconhecido: ${command}`;
    return clone(await body(args ?? {}));
  }

  async function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return async () => listeners.get(event)?.delete(handler);
  }

  Object.defineProperty(window, "__zr", {
    value: Object.freeze({ label: config.label ?? "main", invoke, listen, window: Object.freeze({}) }),
  });
  window.__fakeProgram = {
    calls,
    settings,
    fail: failing, // a test may change which commands fail
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler({ event, payload: clone(payload) });
    },
    listening: () => [...listeners.keys()],
  };
  // A policy violation is a fault of the page: make it visible to the test.
  document.addEventListener("securitypolicyviolation", (event) =>
    console.error(`content-security-policy: ${event.violatedDirective} ${event.blockedURI}`),
  );
}
