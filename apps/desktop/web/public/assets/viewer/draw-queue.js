// The regions of the picture, drawn strictly in arrival order. Decoding runs ahead of drawing
// (several images at once, off the main thread where the web view allows), so a slow decode
// holds back the regions after it but never lets one of them land first.
//
// The queue of undrawn regions is bounded. When the page falls behind, a waiting region that a
// newer one covers whole is skipped (the newer one paints every pixel of it, so the picture
// ends up the same); if the backlog still grows past the hard limit, what waits is given up and
// `onOverflow` asks the host for a whole picture instead, so the queue never grows without bound
// and nothing is lost without a word.

import { covers } from "./geometry.js";

const DEFAULTS = {
  decodeAhead: 16, // images decoding at once, and the most drawn together
  softCount: 64, // beyond this backlog, covered regions are skipped
  softBytes: 16 << 20,
  hardCount: 1024, // beyond this, the waiting backlog is given up
  hardBytes: 96 << 20,
};

// A decode that never rejects: the bitmap, or null when the image does not decode.
function settle(promise) {
  return Promise.resolve(promise).then(
    (bitmap) => bitmap ?? null,
    () => null,
  );
}

export class DrawQueue {
  #entries = []; // {region, decoded: Promise of bitmap|null, or null while not started}
  #bytes = 0;
  #epoch = 0;
  #loopEpoch = null; // the epoch whose drawing loop runs, if any

  // draw(region, bitmap) paints one decoded region; decode(blob) → Promise of an ImageBitmap;
  // onOverflow(droppedCount) runs when the backlog was given up.
  constructor({ draw, decode, onOverflow = () => {}, ...limits }) {
    this.draw = draw;
    this.decode = decode;
    this.onOverflow = onOverflow;
    this.limits = { ...DEFAULTS, ...limits };
    this.skipped = 0; // regions skipped because a newer one covered them
    this.dropped = 0; // regions given up at the hard limit
  }

  get length() {
    return this.#entries.length;
  }

  // region: {x, y, w, h, blob}; drawn after every region pushed before it.
  push(region) {
    const size = region.blob?.size ?? 0;
    if (this.#entries.length > this.limits.softCount || this.#bytes > this.limits.softBytes) this.#skipCovered(region);
    this.#entries.push({ region, decoded: null });
    this.#bytes += size;
    if (this.#entries.length > this.limits.hardCount || this.#bytes > this.limits.hardBytes) this.#giveUpBacklog();
    this.#startDecodes();
    if (this.#loopEpoch !== this.#epoch) this.#run();
  }

  // Forgets every undrawn region: the picture they belong to is gone (another monitor).
  reset() {
    for (const entry of this.#entries) entry.decoded?.then((bitmap) => bitmap?.close());
    this.#entries = [];
    this.#bytes = 0;
    this.#epoch += 1;
  }

  // Waiting (not yet decoding) regions that `newer` covers whole.
  #skipCovered(newer) {
    const kept = [];
    for (const entry of this.#entries) {
      if (entry.decoded === null && covers(newer, entry.region)) {
        this.#bytes -= entry.region.blob?.size ?? 0;
        this.skipped += 1;
      } else {
        kept.push(entry);
      }
    }
    this.#entries = kept;
  }

  #giveUpBacklog() {
    const decoding = this.#entries.filter((entry) => entry.decoded !== null);
    const given = this.#entries.length - decoding.length;
    this.#entries = decoding;
    this.#bytes = decoding.reduce((sum, entry) => sum + (entry.region.blob?.size ?? 0), 0);
    this.dropped += given;
    this.onOverflow(given);
  }

  #startDecodes() {
    const ahead = Math.min(this.#entries.length, this.limits.decodeAhead);
    for (let i = 0; i < ahead; i += 1) {
      const entry = this.#entries[i];
      if (entry.decoded === null) entry.decoded = settle(this.decode(entry.region.blob));
    }
  }

  // Draws in groups: once the oldest region has decoded, it waits for the others already
  // decoding (a host's picture arrives as a burst of regions, decoding side by side) and draws
  // them together in one task, so no displayed frame shows half of a picture.
  async #run() {
    const epoch = this.#epoch;
    this.#loopEpoch = epoch;
    try {
      while (epoch === this.#epoch && this.#entries.length > 0) {
        await this.#entries[0].decoded;
        if (epoch !== this.#epoch) break; // reset() releases what was decoding
        const group = this.#entries.slice(0, this.limits.decodeAhead).filter((entry) => entry.decoded !== null);
        const bitmaps = await Promise.all(group.map((entry) => entry.decoded));
        if (epoch !== this.#epoch) break;
        this.#entries.splice(0, group.length);
        for (const entry of group) this.#bytes -= entry.region.blob?.size ?? 0;
        this.#startDecodes();
        group.forEach((entry, i) => this.#drawOne(entry.region, bitmaps[i]));
      }
    } finally {
      if (this.#loopEpoch === epoch) this.#loopEpoch = null;
    }
  }

  // An image that does not decode (null) is skipped; the next one follows.
  #drawOne(region, bitmap) {
    if (!bitmap) return;
    try {
      this.draw(region, bitmap);
    } catch (error) {
      console.error(error);
    } finally {
      bitmap.close();
    }
  }
}
