// The viewer's input over a stand-in bridge: pointer moves per animation frame, buttons, wheel,
// keys by physical code, the focus rule, releases of what is held, and the host's pointer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { viewerSuite, openViewer, permissions } from "./support/viewer.mjs";
import { eventually } from "../support/eventually.mjs";

const suite = viewerSuite();

// The viewport is 1000 × 640 and the monitor 640 × 360: in "shrink" the picture sits at its own
// size at (180, 140), so page point (180 + x, 140 + y) is remote (x, y).
const at = (x, y) => [180 + x, 140 + y];

// Dispatches pointer events straight at the canvas (for buttons the mouse API cannot press).
const pointer = (w, type, init) =>
  w.page.evaluate(
    ([t, i]) => document.querySelector("canvas").dispatchEvent(new PointerEvent(t, { bubbles: true, cancelable: true, pointerId: 1, ...i })),
    [type, init],
  );

// Counts in the page the texts it sends over the bridge (the auth line first), so a test can
// wait until every one of them has arrived.
function countSentTexts() {
  const send = WebSocket.prototype.send;
  window.__textsSent = 0;
  WebSocket.prototype.send = function (data) {
    if (typeof data === "string") window.__textsSent += 1;
    return send.call(this, data);
  };
}

test("before Ready: pointer, wheel, keys and focus loss send nothing", async () => {
  const w = await openViewer(suite);
  await pointer(w, "pointermove", { clientX: 300, clientY: 300 });
  await pointer(w, "pointerdown", { clientX: 300, clientY: 300, button: 0, buttons: 1 });
  await w.page.evaluate(() => document.querySelector("canvas").dispatchEvent(new WheelEvent("wheel", { deltaY: 1, bubbles: true, cancelable: true })));
  await w.page.keyboard.down("KeyA");
  await w.page.evaluate(() => window.dispatchEvent(new Event("blur")));
  // After Ready the release of a key pressed before it is not sent either; the next key is the first.
  await w.ready();
  await w.page.keyboard.up("KeyA");
  await w.page.keyboard.press("KeyB");
  assert.deepEqual(await w.waitSent(2), [{ Key: { code: "KeyB", down: true } }, { Key: { code: "KeyB", down: false } }]);
  await w.close();
});

test("moves: one MouseMove per animation frame with the newest position; a press goes out at once", async () => {
  const w = await openViewer(suite);
  await w.ready();
  // Many moves within one frame: one message, the last position.
  await w.page.evaluate(() => {
    const canvas = document.querySelector("canvas");
    for (let i = 0; i <= 50; i += 1) canvas.dispatchEvent(new PointerEvent("pointermove", { clientX: 180 + i, clientY: 140 + i, bubbles: true }));
  });
  assert.deepEqual(await w.waitSent(1), [{ MouseMove: { x: 50, y: 50 } }]);
  // A press right after a move: the press first, the move on the next frame.
  await w.page.evaluate(() => {
    const canvas = document.querySelector("canvas");
    canvas.dispatchEvent(new PointerEvent("pointermove", { clientX: 190, clientY: 150, bubbles: true }));
    canvas.dispatchEvent(new PointerEvent("pointerdown", { clientX: 191, clientY: 151, button: 0, buttons: 1, pointerId: 1, bubbles: true, cancelable: true }));
  });
  assert.deepEqual((await w.waitSent(3)).slice(1), [{ MouseButton: { button: 0, down: true, x: 11, y: 11 } }, { MouseMove: { x: 10, y: 10 } }]);
  // Over many frames: each frame at most one move.
  const frames = await w.page.evaluate(async () => {
    const canvas = document.querySelector("canvas");
    let n = 0;
    for (let frame = 0; frame < 10; frame += 1) {
      for (let i = 0; i < 5; i += 1) canvas.dispatchEvent(new PointerEvent("pointermove", { clientX: 200 + frame, clientY: 200, bubbles: true }));
      await new Promise((resolve) => requestAnimationFrame(resolve));
      n += 1;
    }
    return n;
  });
  const moves = (await w.waitSent(13)).slice(3);
  assert.equal(frames, 10);
  assert.deepEqual(moves, Array.from({ length: 10 }, (_, f) => ({ MouseMove: { x: 20 + f, y: 60 } })));
  await w.close();
});

