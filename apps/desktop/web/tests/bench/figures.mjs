// The arithmetic both modes of the whole-session benchmark share: percentiles, rounding, the
// options, and the median (with the minimum beside it) over repeated runs of each phase.

export const percentile = (sorted, p) =>
  sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * p + 0.5))] : null;
export const round = (value, digits = 2) => (value === null || !Number.isFinite(value) ? null : Number(value.toFixed(digits)));
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

// A numeric "--name value" option of the command line; `fallback` when it is absent.
export function numberOption(args, name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
}

// {phase: [run, …]} → {phase: {figure: median, figure_min: minimum (with more than one run)}}.
// A figure that is no number (a list of where the time went) is that of the middle run.
export function summarise(runs) {
  const result = {};
  for (const [name, list] of Object.entries(runs)) {
    result[name] = {};
    for (const key of Object.keys(list[0])) {
      const values = list.map((r) => r[key]).filter((v) => v !== null);
      if (values.length && typeof values[0] !== "number") {
        result[name][key] = values[Math.floor((values.length - 1) / 2)];
        continue;
      }
      result[name][key] = values.length ? median(values) : null;
      if (list.length > 1 && values.length) result[name][`${key}_min`] = Math.min(...values);
    }
  }
  return result;
}
