// The viewer window over a stand-in bridge: start, progress, password, Ready and the end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { screenshot } from "./support/browser.mjs";
import { viewerSuite, openViewer, SESSION_ID, TOKEN, ready, permissions } from "./support/viewer.mjs";
import { eventually } from "../support/eventually.mjs";

const suite = viewerSuite();

const status = (state, message) => ({ t: "status", state, message });

test("start: session_info, the title, the toolbar and the auth line", async () => {
  for (const [alias, name] of [
    [null, "123 456 789"],
    ["", ""],
    ['<img src=x onerror="alert(1)"> & Co', '<img src=x onerror="alert(1)"> & Co'],
  ]) {
    const w = await openViewer(suite, { program: { peerAlias: alias } });
    assert.deepEqual(await w.calls("session_info"), [{ sessionId: SESSION_ID }]);
    assert.deepEqual(await w.calls("window.set_title"), [{ title: `${name} — Zavel Remote` }]);
    assert.equal(w.connection.texts[0], `auth ${TOKEN} ${SESSION_ID}`);
    assert.equal(await w.page.textContent(".vtoolbar .peer b"), name);
    assert.equal(await w.page.textContent(".vtoolbar .peer .mono"), "123 456 789");
    assert.equal(await w.page.locator("img").count(), 0);
    assert.deepEqual(await w.status(), { shown: true, title: "Conectando", message: "Preparando a sessão…", spinner: true, extra: "" });
    const toolbar = await w.page.$$eval(".vtoolbar .bar > *", (nodes) =>
      nodes.map((n) => [
        n.tagName.toLowerCase(),
        n.className,
        n.dataset.act ?? null,
        n.getAttribute("title"),
        n.tagName === "SELECT" ? [...n.options].map((o) => `${o.value}=${o.textContent}`).join("|") : n.textContent.trim(),
      ]),
    );
    assert.deepEqual(toolbar, [
      ["span", "peer", null, name, `${name}123 456 789`],
      ["span", "sep", null, null, ""],
      ["span", "monitors", null, null, ""],
      ["span", "sep", null, null, ""],
      ["button", "tb", "keyframe", "Atualizar tela", ""],
      ["select", "tb-select", "quality", "Qualidade", "50=Rápido|70=Equilíbrio|85=Melhor qualidade"],
      ["select", "tb-select", "view", "Modo de visualização", "shrink=Encolher|original=Tamanho original|stretch=Esticar"],
      ["button", "tb", "cad", "Ctrl+Alt+Del", "Ctrl+Alt+Del"],
      ["button", "tb", "clip", "Enviar área de transferência", ""],
      ["button", "tb", "full", "Tela cheia", ""],
      ["span", "spacer", null, null, ""],
      ["span", "stats mono", null, null, ""],
      ["button", "tb danger", "end", "Encerrar sessão", "Encerrar"],
    ]);
    // Whatever the settings say, a viewer starts in "shrink" with "Equilíbrio", not in full screen.
    assert.equal(await w.page.inputValue('[data-act="quality"]'), "70");
    assert.equal(await w.page.inputValue('[data-act="view"]'), "shrink");
    assert.deepEqual(await w.calls("window.set_fullscreen"), []);
    assert.equal(await w.page.getAttribute(".vtoolbar", "data-open"), "true");
    assert.deepEqual(w.problems, []);
    await w.close();
  }
});

test("start: a session the program does not know shows the danger toast and nothing else", async () => {
  const w = await openViewer(suite, { waitForAuth: false, program: { label: "ffff" } });
  await w.page.waitForSelector(".toast.danger");
  assert.deepEqual(await w.toasts(), ["sessão desconhecida"]);
  assert.equal(await w.page.locator("#app > *").count(), 0);
  assert.equal(suite.bridge.connections.filter((c) => !c.taken).length, 0);
  await w.close();
});

test("progress statuses before Ready; ignored after Ready", async () => {
  const w = await openViewer(suite);
  for (const [state, message, title] of [
    ["waiting", "Aguardando o outro lado aceitar…", "Aguardando aceite"],
    ["connecting", "Conectando ao relay…", "Conectando"],
    ["connected", "Canal cifrado estabelecido.", "Conectando"],
    ["anything", "<b>x</b>", "Conectando"],
  ]) {
    w.connection.sendText(status(state, message));
    await w.waitForStatus(title);
    await w.page.waitForFunction((m) => document.querySelector(".voverlay .msg").textContent === m, message);
  }
  await w.ready();
  w.connection.sendText(status("connecting", "de novo"));
  w.connection.sendText('"AuthRequired"');
  await w.page.waitForTimeout(100);
  assert.equal((await w.status()).shown, false);
  await w.close();
});

