// Where the whole-host benchmark's workload puts its marks on the 1920×1080 host screen
// (bench/host/scene.hpp): the time-stamp block, the two halves of the typing line and the nine
// strips of the video picture; and the size of a mark's cells.

export const HOST_SCREEN = { width: 1920, height: 1080 };
export const MARK_CELL = 16;

export const LAYOUT = {
  stamp: [1600, 1056],
  typing: [
    [256, 452 + 4],
    [960, 452 + 4],
  ],
  video: Array.from({ length: 9 }, (_, strip) => [320, 180 + strip * 80 + 12]),
};