test("buttons 0–4 by their pointer numbers, no context menu, chorded presses, drags beyond the edge", async () => {
  const w = await openViewer(suite, { initScript: countSentTexts });
  await w.ready();
  const [x, y] = at(100, 50);
  await w.page.mouse.move(x, y);
  await w.page.mouse.down({ button: "left" });
  await w.page.mouse.up({ button: "left" });
  await w.page.mouse.down({ button: "middle" });
  await w.page.mouse.up({ button: "middle" });
  // Seen by a listener that runs after the page's own (it is added later, on the window).
  await w.page.evaluate(() => window.addEventListener("contextmenu", (e) => (window.__menuPrevented = e.defaultPrevented), { once: true }));
  await w.page.mouse.down({ button: "right" });
  await w.page.mouse.up({ button: "right" });
  await w.page.waitForFunction(() => window.__menuPrevented !== undefined, null, { timeout: 5000 });
  assert.equal(await w.page.evaluate(() => window.__menuPrevented), true);
  for (const button of [3, 4]) {
    await pointer(w, "pointerdown", { clientX: x, clientY: y, button, buttons: 1 << button });
    await pointer(w, "pointerup", { clientX: x, clientY: y, button, buttons: 0 });
  }
  const buttons = (await w.waitSent(11)).filter((m) => m.MouseButton);
  assert.deepEqual(
    buttons.map((m) => [m.MouseButton.button, m.MouseButton.down, m.MouseButton.x, m.MouseButton.y]),
    [0, 1, 2, 3, 4].flatMap((b) => [[b, true, 100, 50], [b, false, 100, 50]]),
  );
  // Right pressed while left is held comes as a move with a button change.
  const before = w.sent().length;
  await w.page.mouse.down({ button: "left" });
  await w.page.mouse.down({ button: "right" });
  await w.page.mouse.up({ button: "right" });
  await w.page.mouse.up({ button: "left" });
  // The chord's own moves go out on the frames between, as many as there were frames.
  await eventually(() => {
    const chord = w.sent().slice(before).filter((m) => m.MouseButton).map((m) => [m.MouseButton.button, m.MouseButton.down]);
    assert.deepEqual(chord, [[0, true], [2, true], [2, false], [0, false]]);
  });
  // A drag from the picture beyond its edge: moves and the release outside, not clamped. It
  // starts once the chord's last move has gone out and every text the page sent has arrived.
  await w.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const start = (await w.waitSent(await w.page.evaluate(() => window.__textsSent - 1))).length;
  await w.page.mouse.down({ button: "left" });
  await w.page.mouse.move(...at(-30, -20));
  await w.waitSent(start + 2);
  await w.page.mouse.move(...at(700, 400));
  await w.waitSent(start + 3);
  await w.page.mouse.up({ button: "left" });
  const drag = (await w.waitSent(start + 4)).slice(start);
  assert.deepEqual(drag, [
    { MouseButton: { button: 0, down: true, x: 100, y: 50 } },
    { MouseMove: { x: -30, y: -20 } },
    { MouseMove: { x: 700, y: 400 } },
    { MouseButton: { button: 0, down: false, x: 700, y: 400 } },
  ]);
  await w.close();
});

test("a press the web view cannot name (no button held) sends nothing, nor its release", async () => {
  const w = await openViewer(suite);
  await w.ready();
  const [x, y] = at(100, 50);
  // As WebKitGTK reports the back button: the main button's number with no button held.
  await pointer(w, "pointerdown", { clientX: x, clientY: y, button: 0, buttons: 0 });
  await pointer(w, "pointerup", { clientX: x, clientY: y, button: 0, buttons: 0 });
  // A release whose press the host never got goes nowhere either; a real click still does.
  await pointer(w, "pointerup", { clientX: x, clientY: y, button: 2, buttons: 0 });
  await pointer(w, "pointerdown", { clientX: x, clientY: y, button: 0, buttons: 1 });
  await pointer(w, "pointerup", { clientX: x, clientY: y, button: 0, buttons: 0 });
  const sent = (await w.waitSent(2)).filter((m) => m.MouseButton);
  assert.deepEqual(sent, [
    { MouseButton: { button: 0, down: true, x: 100, y: 50 } },
    { MouseButton: { button: 0, down: false, x: 100, y: 50 } },
  ]);
  await w.close();
});

