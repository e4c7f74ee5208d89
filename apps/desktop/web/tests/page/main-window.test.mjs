// The main window's page in headless Chromium over the stand-in program: start, connect flow,
// device lists, menu, theme and toasts.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage } from "./support/browser.mjs";
import { recents, recent } from "./support/records.mjs";

const nextTurn = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

let env;
before(async () => {
  env = await launchBrowser();
});
after(() => env?.close());

test("start loads the state in order, registers the listeners and shows this device", async () => {
  const w = await openPage(env, { recents: recents(2) });
  const order = await w.page.evaluate(() => window.__fakeProgram.calls.map((call) => call.command));
  assert.deepEqual(order, [
    "get_settings",
    "get_identity",
    "list_recent",
    "get_server_status",
    "has_unattended_password",
    "list_sessions",
    "app_version",
  ]);
  assert.deepEqual(await w.page.evaluate(() => window.__fakeProgram.listening()), [
    "server-status",
    "session-request",
    "session-request-expired",
    "session-state",
    "server-error",
    "update-available",
    "update-progress",
  ]);
  assert.equal(await w.page.textContent(".hero .id"), "482 913 057");
  assert.equal(await w.page.textContent(".tabbar .status"), "Online · 127.0.0.1:21117");
  assert.equal(await w.page.getAttribute("html", "data-theme"), "dark");
  assert.deepEqual(w.problems, []);
  await w.close();
});

test("a failed start shows the error as a danger toast and stops there", async () => {
  const w = await openPage(env, { fail: { list_recent: "falha <b>ao ler</b>" } }, { waitForStart: false });
  await w.page.waitForSelector(".toast");
  assert.deepEqual(await w.toasts(), [{ kind: "danger", text: "falha <b>ao ler</b>" }]);
  assert.equal(await w.page.locator(".toast b").count(), 0);
  assert.equal((await w.calls("get_server_status")).length, 0);
  assert.deepEqual(await w.page.evaluate(() => window.__fakeProgram.listening()), []);
  await w.close();
});

test("a window labelled session-… starts the viewer page with the rest of the label", async () => {
  const w = await openPage(env, { label: "session-abc" }, { waitForStart: false });
  // The viewer page asks for its session first (this stand-in does not know the command).
  await w.page.waitForFunction(() => window.__fakeProgram.calls.some((c) => c.command === "session_info"));
  assert.deepEqual(await w.calls("session_info"), [{ sessionId: "abc" }]);
  assert.equal((await w.calls("get_identity")).length, 0);
  await w.close();
});

test("connect flow: the page's own checks give their toasts without any command", async () => {
  for (const [status, text, expected] of [
    ["online", "12345678", "Digite um ID de 9 dígitos."],
    ["online", "1234567890", "Digite um ID de 9 dígitos."],
    ["online", "482 913 057", "Esse é o ID deste computador."],
    ["connecting", "123456789", "Sem conexão com o servidor."],
    ["offline", "123456789", "Sem conexão com o servidor."],
  ]) {
    const w = await openPage(env, { status: { state: status, relay: null, message: null } });
    await w.page.fill("#address", text);
    await w.page.press("#address", "Enter");
    assert.deepEqual(await w.toasts(), [{ kind: "danger", text: expected }], `${status} ${text}`);
    assert.deepEqual(await w.calls("lookup"), []);
    await w.close();
  }
});

test("connect flow: any way of writing the ID reaches the nine digits; online devices are connected", async () => {
  const devices = { 123456789: { device_id: "123456789", online: true, alias: "Alvo", public_key: "k" } };
  const w = await openPage(env, { devices });
  const texts = ["123-456-789", "123 456 789", "abc123456789"];
  for (const [i, text] of texts.entries()) {
    await w.page.fill("#address", text);
    assert.equal(await w.page.inputValue("#address"), "123 456 789");
    await w.page.click('[data-act="connect-box"]');
    // Each flow re-renders the window (emptying the box): let it end before typing again.
    await w.page.waitForFunction((n) => window.__fakeProgram.calls.filter((c) => c.command === "connect_to").length === n, i + 1);
  }
  assert.deepEqual(await w.calls("lookup"), Array(3).fill({ deviceId: "123456789" }));
  assert.deepEqual((await w.calls("add_recent"))[0], { deviceId: "123456789", alias: "Alvo" });
  assert.deepEqual(await w.calls("connect_to"), Array(3).fill({ deviceId: "123456789" }));
  assert.equal((await w.toasts())[0].text, "Procurando 123 456 789…");
  assert.equal(await w.page.textContent(".card.session .name"), "Alvo");
  await w.close();
});

