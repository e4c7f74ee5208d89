// What the program announces unasked: session requests, live sessions, server errors, updates.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage } from "./support/browser.mjs";
import { eventually } from "../support/eventually.mjs";
import { defaultPermissions, sessionRequest, sessionRecord } from "./support/records.mjs";

let env;
before(async () => {
  env = await launchBrowser();
});
after(() => env?.close());

const dialog = (id) => `.overlay[data-session="${id}"]`;

test("request dialog: requester, boxes from the proposed permissions, hint only with a password", async () => {
  const w = await openPage(env);
  await w.emit("session-request", sessionRequest("s1", { alias: null, from: "555666777", from_formatted: "555 666 777" }));
  await w.emit("session-request", sessionRequest("s2", { alias: '<img src=x onerror="alert(1)">', password_available: true }));
  assert.equal(await w.page.locator(".overlay").count(), 2);
  assert.equal(await w.page.textContent(`${dialog("s1")} .avatar`), "5");
  assert.equal(await w.page.textContent(`${dialog("s1")} h3`), "555 666 777");
  assert.equal(await w.page.textContent(`${dialog("s1")} .mono`), "555 666 777");
  assert.equal(await w.page.locator(`${dialog("s1")} .hint`).count(), 0);
  assert.equal(await w.page.textContent(`${dialog("s2")} h3`), '<img src=x onerror="alert(1)">');
  assert.equal(await w.page.locator("img").count(), 0);
  assert.match(await w.page.textContent(`${dialog("s2")} .hint`), /^Este computador tem senha de acesso/);
  const boxes = await w.page.$$eval(`${dialog("s1")} .check`, (labels) =>
    labels.map((l) => [l.querySelector("input").dataset.perm, l.querySelector("input").checked, l.textContent]),
  );
  assert.deepEqual(boxes, [
    ["control_input", true, "Controlar teclado e mouse"],
    ["clipboard_text", true, "Sincronizar área de transferência"],
    ["audio", true, "Ouvir o áudio"],
    ["restart", false, "Reiniciar este computador"],
    ["lock_local_input", false, "Bloquear teclado e mouse locais"],
    ["privacy_mode", false, "Modo privacidade"],
    ["record", false, "Gravar a sessão"],
  ]);
  // The newest stands on top.
  const top = await w.page.evaluate(() => document.elementFromPoint(560, 360).closest(".overlay").dataset.session);
  assert.equal(top, "s2");
  await w.close();
});

test("request dialog: answers carry the boxes as left and the unboxed permissions as proposed", async () => {
  const proposed = { ...defaultPermissions, clipboard_files: true, file_manager: true, system_info: false };
  for (const [act, toggle, expected] of [
    ["accept", [], { ...proposed }],
    ["reject", ["audio", "restart"], { ...proposed, audio: false, restart: true }],
    [
      "accept",
      ["control_input", "clipboard_text", "audio"],
      { ...proposed, control_input: false, clipboard_text: false, audio: false },
    ],
  ]) {
    const w = await openPage(env);
    await w.emit("session-request", sessionRequest("s1", { permissions: proposed }));
    for (const key of toggle) await w.page.click(`[data-perm="${key}"]`);
    await w.page.click(`[data-act="${act}"]`);
    assert.equal(await w.page.locator(".overlay").count(), 0);
    await w.page.waitForFunction(() => window.__fakeProgram.calls.some((c) => c.command === "respond_session"));
    assert.deepEqual(await w.calls("respond_session"), [{ sessionId: "s1", accept: act === "accept", permissions: expected }]);
    await w.close();
  }
});

test("request dialog: a request without some permissions sends the shown boxes explicitly", async () => {
  const w = await openPage(env);
  await w.emit("session-request", sessionRequest("s1", { permissions: { view: true } }));
  assert.equal(await w.page.locator('[data-perm]:checked').count(), 0);
  await w.page.click('[data-act="accept"]');
  await w.page.waitForFunction(() => window.__fakeProgram.calls.some((c) => c.command === "respond_session"));
  const [{ permissions }] = await w.calls("respond_session");
  assert.deepEqual(permissions, {
    view: true,
    control_input: false,
    clipboard_text: false,
    audio: false,
    restart: false,
    lock_local_input: false,
    privacy_mode: false,
    record: false,
  });
  await w.close();
});