// Every path that takes the input away from the picture lets go, once, of what the host holds
// for the page: a button held on the picture and two keys (a right-hand modifier and a letter).
// The pointer's own paths let go of the buttons only: a Shift held over a click stays held.
test("what the host holds is let go once, by whatever takes the input from the picture", async () => {
  const canvasEvent = (type) => (w) => w.page.$eval("canvas", (c, t) => c.dispatchEvent(new PointerEvent(t, { pointerId: 1, bubbles: true })), type);
  // Clicked by script: the focus stays where it is, so only the action's own release counts.
  const clickInBar = (selector) => (w) => w.page.$eval(selector, (b) => b.click());
  const BUTTON_UP = { MouseButton: { button: 0, down: false, x: 100, y: 50 } };
  const KEYS_UP = [{ Key: { code: "ShiftRight", down: false } }, { Key: { code: "KeyA", down: false } }];
  for (const [path, act, letGo, then = []] of [
    ["focus into the toolbar", (w) => w.page.focus('[data-act="quality"]'), "all"],
    [
      "the window losing the focus, twice",
      (w) => w.page.evaluate(() => [1, 2].forEach(() => window.dispatchEvent(new Event("blur")))),
      "all",
    ],
    [
      "the page hidden",
      (w) =>
        w.page.evaluate(() => {
          Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
          document.dispatchEvent(new Event("visibilitychange"));
        }),
      "all",
    ],
    ["the pointer cancelled", canvasEvent("pointercancel"), "buttons"],
    ["the pointer capture lost", canvasEvent("lostpointercapture"), "buttons"],
    ["a monitor switch", clickInBar('.mon[data-id="1"]'), "all", [{ SwitchMonitor: { id: 1 } }]],
    ["the end button", clickInBar('[data-act="end"]'), "all", ["End"]],
    [
      "the host's End",
      (w) => {
        w.connection.sendText({ End: { reason: "fim" } });
        return w.waitForStatus("Sessão encerrada");
      },
      "all",
    ],
  ]) {
    const w = await openViewer(suite);
    await w.ready();
    await w.page.mouse.move(...at(100, 50));
    await w.page.mouse.down();
    await w.page.keyboard.down("ShiftRight");
    await w.page.keyboard.down("KeyA");
    // The three presses have arrived; a pointer move may have gone out among them (the page
    // sends the newest position once a frame), so what follows is counted from the last press.
    const lastPress = (m) => m.Key?.code === "KeyA" && m.Key.down;
    const presses = await w.connection.waitFor((c) => c.messages.some(lastPress), 5000, `${path}: the presses`);
    const held = presses.messages.findIndex(lastPress) + 1;
    await act(w);
    // The user lets go for real afterwards; a marker (the key-frame button, clicked by script)
    // shows that everything the page sent up to then has arrived.
    await w.page.mouse.up();
    await w.page.keyboard.up("KeyA");
    await w.page.keyboard.up("ShiftRight");
    await w.page.$eval('[data-act="keyframe"]', (b) => b.click());
    const all = await w.connection.waitFor((c) => c.texts.at(-1) === '"Keyframe"', 5000, `${path}: the marker`);
    const after = all.messages.slice(held, -1).filter((m) => !m.MouseMove);
    const expected = letGo === "all" ? [BUTTON_UP, ...KEYS_UP, ...then] : [BUTTON_UP, ...then, { Key: { code: "KeyA", down: false } }, { Key: { code: "ShiftRight", down: false } }];
    assert.deepEqual(after, expected, path);
    await w.close();
  }
});

// The case that left Control held on hosts: Ctrl down over the picture, a click on a toolbar
// button (which takes the focus, so the release stays local), Ctrl up.
test("Ctrl held over the picture, a toolbar click, Ctrl up: the host gets the release", async () => {
  const w = await openViewer(suite);
  await w.ready();
  await w.page.mouse.click(...at(10, 10));
  await w.page.keyboard.down("Control");
  await w.page.hover(".vtoolbar .handle"); // the toolbar may have closed by itself meanwhile
  await w.page.click('[data-act="keyframe"]');
  await w.page.keyboard.up("Control");
  await w.page.$eval('[data-act="keyframe"]', (b) => b.click());
  const sent = (await w.connection.waitFor((c) => c.texts.filter((t) => t === '"Keyframe"').length === 2, 5000, "two key frames")).messages;
  assert.deepEqual(sent.filter((m) => m.Key || m === "Keyframe"), [
    { Key: { code: "ControlLeft", down: true } },
    { Key: { code: "ControlLeft", down: false } },
    "Keyframe",
    "Keyframe",
  ]);
  await w.close();
});