test("connect flow: an offline device is recorded, told offline and not connected", async () => {
  const devices = { 222333444: { device_id: "222333444", online: false, alias: "<i>PC</i>", public_key: null } };
  const w = await openPage(env, { devices });
  await w.page.fill("#address", "222333444");
  await w.page.press("#address", "Enter");
  await w.page.waitForSelector(".toast.danger");
  assert.deepEqual(await w.calls("add_recent"), [{ deviceId: "222333444", alias: "<i>PC</i>" }]);
  assert.deepEqual(await w.calls("connect_to"), []);
  assert.equal((await w.toasts()).at(-1).text, "<i>PC</i> está offline.");
  assert.equal(await w.page.textContent(".card.session .name"), "<i>PC</i>");
  assert.equal(await w.page.locator("i").count(), 0);
  await w.close();
});

test("the connect box regroups as the user types and keeps the caret where the digit went", async () => {
  const w = await openPage(env);
  await w.page.click("#address");
  await w.page.keyboard.type("12a3456");
  assert.equal(await w.page.inputValue("#address"), "123 456");
  await w.page.keyboard.press("Home");
  for (let i = 0; i < 4; i += 1) await w.page.keyboard.press("ArrowRight"); // after "123 "
  await w.page.keyboard.type("9");
  assert.equal(await w.page.inputValue("#address"), "123 945 6");
  assert.equal(await w.page.evaluate(() => document.getElementById("address").selectionStart), 5);
  await w.close();
});

test("connect flow: errors of the program are shown with their own text", async () => {
  for (const command of ["lookup", "add_recent", "connect_to"]) {
    const devices = { 123456789: { device_id: "123456789", online: true, alias: null, public_key: "k" } };
    const w = await openPage(env, { devices, fail: { [command]: "o servidor não respondeu" } });
    await w.page.fill("#address", "123456789");
    await w.page.press("#address", "Enter");
    await w.page.waitForSelector(".toast.danger");
    assert.deepEqual((await w.toasts()).at(-1), { kind: "danger", text: "o servidor não respondeu" }, command);
    await w.close();
  }
});

test("home shows eight recent devices and 'Mostrar tudo' when there are more", async () => {
  for (const [count, cards, showAll] of [
    [9, 8, 1],
    [8, 8, 0],
    [0, 0, 0],
  ]) {
    const w = await openPage(env, { recents: recents(count) });
    assert.equal(await w.page.locator(".card.session").count(), cards, `${count} recents`);
    assert.equal(await w.page.locator('[data-act="show-all"]').count(), showAll);
    if (count === 0) {
      assert.equal(await w.page.textContent(".empty"), "Nenhuma sessão ainda. Conecte a um ID para ele aparecer aqui.");
    }
    if (showAll) {
      await w.page.click('[data-act="show-all"]');
      assert.equal(await w.page.getAttribute('[data-section="recent"]', "aria-selected"), "true");
      assert.equal(await w.page.locator(".card.session").count(), count);
    }
    await w.close();
  }
});

test("favourites: the star toggles without connecting, and the section lists only favourites", async () => {
  const w = await openPage(env, { recents: [recent("111111111", "Um"), recent("222222222", null)] });
  await w.page.click('[data-section="favorites"]');
  assert.equal(await w.page.textContent(".empty"), "Nenhuma sessão ainda. Conecte a um ID para ele aparecer aqui.");
  await w.page.click('[data-section="recent"]');
  await w.page.click('.card.session[data-id="222222222"] .fav');
  await w.page.waitForSelector('.fav[data-id="222222222"][data-on="true"]');
  assert.deepEqual(await w.calls("toggle_favorite"), [{ deviceId: "222222222" }]);
  assert.deepEqual(await w.calls("lookup"), []);
  await w.page.click('[data-section="favorites"]');
  assert.deepEqual(await w.page.$$eval(".card.session .name", (n) => n.map((x) => x.textContent)), ["222 222 222"]);
  await w.close();
});

