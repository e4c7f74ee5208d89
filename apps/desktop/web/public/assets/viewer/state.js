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
  };
}
