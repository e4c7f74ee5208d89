// Ends a helper process of a test (an X server, the test server, a line tool) within a bound:
// `ask()` asks it to end (a signal, a quit line), and one that has not ended after `graceMs` is
// killed, so a stuck helper never holds a test file until the suite's time-out.
import { setTimeout as sleep } from "node:timers/promises";

// `exited` resolves once `child` has ended; resolves with what it resolved with.
export async function endChild(child, exited, ask, { graceMs = 5000 } = {}) {
  if (child.exitCode === null && child.signalCode === null) ask();
  const late = Symbol("late");
  if ((await Promise.race([exited, sleep(graceMs, late, { ref: false })])) === late) child.kill("SIGKILL");
  return exited;
}
