// The host's mouse pointer drawn over the picture. With control granted the local arrow is the
// pointer while the user moves it, and the host's image comes back a while after the last
// local move; without control the image follows the host's pointer.

const LOCAL_MOVE_HIDES_MS = 1200;

// Called on a timer too: it writes only what changed, since even an equal value written to the
// element restyles it and repaints the picture under it.
export function placeRemoteCursor(viewer) {
  const { state, ui } = viewer;
  const cursor = state.remoteCursor;
  const movedLocally =
    state.grantedPermissions?.control_input === true && Date.now() - state.lastLocalMove < LOCAL_MOVE_HIDES_MS;
  const hidden = !cursor.visible || movedLocally;
  if (ui.cursor.hidden !== hidden) ui.cursor.hidden = hidden;
  const transform = `translate(${cursor.x * state.scaleX}px, ${cursor.y * state.scaleY}px)`;
  if (state.cursorTransform !== transform) {
    ui.cursor.style.transform = transform;
    state.cursorTransform = transform;
  }
}

export function onCursor(viewer, x, y, visible) {
  viewer.state.remoteCursor = { x, y, visible };
  placeRemoteCursor(viewer);
}
