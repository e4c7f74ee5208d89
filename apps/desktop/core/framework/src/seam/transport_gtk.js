// The seam's transport inside a WebKitGTK web view. A request goes to the program through the
// script message handler "zr", whose promise settles with the program's reply text (or rejects
// with a text when the program refused the message or could not answer). Messages the program
// sends unasked arrive through window.__zrDeliver, which the program calls with the text.
(function makeGtkTransport() {
  "use strict";
  // Taken now, before any page script runs, so nothing the page does later can redirect it.
  const channel = window.webkit.messageHandlers.zr;
  let receiver = null;

  Object.defineProperty(window, "__zrDeliver", {
    value: (text) => {
      if (receiver) receiver(String(text));
    },
    writable: false,
    configurable: false,
    enumerable: false,
  });

  return Object.freeze({
    request(text) {
      return channel.postMessage(String(text)).then(
        (reply) => String(reply),
        (failure) => {
          throw failure && failure.message ? String(failure.message) : String(failure);
        },
      );
    },
    onMessage(handler) {
      receiver = handler;
    },
  });
})()