test("password: empty Enter sends nothing, a wrong one asks again, keys stay in the form, the right one is sent once", async () => {
  const w = await openViewer(suite, { program: { peerAlias: "<i>Servidor</i>" } });
  w.connection.sendText('"AuthRequired"');
  await w.waitForStatus("Senha necessária");
  let shown = await w.status();
  assert.equal(shown.message, "<i>Servidor</i> exige senha de acesso não supervisionado.");
  assert.match(shown.extra, /Ou aguarde: o outro lado também pode aceitar manualmente\./);
  assert.equal(await w.page.getAttribute(".pwform .input", "placeholder"), "Senha de acesso");
  await w.page.waitForFunction(() => document.activeElement?.matches(".pwform .input"));
  await w.page.keyboard.press("Enter");
  await w.page.waitForTimeout(100);
  assert.equal(w.connection.texts.length, 1);
  assert.equal((await w.status()).title, "Senha necessária");

  await w.page.keyboard.type("errada");
  await w.page.keyboard.press("Enter");
  await w.waitForStatus("Autenticando");
  assert.equal((await w.status()).message, "Verificando a senha…");
  w.connection.sendText({ AuthResult: { ok: false } });
  await w.waitForStatus("Senha necessária");
  shown = await w.status();
  assert.match(shown.extra, /Senha incorreta\. Tente novamente\./);
  assert.equal(await w.page.inputValue(".pwform .input"), "");
  await w.page.waitForFunction(() => document.activeElement?.matches(".pwform .input"));
  await w.page.keyboard.type("certa <&>");
  await w.page.click(".pwform button");
  await w.waitForStatus("Autenticando");
  w.connection.sendText({ AuthResult: { ok: true } });
  await w.waitForStatus("Autenticado");
  assert.equal((await w.status()).message, "Aguardando a tela…");
  await eventually(() => assert.deepEqual(w.sent(), [{ Auth: { password: "errada" } }, { Auth: { password: "certa <&>" } }]));
  // The typed text is kept nowhere in the page.
  const kept = await w.page.evaluate(() => [...document.querySelectorAll("input")].map((i) => i.value).join("") + document.body.innerHTML);
  assert.doesNotMatch(kept, /certa|errada/);
  await w.ready();
  assert.deepEqual(w.sent(), [{ Auth: { password: "errada" } }, { Auth: { password: "certa <&>" } }]);
  await w.close();
});

test("Ready: canvas sized to the active monitor, monitor buttons, toolbar closes after 2.5 s, view-only notice", async () => {
  const w = await openViewer(suite, { clock: true });
  w.connection.sendText(ready({ active: 1, monitors: [
    { id: 4, name: "<b>A</b>", x: 0, y: 0, w: 640, h: 360, primary: true },
    { id: 1, name: "DP-2", x: 640, y: 0, w: 320, h: 240, primary: false },
  ], permissions: permissions({ control_input: false }) }));
  await w.page.waitForFunction(() => document.querySelector(".voverlay").hidden);
  const canvas = await w.page.$eval("canvas", (c) => [c.width, c.height, c.style.cursor, c.tabIndex]);
  assert.deepEqual(canvas, [320, 240, "none", 0]);
  assert.deepEqual(await w.pixels([[0, 0], [319, 239]]), [[0, 0, 0], [0, 0, 0]]);
  const buttons = await w.page.$$eval(".monitors .mon", (nodes) =>
    nodes.map((n) => [n.className, n.dataset.id, n.getAttribute("aria-pressed"), n.title, n.textContent]),
  );
  assert.deepEqual(buttons, [
    ["tb mon", "4", "false", "<b>A</b> 640×360", "1"],
    ["tb mon", "1", "true", "DP-2 320×240", "2"],
  ]);
  assert.deepEqual(await w.toasts(), ["Somente visualização: o host não liberou teclado e mouse."]);
  await w.page.clock.runFor(2400);
  assert.equal(await w.page.getAttribute(".vtoolbar", "data-open"), "true");
  await w.page.clock.runFor(200);
  assert.equal(await w.page.getAttribute(".vtoolbar", "data-open"), "false");
  // The pointer over the handle opens it; leaving the toolbar closes it again.
  await w.page.waitForTimeout(300); // the closing transition
  await w.page.mouse.move(500, 300);
  await w.page.mouse.move(500, 2);
  assert.equal(await w.page.getAttribute(".vtoolbar", "data-open"), "true");
  await w.page.mouse.move(500, 300);
  assert.equal(await w.page.getAttribute(".vtoolbar", "data-open"), "false");
  // A second Ready changes nothing.
  w.connection.sendText(ready());
  await w.page.waitForTimeout(50);
  assert.equal(await w.page.$eval("canvas", (c) => c.width), 320);
  assert.deepEqual(w.problems, []);
  await w.close();
});

