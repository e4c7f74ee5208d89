// The page's entry module, loaded by every window.
import { startPage } from "./start.js";

startPage();
