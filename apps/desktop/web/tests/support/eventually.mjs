// Waiting assertions. What a page or a program reaches in its own time (an observer or an
// animation frame, a timer, an event from the core, a message over a socket, a file or a log
// line it writes) is asserted by running the check again until it holds, never by one read right
// after the action: on a quiet, fast machine that read comes before the change.
import { setTimeout as sleep } from "node:timers/promises";

// Runs `check` (it asserts; it may be async) until it no longer throws and resolves with what
// it returned. After `timeoutMs` it fails with the last check's error, which names the last
// value seen.
export async function eventually(check, { timeoutMs = 10000, intervalMs = 25 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() >= deadline) {
        throw new Error(`a condição não se cumpriu em ${timeoutMs} ms; a última verificação: ${error?.message ?? error}`, {
          cause: error,
        });
      }
    }
    await sleep(intervalMs);
  }
}