test("layouts: the chosen one is stored in gridMode and comes back after a reload", async () => {
  const w = await openPage(env, { recents: recents(3) }, { gridMode: "nonsense" });
  assert.equal(await w.page.getAttribute(".card.session >> xpath=..", "class"), "grid");
  assert.equal(await w.page.locator('.view-modes [aria-pressed="true"]').count(), 0);
  for (const [mode, gridClass] of [
    ["small", "grid small"],
    ["list", "grid list"],
    ["grid", "grid"],
    ["list", "grid list"],
  ]) {
    await w.page.click(`[data-mode="${mode}"]`);
    assert.equal(await w.page.evaluate(() => localStorage.getItem("gridMode")), mode);
    assert.equal(await w.page.getAttribute(".card.session >> xpath=..", "class"), gridClass);
  }
  await w.page.reload();
  await w.page.waitForFunction(() => window.__fakeProgram?.listening().includes("update-progress"));
  assert.equal(await w.page.getAttribute('[data-mode="list"]', "aria-pressed"), "true");
  assert.equal(await w.page.getAttribute(".card.session >> xpath=..", "class"), "grid list");
  // The news cards keep their grid whatever the layout.
  assert.equal(await w.page.getAttribute(".card.news >> xpath=..", "class"), "grid");
  await w.close();
});

test("a server-status event rebuilds the window: typed text stays, the status shows", async () => {
  const w = await openPage(env);
  await w.page.fill("#address", "123");
  await w.emit("server-status", { state: "offline", relay: null, message: "Falha <b>TLS</b>" });
  assert.equal(await w.page.inputValue("#address"), "123");
  assert.equal(await w.page.textContent(".tabbar .status"), "Desconectado do servidor");
  assert.equal(await w.page.getAttribute(".tabbar .status", "title"), "Falha <b>TLS</b>");
  assert.equal(await w.page.textContent(".card.news:nth-child(2) p"), "Falha <b>TLS</b>");
  await w.emit("server-status", { state: "offline", relay: null, message: null });
  assert.equal(await w.page.textContent(".card.news:nth-child(2) p"), "Aguardando conexão com signal.zavel.remote");
  await w.emit("server-status", "garbage");
  assert.equal(await w.page.textContent(".tabbar .status"), "Desconectado do servidor");
  assert.deepEqual(w.problems, []);
  await w.close();
});

test("menu: entries, outside press closes it, the button reopens a fresh one", async () => {
  const w = await openPage(env);
  await w.page.click('[data-act="menu"]');
  assert.deepEqual(await w.page.$$eval(".menu button", (b) => b.map((x) => x.textContent)), [
    "Configurações",
    "Senha para acesso não supervisionado",
    "Catálogo de endereços",
    "Gravações de sessão",
    "Ajuda",
    "Sobre o Zavel Remote",
    "Finalizar",
  ]);
  assert.equal(await w.page.locator(".menu hr").count(), 2);
  await w.page.click('[data-act="menu"]');
  assert.equal(await w.page.locator(".menu").count(), 1);
  await nextTurn(w.page); // the outside-press watch starts on the turn after the opening click
  await w.page.mouse.click(300, 400);
  assert.equal(await w.page.locator(".menu").count(), 0);

  for (const [act, check] of [
    ["access", async () => assert.equal(await w.page.getAttribute('[data-section="access"]', "aria-current"), "true")],
    ["about", async () => assert.equal(await w.page.textContent(".settings-body h3"), "Sobre o Zavel Remote")],
    ["book", async () => assert.equal(await w.page.getAttribute('[data-section="favorites"]', "aria-selected"), "true")],
    ["help", async () => assert.equal((await w.toasts()).at(-1).text, "Ajuda: suporte@zavel.remote")],
    ["recordings", async () => assert.equal((await w.toasts()).at(-1).text, "Gravações chegam na fase 2.")],
    ["quit", async () => assert.equal((await w.calls("quit_app")).length, 1)],
  ]) {
    await w.page.click('[data-act="menu"]');
    await w.page.click(`.menu [data-act="${act}"]`);
    assert.equal(await w.page.locator(".menu").count(), 0);
    await check();
  }
  await w.close();
});

test("menu: Escape closes it; a focus inside the menu goes back to the menu button", async () => {
  const w = await openPage(env);
  const focused = () => w.page.evaluate(() => document.activeElement?.dataset.act ?? document.activeElement?.id);
  // [how the menu is opened, the keys pressed in it, where the focus ends]
  for (const [open, keys, expected] of [
    [() => w.page.click('[data-act="menu"]'), ["Escape"], "menu"],
    [() => w.page.click('[data-act="menu"]').then(() => w.page.focus('.menu [data-act="about"]')), ["Escape"], "menu"],
    [() => w.page.focus('[data-act="menu"]').then(() => w.page.keyboard.press("Enter")), ["Escape"], "menu"],
    [() => w.page.click("#address").then(() => w.page.evaluate(() => document.querySelector('[data-act="menu"]').click())), ["Escape"], "address"],
  ]) {
    await open();
    assert.equal(await w.page.locator(".menu").count(), 1);
    for (const key of keys) await w.page.keyboard.press(key);
    assert.equal(await w.page.locator(".menu").count(), 0, expected);
    assert.equal(await focused(), expected);
  }
  // Other keys leave it open.
  await w.page.click('[data-act="menu"]');
  await w.page.keyboard.press("ArrowDown");
  assert.equal(await w.page.locator(".menu").count(), 1);
  await w.close();
});

