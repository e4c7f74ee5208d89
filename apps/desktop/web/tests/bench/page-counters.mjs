// The counters the webkit mode keeps inside the viewer page: regions whose decode the page
// started and regions it drew on its canvas, with the main-thread time of the drawing. Installed
// through the inspector once the page runs (the page looks both functions up at each call, so
// wrapping them then catches every later region); each costs the page one addition. Unlike the
// chromium mode's probe it reads nothing back from the canvas, which in a composited web view
// would stall the page on the GL work.

export const INSTALL_COUNTERS = `(() => {
  if (window.__benchCounters) return true;
  const counters = { decoded: 0, drawn: 0, drawMs: 0 };
  const decode = window.createImageBitmap;
  window.createImageBitmap = function (...args) {
    counters.decoded += 1;
    return decode.apply(this, args);
  };
  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    const start = performance.now();
    try {
      return drawImage.apply(this, args);
    } finally {
      counters.drawMs += performance.now() - start;
      counters.drawn += 1;
    }
  };
  window.__benchCounters = counters;
  return true;
})()`;

export const READ_COUNTERS = "({ ...window.__benchCounters })";

// The viewer page once its picture shows: the status layer hidden over a canvas.
export const VIEWER_SHOWS_PICTURE = "document.querySelector('#app.viewer .voverlay')?.hidden === true";

// Where the picture lies on the screen (the window's place, the picture's box in it) and the
// canvas's own size, to know where a point of the host's screen shows.
export const PICTURE_BOX = `(() => {
  const canvas = document.querySelector('#app.viewer canvas');
  const box = canvas.getBoundingClientRect();
  return {
    left: window.screenX + box.left,
    top: window.screenY + box.top,
    width: box.width,
    pixelWidth: canvas.width,
    devicePixelRatio,
  };
})()`;