test("Ready naming a monitor it does not list shows the first one and asks the host for it", async () => {
  const w = await openViewer(suite);
  await w.ready({ active: 9 });
  assert.deepEqual(await w.page.$eval("canvas", (c) => [c.width, c.height]), [640, 360]);
  await eventually(() => assert.deepEqual(w.sent(), [{ SwitchMonitor: { id: 0 } }]));
  assert.equal(await w.page.getAttribute('.mon[data-id="0"]', "aria-pressed"), "true");
  await w.close();
});

test("Ready with bad monitor entries: the usable ones are shown; with none usable it is refused", async () => {
  const good = { id: 2, name: "DP-2", x: 0, y: 0, w: 320, h: 240, primary: false };
  const bad = [{ id: 0, name: "zero", x: 0, y: 0, w: 0, h: 0, primary: true }, { id: 1, name: "tipos", w: "640", h: 480 }, null];
  for (const [what, extra, canvas, buttons, sent] of [
    ["the active one usable", { monitors: [...bad, good], active: 2 }, [320, 240], [["2", "true", "1"]], []],
    ["the active one bad", { monitors: [...bad, good], active: 0 }, [320, 240], [["2", "true", "1"]], [{ SwitchMonitor: { id: 2 } }]],
  ]) {
    const w = await openViewer(suite);
    await w.ready(extra);
    assert.deepEqual(await w.page.$eval("canvas", (c) => [c.width, c.height]), canvas, what);
    const shown = await w.page.$$eval(".monitors .mon", (nodes) => nodes.map((n) => [n.dataset.id, n.getAttribute("aria-pressed"), n.textContent]));
    assert.deepEqual(shown, buttons, what);
    assert.deepEqual(w.sent(), sent, what);
    await w.close();
  }

  // Nothing usable: a clear status instead of the spinner, no input goes out; the window closes
  // with "Fechar", and a later good Ready is still taken.
  const w = await openViewer(suite);
  w.connection.sendText(ready({ monitors: bad, active: 0 }));
  await w.waitForStatus("Tela indisponível");
  assert.deepEqual(await w.status(), {
    shown: true,
    title: "Tela indisponível",
    message: "O host não informou nenhum monitor que possa ser mostrado.",
    spinner: false,
    extra: "Fechar",
  });
  await w.page.keyboard.press("KeyA");
  await w.ready({ monitors: [good], active: 2 });
  await w.page.mouse.click(500, 320);
  await w.page.keyboard.press("KeyB");
  const keyBUp = (m) => m.Key?.code === "KeyB" && m.Key.down === false;
  const { messages: sent } = await w.connection.waitFor((c) => c.messages.some(keyBUp), 5000, "KeyB let go");
  assert.deepEqual(sent.filter((m) => m.Key), [{ Key: { code: "KeyB", down: true } }, { Key: { code: "KeyB", down: false } }]);
  assert.deepEqual(w.problems, []);
  await w.close();
});

