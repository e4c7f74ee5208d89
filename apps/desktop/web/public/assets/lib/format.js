// Pure text helpers shared by both pages: device-ID grouping, initials, error and progress texts.

// Keeps the ASCII digits of a text, in order.
export function digitsOnly(text) {
  return String(text ?? "").replace(/[^0-9]/g, "");
}

// The digits of a text with one space after each full group of three that another digit
// follows, counted from the left: "1234567890" → "123 456 789 0".
export function groupDigits(text) {
  return digitsOnly(text).replace(/(\d{3})(?=\d)/g, "$1 ");
}

// Where the caret goes in a grouped text so that `digitsBefore` digits stand before it (the
// connect box keeps the caret where the user typed when it regroups its text).
export function caretAfterDigits(grouped, digitsBefore) {
  if (digitsBefore <= 0) return 0;
  let seen = 0;
  for (let i = 0; i < grouped.length; i += 1) {
    if (grouped[i] >= "0" && grouped[i] <= "9" && ++seen === digitsBefore) return i + 1;
  }
  return grouped.length;
}

// The whole number that a decimal text names when it lies within min..max, else null: "1e3" is
// 1000, while "", "-", "1.5" and "0x10" are none.
export function wholeNumberIn(text, min, max) {
  const trimmed = String(text ?? "").trim();
  if (trimmed === "" || !/^[+-]?[0-9.eE+-]+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isInteger(value) && value >= min && value <= max ? value : null;
}

// Up to two upper-case letters for an avatar: the first character of each word of the alias,
// or of the ID when the alias is absent or blank. Characters outside the Basic Multilingual
// Plane count as one (iteration goes by code point, not by UTF-16 unit).
export function initials(alias, id) {
  const trimmed = typeof alias === "string" ? alias.trim() : "";
  const source = trimmed !== "" ? trimmed : String(id ?? "").trim();
  const firsts = source
    .split(/\s+/)
    .filter((word) => word !== "")
    .map((word) => [...word][0]);
  return [...firsts.join("")].slice(0, 2).join("").toUpperCase();
}

// The text of a failed command: the program rejects with its error as a JSON string; anything
// else (a framework error object, a thrown exception) is turned into readable text.
export function errorText(error) {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error.message === "string") return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch (_) {
    return String(error);
  }
}

// The progress line of an update download: whole percent when the size is known, else the
// megabytes received with one decimal.
export function downloadProgressText(received, total) {
  if (typeof total === "number" && Number.isFinite(total) && total > 0) {
    return `Baixando… ${Math.floor((received * 100) / total + 0.5)}%`;
  }
  return `Baixando… ${(received / 1048576).toFixed(1)} MB`;
}

// The host name of a URL, or the text itself when it does not read as one.
export function hostOf(url) {
  try {
    return new URL(url).hostname || String(url);
  } catch (_) {
    return String(url);
  }
}
