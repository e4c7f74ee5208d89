// What the benchmark watches inside the viewer page, installed before the page's script runs
// (serialised into the page, so it uses nothing of this module's scope). It times the page's
// own main-thread work per message and per drawn region, reads the time-stamp block back from
// the canvas as soon as a region over it is drawn, and at each displayed frame compares the
// marks inside the changing picture with the time stamp to find torn pictures. The marks are
// those of the whole-host benchmark's workload (bench/host/scene.hpp): a row of 16-pixel cells,
// white, black, the 16 bits of the picture's number from the highest, and an even-parity cell.

export function installPageProbe(layout) {
  const CELL = 16;
  const CELLS = 19;
  const probe = {
    messageMs: 0,
    frames: 0, // binary frame messages
    drawMs: 0,
    draws: 0,
    drawn: [], // [picture number, wall-clock ms, its region's arrival] the first time each time stamp was drawn
    arrivals: [], // wall-clock ms at which each region over the time stamp reached the page, not yet drawn
    torn: [], // [time stamp, marks inside…] that disagree at a displayed frame
    decodeCallMs: 0, // the part of starting a decode that runs on the main thread
    selfMs: 0, // the probe's own reads, to take out of the main thread's time
    lastStamp: -1,
    inside: [], // where the changing picture carries its own codes in this phase
    reset() {
      this.messageMs = this.drawMs = this.selfMs = this.decodeCallMs = 0;
      this.frames = this.draws = 0;
      this.drawn = [];
      this.torn = [];
      // arrivals stay: regions on their way when a phase starts are drawn in it
    },
  };
  window.__probe = probe;
  const now = () => performance.timeOrigin + performance.now();

  // The mark at (x, y) of the canvas, or -1 when none is there (or half of two pictures).
  function readCode(context, x, y) {
    let data;
    try {
      data = context.getImageData(x, y, CELL * CELLS, CELL).data;
    } catch (_) {
      return -1;
    }
    // The middle 8 × 8 of each cell: white, black, or neither.
    const cell = (i) => {
      let sum = 0;
      for (let row = 4; row < 12; row += 1) {
        for (let col = 4; col < 12; col += 1) {
          const at = (row * CELL * CELLS + i * CELL + col) * 4;
          sum += data[at] + data[at + 1] + data[at + 2];
        }
      }
      const mean = sum / (8 * 8 * 3);
      return mean > 170 ? 1 : mean < 85 ? 0 : -1;
    };
    if (cell(0) !== 1 || cell(1) !== 0) return -1;
    let value = 0;
    let ones = 0;
    for (let bit = 0; bit < 16; bit += 1) {
      const c = cell(2 + bit);
      if (c < 0) return -1;
      value = value * 2 + c;
      ones += c;
    }
    return cell(18) === ones % 2 ? value : -1;
  }

  const overStamp = (x, y, w, h) => {
    const [cx, cy] = layout.stamp;
    return x < cx + CELL * CELLS && y < cy + CELL && x + w > cx && y + h > cy;
  };

  const createImageBitmap = window.createImageBitmap;
  window.createImageBitmap = function (...args) {
    const start = performance.now();
    try {
      return createImageBitmap.apply(this, args);
    } finally {
      probe.decodeCallMs += performance.now() - start;
    }
  };

  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  let pageContext = null;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    const start = performance.now();
    const result = drawImage.apply(this, args);
    probe.drawMs += performance.now() - start;
    probe.draws += 1;
    pageContext = this;
    // A region over (part of) the time stamp: read it back now (after the timing above).
    const [, dx, dy, dw, dh] = args;
    if (args.length >= 5 && overStamp(dx, dy, dw, dh)) {
      const readStart = performance.now();
      const value = readCode(this, ...layout.stamp);
      // Regions are drawn in arrival order, so this one arrived first of those still waiting.
      const arrived = probe.arrivals.shift() ?? null;
      probe.selfMs += performance.now() - readStart;
      if (value >= 0 && value !== probe.lastStamp) {
        probe.lastStamp = value;
        probe.drawn.push([value, now(), arrived]);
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
        // A frame message (kind 2) over the time stamp: its arrival, before the page handles it.
        if (event.data instanceof ArrayBuffer && event.data.byteLength >= 22) {
          const readStart = performance.now();
          const header = new DataView(event.data);
          const [x, y, w, h] = [6, 10, 14, 18].map((at) => header.getUint32(at, true));
          if (header.getUint8(0) === 2 && overStamp(x, y, w, h)) probe.arrivals.push(now());
          probe.selfMs += performance.now() - readStart;
        }
        const start = performance.now();
        try {
          return listener.call(this, event);
        } finally {
          probe.messageMs += performance.now() - start;
          if (event.data instanceof ArrayBuffer) probe.frames += 1;
        }
      },
      options,
    );
  };

  function watchFrames() {
    const start = performance.now();
    if (pageContext && probe.lastStamp >= 0 && probe.inside.length > 0) {
      const inside = probe.inside.map(([x, y]) => readCode(pageContext, x, y));
      if (inside.every((v) => v >= 0) && inside.some((v) => v !== probe.lastStamp)) probe.torn.push([probe.lastStamp, ...inside]);
    }
    probe.selfMs += performance.now() - start;
    requestAnimationFrame(watchFrames);
  }
  requestAnimationFrame(watchFrames);
}