test("request dialog: countdown, silent close at zero, expiry event, background clicks", async () => {
  const w = await openPage(env, {}, { clock: true });
  await w.emit("session-request", sessionRequest("s1"));
  await w.page.clock.runFor(20000);
  await w.emit("session-request", sessionRequest("s2"));
  assert.equal(await w.page.textContent(`${dialog("s1")} .countdown`), "40 s");
  assert.equal(await w.page.textContent(`${dialog("s2")} .countdown`), "60 s");
  await w.page.click(dialog("s2"), { position: { x: 4, y: 4 } }); // the dimmed background
  await w.page.click(`${dialog("s2")} p`);
  assert.equal(await w.page.locator(".overlay").count(), 2);
  await w.page.clock.runFor(40000);
  assert.equal(await w.page.locator(dialog("s1")).count(), 0);
  assert.equal(await w.page.textContent(`${dialog("s2")} .countdown`), "20 s");
  await w.emit("session-request-expired", { session_id: "s1" }); // finds nothing
  await w.emit("session-request-expired", { session_id: "s2" });
  assert.equal(await w.page.locator(".overlay").count(), 0);
  await w.page.clock.runFor(30000);
  assert.deepEqual(await w.calls("respond_session"), []);
  // A repeated request replaces its dialog with a fresh countdown.
  await w.emit("session-request", sessionRequest("s3"));
  await w.page.clock.runFor(10000);
  await w.emit("session-request", sessionRequest("s3"));
  assert.equal(await w.page.locator(".overlay").count(), 1);
  assert.equal(await w.page.textContent(`${dialog("s3")} .countdown`), "60 s");
  assert.deepEqual(w.problems, []);
  await w.close();
});

test("request dialog: answering one leaves the other; a refused answer shows the error", async () => {
  const w = await openPage(env, { fail: { respond_session: "pedido já expirou" } });
  await w.emit("session-request", sessionRequest("s1"));
  await w.emit("session-request", sessionRequest("s2"));
  await w.page.click(`${dialog("s2")} [data-act="accept"]`);
  assert.deepEqual(await w.page.$$eval(".overlay", (o) => o.map((x) => x.dataset.session)), ["s1"]);
  await w.page.waitForSelector(".toast.danger");
  assert.deepEqual(await w.toasts(), [{ kind: "danger", text: "pedido já expirou" }]);
  await w.emit("session-request", "not a request");
  await w.emit("session-request", { session_id: 7 });
  assert.equal(await w.page.locator(".overlay").count(), 1);
  assert.deepEqual(w.problems, []);
  await w.close();
});

test("request dialog: an acceptance the server could not take comes back to be accepted again", async () => {
  const w = await openPage(env, { fail: { respond_session: "sem conexão com o servidor" } }, { clock: true });
  await w.emit("session-request", sessionRequest("s1"));
  await w.page.click('[data-perm="audio"]');
  await w.page.click('[data-act="accept"]');
  await w.page.waitForSelector(".toast.danger");
  assert.deepEqual((await w.toasts()).map((t) => t.text), ["sem conexão com o servidor"]);
  assert.equal(await w.page.isChecked('[data-perm="audio"]'), false); // the boxes as left
  await w.page.clock.runFor(10000);
  assert.equal(await w.page.textContent(".countdown"), "50 s"); // its time ran on
  await w.page.evaluate(() => delete window.__fakeProgram.fail.respond_session);
  await w.page.click('[data-act="accept"]');
  await w.page.waitForFunction(() => window.__fakeProgram.calls.filter((c) => c.command === "respond_session").length === 2);
  assert.equal(await w.page.locator(".overlay").count(), 0);
  await w.page.clock.runFor(60000);
  assert.equal(await w.page.locator(".overlay").count(), 0);

  // A refusal that fails, or any other error, does not bring the dialog back.
  for (const [act, error] of [
    ["reject", "sem conexão com o servidor"],
    ["accept", "pedido já expirou"],
  ]) {
    await w.page.evaluate((text) => (window.__fakeProgram.fail.respond_session = text), error);
    await w.emit("session-request", sessionRequest(`x-${act}`));
    const shown = (await w.toasts()).length;
    await w.page.click(`[data-act="${act}"]`);
    await w.page.waitForFunction((n) => document.querySelectorAll(".toast.danger").length === n, shown + 1);
    assert.equal(await w.page.locator(".overlay").count(), 0, `${act} ${error}`);
  }
  await w.close();
});