test("tabs: settings tab closes to home, 'Nova aba' focuses the connect box", async () => {
  const w = await openPage(env);
  await w.page.click('[data-act="menu"]');
  await w.page.click('.menu [data-act="settings"]');
  assert.equal(await w.page.locator(".tab").count(), 2);
  await w.page.click(".tab:nth-of-type(2) span:not(.close)");
  assert.equal(await w.page.locator(".settings").count(), 1);
  await w.page.click('[data-act="close-settings"]');
  assert.equal(await w.page.locator(".settings").count(), 0);
  assert.equal(await w.page.locator(".tab").count(), 1);
  await w.page.click('[data-act="new-tab"]');
  assert.equal(await w.page.evaluate(() => document.activeElement.id), "address");
  await w.close();
});

test("the copy button writes the bare ID to the clipboard", async () => {
  const w = await openPage(env);
  await w.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: env.site.base });
  await w.page.click('[data-act="copy-id"]');
  await w.page.waitForSelector(".toast.success");
  assert.equal(await w.page.evaluate(() => navigator.clipboard.readText()), "482913057");
  assert.equal((await w.toasts()).at(-1).text, "ID copiado");
  await w.close();
});

test("theme: unknown values are set unchanged and show the light colours; system follows the OS", async () => {
  const w = await openPage(env, { settings: { theme: "sépia" } });
  assert.equal(await w.page.getAttribute("html", "data-theme"), "sépia");
  assert.equal(await w.page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(246, 247, 251)");
  await w.close();
  const s = await openPage(env, { settings: { theme: "system" } }, { colorScheme: "light" });
  assert.equal(await s.page.getAttribute("html", "data-theme"), "light");
  await s.page.emulateMedia({ colorScheme: "dark" });
  await s.page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
  assert.equal(await s.page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(10, 12, 18)");
  await s.close();
});

test("toasts stand newest lowest and leave in the order they came", async () => {
  const w = await openPage(env, {}, { clock: true });
  for (const text of ["um", "dois", "três"]) {
    await w.page.click('[data-act="invite"]');
    await w.emit("server-error", { code: "bad_message", message: `<b>${text}</b>` });
    await w.page.clock.runFor(300);
  }
  const texts = (await w.toasts()).map((t) => t.text);
  assert.deepEqual(texts.filter((t) => t.startsWith("<b>")), ["<b>um</b>", "<b>dois</b>", "<b>três</b>"]);
  assert.equal(await w.page.locator(".toast b").count(), 0);
  await w.page.clock.runFor(3200 - 900 + 1);
  assert.equal((await w.toasts()).length, 4);
  await w.page.clock.runFor(400);
  assert.deepEqual((await w.toasts()).map((t) => t.text), ["Convites por link chegam na próxima fase.", "<b>três</b>"]);
  await w.close();
});

test("the page asks no host but its own", async () => {
  const w = await openPage(env, { recents: recents(3) });
  await w.page.click('[data-act="menu"]');
  await w.page.click('.menu [data-act="settings"]');
  const hosts = new Set(w.requests.map((url) => new URL(url).host));
  assert.deepEqual([...hosts], [new URL(env.site.base).host]);
  // The shipped fonts are what the page shows.
  assert.equal(await w.page.evaluate(() => document.fonts.check('600 16px "Sora"')), true);
  assert.ok(w.requests.some((url) => url.endsWith("/fonts/sora-latin-400-normal.woff2")));
  assert.deepEqual(w.problems, []);
  await w.close();
});

test("the page runs under the policy that allows only its own files", async () => {
  const w = await openPage(env);
  // A value that slipped in as markup could still run nothing: inline script is refused.
  const ran = await w.page.evaluate(() => {
    const script = document.createElement("script");
    script.textContent = "window.__ranInline = true";
    document.head.append(script);
    return window.__ranInline === true;
  });
  assert.equal(ran, false);
  assert.ok(w.problems.some((p) => /Content Security Policy directive 'script-src 'self''/.test(p)), w.problems.join("\n"));
  await w.close();
});
