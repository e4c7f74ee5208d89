// Values fixed by the build that the page shows.

// The built-in default of the signal-server setting; its host names the service.
export const DEFAULT_SERVER_URL = "wss://signal.zavel.remote/v1/signal";
export const SUPPORT_CONTACT = "suporte@zavel.remote";