// A person at a support desk answers by keyboard: the dialog takes the focus on its first box,
// Tab and Shift+Tab go round its nine controls, and the focus goes back when it closes.
test("request dialog: it takes the focus, Tab stays inside, the focus returns when it closes", async () => {
  const w = await openPage(env);
  const focused = () =>
    w.page.evaluate(() => {
      const e = document.activeElement;
      return `${e.closest(".overlay")?.dataset.session ?? "-"} ${e.dataset.perm ?? e.dataset.act ?? e.id ?? e.tagName}`;
    });
  await w.page.click("#address");
  await w.page.keyboard.type("12");
  await w.emit("session-request", sessionRequest("s1"));
  assert.equal(await focused(), "s1 control_input");
  // [keys pressed from the first box, where the focus ends]
  for (const [keys, expected] of [
    [["Tab"], "s1 clipboard_text"],
    [Array(8).fill("Tab"), "s1 accept"],
    [Array(9).fill("Tab"), "s1 control_input"],
    [["Shift+Tab"], "s1 accept"],
    [["Shift+Tab", "Shift+Tab"], "s1 reject"],
  ]) {
    await w.page.focus(`${dialog("s1")} [data-perm="control_input"]`);
    for (const key of keys) await w.page.keyboard.press(key);
    assert.equal(await focused(), expected, keys.join(" "));
  }
  // A click on the dimmed background drops the focus; the next Tab brings it back in.
  await w.page.mouse.click(20, 700);
  await w.page.keyboard.press("Tab");
  assert.equal(await focused(), "s1 control_input");
  // A second request takes the focus and keeps Tab to itself; answering it by keyboard hands the
  // focus to the one beneath, and answering that one gives it back to the connect box.
  await w.emit("session-request", sessionRequest("s2", { alias: "Outro" }));
  assert.equal(await focused(), "s2 control_input");
  await w.page.keyboard.press("Shift+Tab");
  assert.equal(await focused(), "s2 accept");
  await w.page.keyboard.press("Enter");
  await w.page.waitForFunction(() => document.activeElement?.closest(".overlay")?.dataset.session === "s1");
  assert.equal(await focused(), "s1 control_input");
  await w.page.keyboard.press("Shift+Tab");
  await w.page.keyboard.press("Shift+Tab");
  await w.page.keyboard.press("Space");
  await w.page.waitForFunction(() => document.activeElement?.id === "address");
  assert.equal(await w.page.inputValue("#address"), "12");
  await w.page.waitForFunction(() => window.__fakeProgram.calls.filter((c) => c.command === "respond_session").length === 2);
  assert.deepEqual((await w.calls("respond_session")).map((c) => [c.sessionId, c.accept]), [["s2", true], ["s1", false]]);
  await w.close();
});

test("live sessions: rows for connecting and active sessions, ended ones leave with a toast", async () => {
  const w = await openPage(env, { sessions: [sessionRecord("h0", "active", { role: "host", peer: "987654321" })] });
  const rows = () => w.page.$$eval(".live-row", (r) => r.map((x) => x.querySelector("span:nth-child(2)").textContent));
  assert.deepEqual(await rows(), ["Compartilhando sua tela com 987 654 321"]);
  await w.emit("session-state", sessionRecord("v1", "waiting"));
  assert.deepEqual(await rows(), ["Compartilhando sua tela com 987 654 321"]);
  await w.emit("session-state", sessionRecord("v1", "connecting"));
  await w.emit("session-state", sessionRecord("h1", "active", { role: "host", peer_alias: "<b>Ana</b>" }));
  assert.deepEqual(await rows(), [
    "Compartilhando sua tela com 987 654 321",
    "Conectado a 123 456 789 (conectando…)",
    "Compartilhando sua tela com <b>Ana</b>",
  ]);
  await w.emit("session-state", sessionRecord("v1", "active"));
  assert.deepEqual((await rows()).at(-1), "Conectado a 123 456 789"); // a replaced record moves to the end
  await w.page.click('.live-row:nth-child(2) [data-act="end-session"]');
  await w.page.waitForFunction(() => window.__fakeProgram.calls.some((c) => c.command === "end_session"));
  assert.deepEqual(await w.calls("end_session"), [{ sessionId: "h1" }]);
  assert.equal((await rows()).length, 3); // until the program says it ended
  await w.emit("session-state", sessionRecord("h1", "ended", { role: "host", peer_alias: "<b>Ana</b>" }));
  await w.emit("session-state", sessionRecord("x9", "ended", { message: "Sem resposta do outro lado." }));
  assert.equal((await rows()).length, 2);
  assert.deepEqual(await w.toasts(), [{ kind: "info", text: "Sessão com 123 456 789 encerrada: Sem resposta do outro lado." }]);
  await w.close();
});

