// The viewer page's state: one object per window, lost when the window closes.

export function createViewerState() {
  return {
    monitorList: [],
    activeMonitor: 0,
    grantedPermissions: null,
    viewMode: "shrink",
    scaleX: 1,
    scaleY: 1,
    isReady: false,
    isEnded: false,
    firstFrameSeen: false,
    bytesInPeriod: 0,
    regionsInPeriod: 0,
    periodStart: Date.now(),
    lastLocalMove: 0,
    remoteCursor: { x: 0, y: 0, visible: false },
    cursorTransform: "", // what the host's pointer was last moved by
    pendingMove: null,
    // What the host holds down because this page sent the press: key codes and button
    // numbers, and the last position sent, where a button is let go.
    heldKeys: new Set(),
    heldButtons: new Set(),
    lastPoint: { x: 0, y: 0 },
  };
}