test("wheel: one notch per event; the stage never scrolls, not even in original mode", async () => {
  const w = await openViewer(suite, { viewport: { width: 500, height: 300 } });
  await w.ready();
  await w.page.selectOption('[data-act="view"]', "original");
  for (const [dx, dy] of [[-0.5, 3], [0, 240], [0, -53], [0, 0], [12, 0]]) {
    await w.page.evaluate(([x, y]) => document.querySelector("canvas").dispatchEvent(new WheelEvent("wheel", { deltaX: x, deltaY: y, clientX: 40, clientY: 30, bubbles: true, cancelable: true })), [dx, dy]);
  }
  await w.page.mouse.move(100, 100);
  await w.page.mouse.wheel(0, 300);
  const wheels = (await w.waitSent(7)).filter((m) => m.Wheel).map((m) => m.Wheel);
  assert.deepEqual(wheels, [
    { dx: -120, dy: -120, x: 40, y: 30 },
    { dx: 0, dy: -120, x: 40, y: 30 },
    { dx: 0, dy: 120, x: 40, y: 30 },
    { dx: 0, dy: 0, x: 40, y: 30 },
    { dx: 120, dy: 0, x: 40, y: 30 },
    { dx: 0, dy: -120, x: 100, y: 100 },
  ]);
  assert.deepEqual(await w.page.$eval(".stage", (s) => [s.scrollLeft, s.scrollTop]), [0, 0]);
  await w.close();
});

test("stretch maps per axis; shrink maps the box's right edge to the monitor's width", async () => {
  const w = await openViewer(suite, { viewport: { width: 1000, height: 640 } });
  await w.ready();
  await pointer(w, "pointerdown", { clientX: 820, clientY: 500, button: 0, buttons: 1 });
  await w.page.selectOption('[data-act="view"]', "stretch");
  await w.page.focus("canvas");
  await pointer(w, "pointerdown", { clientX: 500, clientY: 320, button: 0, buttons: 1 });
  await pointer(w, "pointerdown", { clientX: 1000, clientY: 640, button: 0, buttons: 1 });
  const points = (await w.waitSent(3)).map((m) => [m.MouseButton.x, m.MouseButton.y]);
  assert.deepEqual(points, [[640, 360], [320, 180], [640, 360]]);
  await w.close();
});

test("keys: physical codes, presses and releases, repeats; local while the status layer or a toolbar control has them", async () => {
  const w = await openViewer(suite);
  w.connection.sendText('"AuthRequired"');
  await w.waitForStatus("Senha necessária");
  await w.page.waitForFunction(() => document.activeElement?.matches(".pwform .input"));
  await w.page.keyboard.type("ab");
  await w.ready();
  await w.page.keyboard.down("Shift");
  await w.page.keyboard.press("KeyQ");
  await w.page.keyboard.up("Shift");
  // A held key repeats as further presses.
  await w.page.keyboard.down("KeyZ");
  await w.page.keyboard.down("KeyZ");
  await w.page.keyboard.up("KeyZ");
  const keys = (await w.waitSent(7)).map((m) => [m.Key.code, m.Key.down]);
  assert.deepEqual(keys, [
    ["ShiftLeft", true],
    ["KeyQ", true],
    ["KeyQ", false],
    ["ShiftLeft", false],
    ["KeyZ", true],
    ["KeyZ", true],
    ["KeyZ", false],
  ]);
  // After the quality select was used, keys act on it until the picture is pressed again.
  await w.page.selectOption('[data-act="quality"]', "85");
  await w.page.focus('[data-act="quality"]');
  await w.page.keyboard.press("ArrowUp");
  await w.page.keyboard.press("KeyB");
  assert.equal(await w.page.inputValue('[data-act="quality"]'), "70"); // the select took the arrow
  const [x, y] = at(10, 10);
  await w.page.mouse.click(x, y);
  assert.equal(await w.page.evaluate(() => document.activeElement.tagName), "CANVAS");
  await w.page.keyboard.press("KeyC");
  const after = (await w.waitSent(14)).slice(7);
  // The move of the click goes out on the next frame, whenever that falls.
  assert.deepEqual(after.filter((m) => m.MouseMove), [{ MouseMove: { x: 10, y: 10 } }]);
  assert.deepEqual(after.filter((m) => !m.MouseMove), [
    { Quality: { value: 85 } },
    { Quality: { value: 70 } },
    { MouseButton: { button: 0, down: true, x: 10, y: 10 } },
    { MouseButton: { button: 0, down: false, x: 10, y: 10 } },
    { Key: { code: "KeyC", down: true } },
    { Key: { code: "KeyC", down: false } },
  ]);
  // Leaving the window lets go of what is held, the right-hand keys too, and nothing else.
  await w.page.keyboard.down("ShiftRight");
  await w.page.evaluate(() => window.dispatchEvent(new Event("blur")));
  assert.deepEqual((await w.waitSent(16)).slice(14), [{ Key: { code: "ShiftRight", down: true } }, { Key: { code: "ShiftRight", down: false } }]);
  await w.close();
});