test("the end: from the end button, the core's ended status, End, the bridge closing; Fechar closes the window", async () => {
  // The end button, then the core's status replaces the message, and the close changes nothing.
  let w = await openViewer(suite);
  await w.ready();
  await w.page.click('[data-act="end"]');
  assert.deepEqual(await w.status(), { shown: true, title: "Sessão encerrada", message: "Você encerrou a sessão.", spinner: false, extra: "Fechar" });
  assert.deepEqual(await w.waitSent(1), ["End"]);
  w.connection.sendText(status("ended", "Sessão encerrada."));
  await w.page.waitForFunction(() => document.querySelector(".voverlay .msg").textContent === "Sessão encerrada.");
  w.connection.sendText(status("connecting", "tarde demais"));
  w.connection.close();
  await w.page.waitForTimeout(200);
  assert.equal((await w.status()).message, "Sessão encerrada.");
  // No input goes out once ended (the layer covers the picture; keys stay local).
  await w.page.keyboard.press("KeyA");
  assert.deepEqual(w.sent(), ["End"]);
  await w.page.click(".voverlay .btn--primary");
  await w.page.waitForFunction(() => window.__fakeProgram.calls.some((c) => c.command === "window.close"));
  await screenshot(w.page, "viewer-ended");
  await w.close();

  for (const [end, message] of [
    [(c) => c.sendText({ End: { reason: "o host saiu" } }), "o host saiu"],
    [(c) => c.sendText({ End: {} }), ""],
    [(c) => c.sendText(status("ended", "Recusado: recusado pelo usuário")), "Recusado: recusado pelo usuário"],
    [(c) => c.close(), "A conexão com o núcleo do app foi perdida."],
  ]) {
    w = await openViewer(suite);
    w.connection.sendText(status("waiting", "Aguardando o outro lado aceitar…"));
    end(w.connection);
    await w.page.waitForFunction((m) => document.querySelector(".voverlay .msg").textContent === m && document.querySelector(".voverlay h3").textContent === "Sessão encerrada", message);
    assert.equal((await w.status()).spinner, false);
    // Nothing later brings the session back.
    if (!w.connection.closed) {
      w.connection.sendText(ready());
      w.connection.sendText('"AuthRequired"');
      await w.page.waitForTimeout(100);
      assert.equal((await w.status()).title, "Sessão encerrada");
    }
    await w.close();
  }
});

test("the bridge refusing the page (it only closes) reads as a lost core; nothing is sent after it", async () => {
  const w = await openViewer(suite);
  w.connection.socket.destroy();
  await w.waitForStatus("Sessão encerrada");
  assert.equal((await w.status()).message, "A conexão com o núcleo do app foi perdida.");
  await screenshot(w.page, "viewer-lost-core");
  await w.close();
});

test("bad input from the bridge is ignored and the page goes on", async () => {
  const w = await openViewer(suite);
  for (const text of ["no json", "{", '{"Ready":{"monitors":null}}', '{"Cursor":"x"}', '{"t":"status"}', "[]", '"Keyframe"', '{"AuthResult":{}}']) {
    w.connection.sendText(text);
  }
  w.connection.sendBinary(Buffer.from([2, 0, 0])); // a frame too short for its header
  w.connection.sendBinary(Buffer.alloc(0));
  await w.ready();
  w.connection.sendBinary(Buffer.from([2, 0, 0]));
  w.connection.sendBinary(Buffer.alloc(22)); // kind 0
  await w.page.waitForTimeout(100);
  assert.deepEqual(w.problems, []);
  assert.equal((await w.status()).shown, false);
  await w.close();
});

test("clipboard notices and the toolbar's notices", async () => {
  const w = await openViewer(suite);
  // Before Ready the status layer covers the toolbar; its buttons still work from the keyboard.
  await w.page.$eval('[data-act="clip"]', (button) => button.click());
  w.connection.sendText({ t: "clipboard", dir: "in" });
  w.connection.sendText({ t: "clipboard", dir: "out" });
  await w.page.waitForFunction(() => document.querySelectorAll(".toast").length === 3);
  await w.ready({ permissions: permissions({ clipboard_text: true }) });
  await w.page.click('[data-act="clip"]');
  await w.page.click('[data-act="cad"]');
  await w.page.waitForFunction(() => document.querySelectorAll(".toast").length === 5);
  assert.deepEqual(await w.toasts(), [
    "O host não liberou a área de transferência.",
    "Área de transferência recebida do outro lado.",
    "Área de transferência enviada.",
    "A área de transferência é sincronizada automaticamente nos dois sentidos (texto).",
    "Ctrl+Alt+Del exige o serviço do Zavel Remote no host (próxima fase).",
  ]);
  assert.equal(await w.page.$$eval(".toast", (nodes) => nodes.every((n) => n.classList.contains("info"))), true);
  assert.deepEqual(w.sent(), []); // Ctrl+Alt+Del sends no key
  await w.close();
});
