// Records of the program's shapes for the tests.

const now = Math.floor(Date.now() / 1000);

export function recent(device_id, alias = null, extra = {}) {
  return { device_id, alias, last_seen: now, favorite: false, mac: null, saved_password: false, ...extra };
}

// n recent devices, newest first.
export function recents(n) {
  return Array.from({ length: n }, (_, i) =>
    recent(String(100000000 + i * 12345), i % 2 ? `Dispositivo ${i}` : null, { last_seen: now - i }),
  );
}

export const showcaseRecents = [
  ["731045982", "Servidor do escritório", true],
  ["104220931", "Notebook da Ana", false],
  ["559012344", null, false],
  ["880123765", "Recepção PC 2", true],
  ["301778420", "Financeiro", false],
  ["912004563", "Maria Souza", false],
  ["640991278", "Caixa 01", false],
  ["277310944", "Depósito", false],
  ["118234509", "Sala de reunião", false],
].map(([id, alias, favorite], i) => recent(id, alias, { favorite, last_seen: now - i * 3600 }));

// A peer's alias of 121 characters, as long as real ones get.
export const LONG_ALIAS =
  "Computador da recepção do segundo andar — Clínica Odontológica Sorriso Feliz, unidade Centro, sala 204, ramal 3321 (Caio)";

export const defaultPermissions = {
  view: true,
  control_input: true,
  clipboard_text: true,
  clipboard_files: false,
  audio: true,
  file_manager: false,
  restart: false,
  lock_local_input: false,
  privacy_mode: false,
  system_info: true,
  record: false,
};

export function sessionRequest(session_id, extra = {}) {
  return {
    session_id,
    from: "731045982",
    from_formatted: "731 045 982",
    alias: "Servidor do escritório",
    permissions: defaultPermissions,
    password_available: false,
    ...extra,
  };
}

export function sessionRecord(session_id, state, extra = {}) {
  return { session_id, role: "viewer", peer: "123456789", peer_alias: null, state, message: null, ...extra };
}