test("the host's pointer: placed by the scale, hidden while visible is false, hidden after local moves with control", async () => {
  const w = await openViewer(suite, { clock: true });
  await w.ready();
  const cursor = () => w.page.$eval(".rcursor", (c) => ({ hidden: c.hidden, at: c.style.transform }));
  assert.equal((await cursor()).hidden, true);
  w.connection.sendText({ Cursor: { x: 100, y: 50, visible: true } });
  await w.page.waitForFunction(() => !document.querySelector(".rcursor").hidden);
  assert.deepEqual(await cursor(), { hidden: false, at: "translate(100px, 50px)" });
  await w.page.selectOption('[data-act="view"]', "stretch"); // 1000 × 640 over 640 × 360
  const [cx, cy] = (await cursor()).at.match(/[-\d.]+/g).map(Number);
  assert.ok(Math.abs(cx - 100 * (1000 / 640)) < 0.01 && Math.abs(cy - 50 * (640 / 360)) < 0.01, (await cursor()).at);
  w.connection.sendText({ Cursor: { x: 10, y: 10, visible: false } });
  await w.page.waitForFunction(() => document.querySelector(".rcursor").hidden);
  w.connection.sendText({ Cursor: { x: 64, y: 36, visible: true } });
  await w.page.waitForFunction(() => !document.querySelector(".rcursor").hidden);
  assert.equal((await cursor()).at, "translate(100px, 64px)");
  // With control: hidden at the first local move, back between 1.2 and 1.6 s after the last one.
  await w.page.mouse.move(300, 300);
  assert.equal((await cursor()).hidden, true);
  await w.page.clock.runFor(1150);
  assert.equal((await cursor()).hidden, true);
  await w.page.clock.runFor(450);
  assert.deepEqual(await cursor(), { hidden: false, at: "translate(100px, 64px)" });
  assert.equal(await w.page.$eval("canvas", (c) => c.style.cursor), "default");
  await w.close();
});

test("view only: the local pointer is hidden and the host's follows; input is still sent", async () => {
  const w = await openViewer(suite);
  await w.ready({ permissions: permissions({ control_input: false }) });
  w.connection.sendText({ Cursor: { x: 5, y: 6, visible: true } });
  await w.page.waitForFunction(() => !document.querySelector(".rcursor").hidden);
  await w.page.mouse.move(...at(20, 30));
  await w.waitSent(1);
  assert.equal(await w.page.$eval(".rcursor", (c) => c.hidden), false);
  assert.equal(await w.page.$eval("canvas", (c) => getComputedStyle(c).cursor), "none");
  await w.page.mouse.click(...at(20, 30));
  await w.page.keyboard.press("KeyK");
  // The click may move the pointer to where it already is: moves only ever at that point, and
  // such a move is one text more to wait for.
  await eventually(() => {
    const sent = w.sent();
    assert.ok(sent.filter((m) => m.MouseMove).every((m) => m.MouseMove.x === 20 && m.MouseMove.y === 30));
    assert.deepEqual(sent.filter((m) => !m.MouseMove), [
      { MouseButton: { button: 0, down: true, x: 20, y: 30 } },
      { MouseButton: { button: 0, down: false, x: 20, y: 30 } },
      { Key: { code: "KeyK", down: true } },
      { Key: { code: "KeyK", down: false } },
    ]);
  });
  await w.close();
});
