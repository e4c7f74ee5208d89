// The host's test picture and the comparisons of what a viewer shows with it.

// Paints flat rectangles on the host's screen (width × height); `seed` changes their colours a
// little, so each call is a new picture.
export async function paintPattern(screen, width, height, seed) {
  const sx = width / 1280;
  const sy = height / 720;
  const box = (x, y, w, h, rgb) => screen.fill(Math.round(x * sx), Math.round(y * sy), Math.round(w * sx), Math.round(h * sy), rgb);
  await screen.fill(0, 0, width, height, [0x20, 0x24 + seed, 0x30]);
  await box(60, 80, 400, 220, [0xe0, 0x30, 0x20 + seed]);
  await box(700, 120, 360, 300, [0x20, 0xc0 - seed, 0x40]);
  await box(200, 420, 640, 200, [0x20, 0x50, 0xf0]);
  await box(1100, 500, 120, 160, [0xf0, 0xf0, 0x20 + seed]);
}

// Sample points over a w × h picture.
export function grid(w, h) {
  const points = [];
  for (let y = 3; y < h; y += 17) for (let x = 5; x < w; x += 23) points.push([x, y]);
  return points;
}

const channelDiff = (a, ai, b, bi) => Math.abs(a[ai] - b[bi]) + Math.abs(a[ai + 1] - b[bi + 1]) + Math.abs(a[ai + 2] - b[bi + 2]);

// Mean difference per channel between `picture` (a grab: {width, height, bgrx}) and the same
// picture inside `screen` (another grab) with its top-left corner at ox, oy.
export function differenceAt(picture, screen, ox, oy, points = grid(picture.width, picture.height)) {
  let sum = 0;
  for (const [x, y] of points) {
    sum += channelDiff(picture.bgrx, (y * picture.width + x) * 4, screen.bgrx, ((oy + y) * screen.width + ox + x) * 4);
  }
  return sum / (points.length * 3);
}

// Where `picture` shows whole and unscaled inside `screen`: {x, y, difference} of the best
// place, or null. A few points sift the places and the grid judges the survivors; flat areas
// compare alike one pixel off, so every pixel decides between the places around the best.
export function findPicture(picture, screen, tolerance = 6) {
  const all = grid(picture.width, picture.height);
  const sieve = all.filter((_, i) => i % Math.ceil(all.length / 12) === 0);
  let best = null;
  for (let oy = 0; oy + picture.height <= screen.height; oy += 1) {
    for (let ox = 0; ox + picture.width <= screen.width; ox += 1) {
      if (differenceAt(picture, screen, ox, oy, sieve) > tolerance * 3) continue;
      const difference = differenceAt(picture, screen, ox, oy, all);
      if (!best || difference < best.difference) best = { x: ox, y: oy, difference };
    }
  }
  if (!best || best.difference > tolerance) return null;
  const every = [];
  for (let y = 0; y < picture.height; y += 1) for (let x = 0; x < picture.width; x += 1) every.push([x, y]);
  let exact = null;
  for (let dy = -2; dy <= 2; dy += 1) {
    for (let dx = -2; dx <= 2; dx += 1) {
      const [ox, oy] = [best.x + dx, best.y + dy];
      if (ox < 0 || oy < 0 || ox + picture.width > screen.width || oy + picture.height > screen.height) continue;
      const difference = differenceAt(picture, screen, ox, oy, every);
      if (!exact || difference < exact.difference) exact = { x: ox, y: oy, difference };
    }
  }
  return exact;
}
