// The viewer window's page (windows labelled "session-<id>"). It draws the remote screen and
// sends input over the local bridge; it is built in its own module set and plugs in here.
//
// Until then this start only marks the window as a viewer, so the shared start has a complete
// path for these windows.
export async function startViewerPage(sessionId) {
  const app = document.getElementById("app");
  app.replaceChildren();
  app.className = "viewer";
  app.dataset.session = String(sessionId);
}
