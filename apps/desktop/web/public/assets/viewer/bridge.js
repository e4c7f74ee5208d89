// The one WebSocket to the local bridge: the auth line first, JSON texts after it; binary
// frame messages come in as whole byte buffers. There is no reconnection: when the bridge
// closes, the session is over for this window.

export function openBridge(port, { onOpen, onMessage, onClose }) {
  const socket = new WebSocket(`ws://127.0.0.1:${port}`);
  socket.binaryType = "arraybuffer";
  socket.addEventListener("open", () => onOpen());
  socket.addEventListener("message", (event) => {
    try {
      onMessage(event.data);
    } catch (error) {
      // A message the page cannot handle is dropped; the connection and the page go on.
      console.error(error);
    }
  });
  socket.addEventListener("close", () => onClose());
  return {
    sendLine: (text) => socket.readyState === WebSocket.OPEN && socket.send(text),
    // Messages while the connection is not open are dropped: nothing is queued.
    send(message) {
      if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
    },
  };
}
