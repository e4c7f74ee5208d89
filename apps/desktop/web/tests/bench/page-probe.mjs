// What the benchmark watches inside the viewer page, installed before the page's script runs
// (serialised into the page, so it uses nothing of this module's scope). It times the page's
// own main-thread work per message and per drawn region, reads the corner time-stamp code back
// from the canvas as soon as a region over it is drawn, and at each displayed frame compares
// the codes inside the changing picture with the corner code to find torn pictures.

export function installPageProbe(layout) {
  const CELL = 8;
  const CELLS = 24;
  const probe = {
    messageMs: 0,
    messages: 0,
    drawMs: 0,
    draws: 0,
    drawn: [], // [frame, wall-clock ms] the first time each corner code was drawn
    torn: [], // [corner frame, inside frames…] seen at a displayed frame
    lastCorner: -1,
    inside: [], // where the changing picture carries its own codes in this phase
    reset() {
      this.messageMs = this.drawMs = 0;
      this.messages = this.draws = 0;
      this.drawn = [];
      this.torn = [];
    },
  };
  window.__probe = probe;
  const now = () => performance.timeOrigin + performance.now();

  // The code at (x, y) of the canvas (the format of tools/zr-xscript/src/stamp.hpp: three groups
  // of eight cells, each a marker, the lowest value bit and six value bits), or -1 when it is not
  // there or its groups disagree (read while only part of it was drawn).
  function readCode(context, x, y) {
    let data;
    try {
      data = context.getImageData(x, y, CELL * CELLS, CELL).data;
    } catch (_) {
      return -1;
    }
    let value = 0;
    const low = [];
    for (let i = 0; i < CELLS; i += 1) {
      let sum = 0;
      for (let dy = 2; dy < 6; dy += 1) {
        for (let dx = 2; dx < 6; dx += 1) {
          const at = (dy * CELL * CELLS + i * CELL + dx) * 4;
          sum += (data[at] * 3 + data[at + 1] * 6 + data[at + 2]) / 10;
        }
      }
      const white = sum / 16 >= 128;
      const group = Math.floor(i / 8);
      const role = i % 8;
      if (role === 0) {
        if (white !== (group !== 1)) return -1;
      } else if (role === 1) {
        low.push(white ? 1 : 0);
      } else {
        value = value * 2 + (white ? 1 : 0);
      }
    }
    return low.every((bit) => bit === value % 2) ? value : -1;
  }

  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  let pageContext = null;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    const start = performance.now();
    const result = drawImage.apply(this, args);
    probe.drawMs += performance.now() - start;
    probe.draws += 1;
    pageContext = this;
    // A region over (part of) the corner code: read it back now (after the timing above).
    const [, dx, dy, dw, dh] = args;
    const [cx, cy] = layout.corner;
    if (args.length >= 5 && dx < cx + CELL * CELLS && dy < cy + CELL && dx + dw > cx && dy + dh > cy) {
      const value = readCode(this, cx, cy);
      if (value > 0 && value !== probe.lastCorner) {
        probe.lastCorner = value;
        probe.drawn.push([value, now()]);
      }
    }
    return result;
  };

  const addEventListener = WebSocket.prototype.addEventListener;
  WebSocket.prototype.addEventListener = function (type, listener, options) {
    if (type !== "message") return addEventListener.call(this, type, listener, options);
    return addEventListener.call(
      this,
      type,
      function (event) {
        const start = performance.now();
        try {
          return listener.call(this, event);
        } finally {
          probe.messageMs += performance.now() - start;
          probe.messages += 1;
        }
      },
      options,
    );
  };

  function watchFrames() {
    if (pageContext && probe.lastCorner > 0 && probe.inside.length > 0) {
      const inside = probe.inside.map(([x, y]) => readCode(pageContext, x, y));
      if (inside.every((v) => v > 0) && inside.some((v) => v !== probe.lastCorner)) probe.torn.push([probe.lastCorner, ...inside]);
    }
    requestAnimationFrame(watchFrames);
  }
  requestAnimationFrame(watchFrames);
}