test("live sessions: on the settings screen the list changes without a render", async () => {
  const w = await openPage(env);
  await w.page.click('[data-act="menu"]');
  await w.page.click('.menu [data-act="settings"]');
  await w.page.click('[data-section="identity"]');
  await w.page.fill("#setting-alias", "digitando");
  await w.emit("session-state", sessionRecord("v1", "active"));
  assert.equal(await w.page.inputValue("#setting-alias"), "digitando");
  await w.page.click('[data-act="go-home"]');
  assert.equal(await w.page.locator(".live-row").count(), 1);
  await w.close();
});

test("server errors are danger toasts shown as text", async () => {
  const w = await openPage(env);
  await w.emit("server-error", { code: "peer_offline", message: "<script>x()</script> offline" });
  assert.deepEqual(await w.toasts(), [{ kind: "danger", text: "<script>x()</script> offline" }]);
  assert.equal(await w.page.locator("body script").count(), 0);
  await w.close();
});

test("update banner: texts, progress forms, later, failed install", async () => {
  const w = await openPage(env, { fail: { install_update: "nenhuma atualização pendente" } });
  await w.emit("update-progress", { received: 1, total: 2 }); // no banner: nothing happens
  await w.emit("update-available", { version: "0.3.0", current: "0.2.2", notes: "Notas <b>novas</b>", date: null });
  assert.equal(await w.page.textContent(".update-text b"), "Nova versão disponível: 0.3.0");
  assert.equal(await w.page.textContent(".update-text span.dim"), "Você está na 0.2.2. Notas <b>novas</b>");
  for (const [received, total, expected] of [
    [1, 3, "Baixando… 33%"],
    [524288, null, "Baixando… 0.5 MB"],
    [524288, 0, "Baixando… 0.5 MB"],
  ]) {
    await w.emit("update-progress", { received, total });
    assert.equal(await w.page.textContent(".update-progress"), expected);
  }
  // A new announcement rebuilds the banner with an empty progress line.
  await w.emit("update-available", { version: "0.3.1", current: "0.2.2", notes: "  ", date: null });
  assert.equal(await w.page.locator(".update-banner").count(), 1);
  assert.equal(await w.page.textContent(".update-progress"), "");
  assert.equal(await w.page.textContent(".update-text span.dim"), "Você está na 0.2.2.");
  await w.page.click('[data-act="later"]');
  assert.equal(await w.page.locator(".update-banner").count(), 0);
  await w.emit("update-available", { version: "0.3.1", current: "0.2.2", notes: null, date: null });
  await w.page.click('[data-act="now"]');
  await w.page.waitForSelector(".toast.danger");
  assert.equal(await w.page.locator(".update-banner").count(), 0);
  assert.deepEqual(await w.toasts(), [{ kind: "danger", text: "Falha ao atualizar: nenhuma atualização pendente" }]);
  await w.close();
});

test("update banner: installing disables both buttons and shows the download", async () => {
  const w = await openPage(env);
  await w.emit("update-available", { version: "0.3.0", current: "0.2.2", notes: null, date: null });
  await w.page.click('[data-act="now"]');
  assert.equal(await w.page.textContent(".update-progress"), "Baixando…");
  assert.equal(await w.page.isDisabled('[data-act="now"]'), true);
  assert.equal(await w.page.isDisabled('[data-act="later"]'), true);
  await w.emit("update-progress", { received: 2, total: 3 });
  assert.equal(await w.page.textContent(".update-progress"), "Baixando… 67%");
  assert.deepEqual(await w.calls("install_update"), [{}]);
  // The banner takes room at the bottom instead of covering the page or the toasts; the room
  // follows its new height once the page's resize observer has run.
  await eventually(async () => {
    const room = await w.page.evaluate(() => getComputedStyle(document.body).getPropertyValue("--banner-room"));
    const banner = await w.page.locator(".update-banner").boundingBox();
    assert.equal(parseFloat(room), Math.round(banner.height) + 16);
  });
  await w.close();
});
