// The page's look: the root element's data-theme, "dark" until the settings have been read.

const darkQuery = window.matchMedia("(prefers-color-scheme: dark)");

// "system" follows the operating system's preference at this moment; any other value is set
// as it is (unknown values show the light colours, which the style sheet declares for the root).
export function applyTheme(theme) {
  const value = theme === "system" ? (darkQuery.matches ? "dark" : "light") : String(theme);
  document.documentElement.setAttribute("data-theme", value);
}

// Calls `currentTheme()` at each change of the system preference and applies it.
export function followSystemTheme(currentTheme) {
  darkQuery.addEventListener("change", () => applyTheme(currentTheme()));
}
