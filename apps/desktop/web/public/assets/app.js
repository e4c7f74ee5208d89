// The page's entry module. Every window loads it; the window's label decides which page runs.
const app = document.getElementById("app");
const label = window.__zr ? window.__zr.label : "";
app.textContent = label ? `Zavel Remote (${label})` : "Zavel Remote";
