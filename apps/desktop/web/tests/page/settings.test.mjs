// The settings screens: every control saves its one key at once; the password actions.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage } from "./support/browser.mjs";

let env;
before(async () => {
  env = await launchBrowser();
});
after(() => env?.close());

async function openSettings(config = {}, section = "ui") {
  const w = await openPage(env, config);
  await w.page.click('[data-act="menu"]');
  await w.page.click('.menu [data-act="settings"]');
  await w.page.click(`[data-act="settings-section"][data-section="${section}"]`);
  return w;
}

const saved = (w, n = 1) =>
  w.page.waitForFunction((count) => window.__fakeProgram.calls.filter((c) => c.command === "save_settings").length >= count, n);
const section = (w, key) => w.page.click(`[data-act="settings-section"][data-section="${key}"]`);

test("navigation: groups, entries and the current one", async () => {
  const w = await openSettings();
  const nav = await w.page.$$eval(".settings-nav .group", (groups) =>
    groups.map((g) => [g.querySelector("span")?.textContent ?? null, [...g.querySelectorAll("button")].map((b) => b.textContent)]),
  );
  assert.deepEqual(nav, [
    ["Aplicativo", ["Interface do usuário", "Conexão", "Gravação de tela"]],
    ["Segurança", ["Acesso", "Permissões", "Privacidade"]],
    ["Sessão", ["Exibição", "Áudio"]],
    ["Conta", ["Minha conta", "Identidade"]],
    [null, ["Sobre o Zavel Remote"]],
  ]);
  for (const [key, heading] of [
    ["ui", "Idioma"],
    ["connection", "Geral"],
    ["recording", "Gravação de tela"],
    ["access", "Acesso interativo"],
    ["permissions", "Perfil padrão"],
    ["privacy", "Modo privacidade"],
    ["display", "Qualidade"],
    ["audio", "Áudio"],
    ["account", "Minha conta"],
    ["identity", "Identidade"],
    ["about", "Sobre o Zavel Remote"],
  ]) {
    await section(w, key);
    assert.equal(await w.page.textContent(".settings-body h3"), heading, key);
    assert.deepEqual(await w.page.$$eval('.settings-nav [aria-current="true"]', (b) => b.map((x) => x.dataset.section)), [key]);
  }
  await w.close();
});

test("each control saves a one-key patch of the right type", async () => {
  const w = await openSettings();
  const steps = [
    ["ui", () => w.page.selectOption("#setting-language", "en"), { language: "en" }],
    ["ui", () => w.page.selectOption("#setting-theme", "light"), { theme: "light" }],
    ["ui", () => w.page.click('input[data-setting="discovery_lan"]'), { discovery_lan: false }],
    ["connection", () => w.page.click('input[data-setting="allow_direct"]'), { allow_direct: false }],
    ["connection", () => w.page.fill("#setting-direct_port", "7090").then(() => w.page.press("#setting-direct_port", "Enter")), { direct_port: 7090 }],
    ["connection", () => w.page.fill("#setting-direct_port", "").then(() => w.page.press("#setting-direct_port", "Tab")), { direct_port: 0 }],
    ["connection", () => w.page.fill("#setting-server_url", " ws://127.0.0.1:9/v1/signal ").then(() => w.page.press("#setting-server_url", "Tab")), { server_url: " ws://127.0.0.1:9/v1/signal " }],
    ["access", () => w.page.check('input[name="interactive_access"][value="never"]'), { interactive_access: "never" }],
    ["access", () => w.page.click('input[data-setting="discovery_lan"]'), { discovery_lan: true }],
    ["access", () => w.page.fill("#setting-auto_disconnect_minutes", "").then(() => w.page.press("#setting-auto_disconnect_minutes", "Enter")), { auto_disconnect_minutes: 0 }],
    ["permissions", () => w.page.click('input[data-setting="perm_audio"]'), { perm_audio: false }],
    ["permissions", () => w.page.click('input[data-setting="perm_files"]'), { perm_files: true }],
    ["display", () => w.page.check('input[name="quality"][value="best"]'), { quality: "best" }],
    ["display", () => w.page.check('input[name="show_remote_cursor"][value="never"]'), { show_remote_cursor: "never" }],
    ["display", () => w.page.check('input[name="view_mode"][value="stretch"]'), { view_mode: "stretch" }],
    ["display", () => w.page.click('input[data-setting="fullscreen_on_start"]'), { fullscreen_on_start: true }],
    ["identity", () => w.page.fill("#setting-alias", 'Caio "<b>"').then(() => w.page.press("#setting-alias", "Enter")), { alias: 'Caio "<b>"' }],
  ];
  for (const [i, [key, act]] of steps.entries()) {
    await section(w, key);
    await act();
    await w.page.waitForFunction((n) => window.__fakeProgram.calls.filter((c) => c.command === "save_settings").length === n, i + 1);
  }
  const patches = (await w.calls("save_settings")).map((args) => args.patch);
  assert.deepEqual(patches, steps.map(([, , patch]) => patch));
  assert.equal(await w.page.getAttribute("html", "data-theme"), "light");
  // The two discovery boxes show the one key.
  await section(w, "ui");
  assert.equal(await w.page.isChecked('input[data-setting="discovery_lan"]'), true);
  await section(w, "about");
  assert.equal(await w.page.textContent(".about div:nth-child(4)"), 'Servidor:  ws://127.0.0.1:9/v1/signal ');
  await section(w, "identity");
  assert.equal(await w.page.inputValue("#setting-alias"), 'Caio "<b>"');
  assert.deepEqual(w.problems, []);
  await w.close();
});

test("text is saved only when the field is left; a render before that keeps it", async () => {
  const w = await openSettings({}, "identity");
  await w.page.fill("#setting-alias", "meio digitado");
  await w.emit("server-status", { state: "connecting", relay: null, message: null });
  assert.equal(await w.page.inputValue("#setting-alias"), "meio digitado");
  assert.deepEqual(await w.calls("save_settings"), []);
  await w.page.press("#setting-alias", "Tab");
  await saved(w);
  assert.deepEqual(await w.calls("save_settings"), [{ patch: { alias: "meio digitado" } }]);
  await w.close();
});

// A change of the server status rebuilds the whole window. The field being typed in keeps its
// text, its caret and the focus, and saves as if nothing had happened.
test("typing survives a re-render: text, caret and focus, in the connect box and the settings fields", async () => {
  const w = await openPage(env);
  const focused = () => w.page.evaluate(() => document.activeElement?.id || document.activeElement?.dataset.setting || null);
  const caret = () => w.page.evaluate(() => document.activeElement.selectionStart);
  const patches = [];
  // [section (null: the home screen), field, typed before the status, caret moves, typed after,
  //  the field's text at the end, the caret before the rest is typed (null: a field without
  //  one), how the field is left, the patch that leaving saves]
  for (const [where, field, before, left, rest, text, caretAt, leave, patch] of [
    [null, "#address", "12345", 2, "9", "123 945", 4, null, null],
    ["connection", "#setting-server_url", "ws://127.0.0.1:9/v1", 3, "X", "ws://127.0.0.1:9X/v1", 16, "Tab", { server_url: "ws://127.0.0.1:9X/v1" }],
    ["identity", "#setting-alias", "Caio", 0, "", "Caio", 4, "Enter", { alias: "Caio" }],
    ["identity", "#setting-alias", "Ana", 1, "", "Ana", 2, "Tab", { alias: "Ana" }],
    ["connection", "#setting-direct_port", "70", 0, "90", "7090", null, "Tab", { direct_port: 7090 }],
    ["access", "#unattended-password", "segredo", 0, "-123", "segredo-123", 7, null, null],
    ["ui", "#settings-search", "por", 0, "ta", "porta", 3, null, null],
  ]) {
    const row = `${where ?? "home"} ${field}`;
    if (where === null) {
      await w.page.click('[data-act="go-home"]');
    } else {
      if (!(await w.page.locator(".settings").count())) {
        await w.page.click('[data-act="menu"]');
        await w.page.click('.menu [data-act="settings"]');
      }
      await section(w, where);
    }
    await w.page.focus(field);
    await w.page.keyboard.press("Control+A");
    await w.page.keyboard.press("Backspace");
    await w.page.keyboard.type(before);
    for (let i = 0; i < left; i += 1) await w.page.keyboard.press("ArrowLeft");
    await w.emit("server-status", { state: "offline", relay: null, message: `mudou em ${row}` });
    assert.equal(await w.page.textContent(".tabbar .status"), "Desconectado do servidor", row); // the window was rebuilt
    assert.equal(await focused(), field.slice(1), row);
    if (caretAt !== null) assert.equal(await caret(), caretAt, row);
    await w.page.keyboard.type(rest);
    assert.equal(await w.page.inputValue(field), text, row);
    if (leave) await w.page.keyboard.press(leave);
    if (patch) {
      patches.push(patch);
      await saved(w, patches.length);
    }
  }
  // A focused checkbox keeps the focus too; its click is the last save.
  await section(w, "connection");
  await w.page.focus('input[data-setting="allow_direct"]');
  await w.emit("server-status", { state: "online", relay: "127.0.0.1:21117", message: null });
  assert.equal(await focused(), "allow_direct");
  await w.page.keyboard.press("Space");
  patches.push({ allow_direct: false });
  await saved(w, patches.length);
  assert.deepEqual((await w.calls("save_settings")).map((args) => args.patch), patches);
  assert.deepEqual(w.problems, []);
  await w.close();
});

// What leaving a number field with each entry saves; an entry that is no valid value of its key
// saves nothing and the field shows the stored value again.
test("number fields: only whole numbers in their key's range are saved", async () => {
  const w = await openSettings({ settings: { direct_port: 7080, auto_disconnect_minutes: 15 } }, "connection");
  const patches = [];
  for (const [where, key, typed, patch, shown] of [
    ["connection", "direct_port", "-", null, "7080"],
    ["connection", "direct_port", "1.5", null, "7080"],
    ["connection", "direct_port", "70000", null, "7080"],
    ["connection", "direct_port", "-7", null, "7080"],
    ["connection", "direct_port", "7090", { direct_port: 7090 }, "7090"],
    ["connection", "direct_port", "", { direct_port: 0 }, ""],
    ["connection", "direct_port", "1e3", { direct_port: 1000 }, "1e3"],
    ["access", "auto_disconnect_minutes", "-5", null, "15"],
    ["access", "auto_disconnect_minutes", "4294967296", null, "15"],
    ["access", "auto_disconnect_minutes", "30", { auto_disconnect_minutes: 30 }, "30"],
  ]) {
    const row = `${key} ${JSON.stringify(typed)}`;
    await section(w, where);
    const field = `#setting-${key}`;
    await w.page.focus(field);
    await w.page.keyboard.press("Control+A");
    await w.page.keyboard.press("Backspace");
    if (typed) await w.page.keyboard.type(typed);
    await w.page.keyboard.press("Tab");
    if (patch) {
      patches.push(patch);
      await saved(w, patches.length);
    }
    await w.page.waitForFunction(([f, v]) => document.querySelector(f).value === v, [field, shown], { timeout: 5000 }).catch(() => {});
    assert.equal(await w.page.inputValue(field), shown, row);
  }
  // The last save shows that nothing else was sent meanwhile.
  await w.page.click('input[data-setting="discovery_lan"]');
  patches.push({ discovery_lan: false });
  await saved(w, patches.length);
  assert.deepEqual((await w.calls("save_settings")).map((args) => args.patch), patches);
  await w.close();
});

test("stored values that match no choice: first option shown, no radio checked, nothing saved", async () => {
  const w = await openSettings({ settings: { language: "fr", theme: "dark", quality: "ultra" } });
  assert.equal(await w.page.inputValue("#setting-language"), "auto");
  await section(w, "display");
  assert.equal(await w.page.locator('input[name="quality"]:checked').count(), 0);
  assert.deepEqual(await w.calls("save_settings"), []);
  await w.close();
});

test("a refused save shows the program's text", async () => {
  const w = await openSettings({ fail: { save_settings: "invalid value: 7090, expected u16" } }, "connection");
  await w.page.fill("#setting-direct_port", "7090");
  await w.page.press("#setting-direct_port", "Enter");
  await w.page.waitForSelector(".toast.danger");
  assert.match((await w.toasts())[0].text, /^invalid value/);
  await w.close();
});

test("unattended password: length check, program's refusal, set, change and remove", async () => {
  const w = await openSettings({}, "access");
  const hint = () => w.page.textContent(".settings-body > div > p.hint");
  assert.equal(await hint(), "Sem senha: toda conexão precisa do seu aceite manual.");
  assert.equal(await w.page.textContent('label[for="unattended-password"]'), "Senha de acesso");
  assert.equal(await w.page.locator('[data-act="clear-password"]').count(), 0);

  await w.page.fill("#unattended-password", "1234567");
  await w.page.press("#unattended-password", "Enter"); // does nothing by itself
  await w.page.click('[data-act="set-password"]');
  assert.deepEqual((await w.toasts()).at(-1), { kind: "danger", text: "Use pelo menos 8 caracteres." });
  assert.equal(await w.page.inputValue("#unattended-password"), "1234567");
  assert.deepEqual(await w.calls("set_unattended_password"), []);

  // Four characters outside the BMP are 8 units for the page but 4 characters for the program.
  await w.page.fill("#unattended-password", "😀😀😀😀");
  await w.page.click('[data-act="set-password"]');
  await w.page.waitForFunction(() => document.querySelectorAll(".toast.danger").length === 2);
  assert.equal((await w.toasts()).at(-1).text, "a senha precisa ter pelo menos 8 caracteres");
  assert.equal(await hint(), "Sem senha: toda conexão precisa do seu aceite manual.");

  await w.page.fill("#unattended-password", "12345678");
  await w.page.click('[data-act="set-password"]');
  await w.page.waitForSelector(".toast.success");
  assert.equal((await w.toasts()).at(-1).text, "Senha definida.");
  assert.equal(await w.page.inputValue("#unattended-password"), "");
  assert.equal(await hint(), "Senha definida. Quem souber a senha entra sem precisar do seu aceite.");
  assert.equal(await w.page.textContent('label[for="unattended-password"]'), "Nova senha de acesso");
  assert.equal(await w.page.textContent('[data-act="set-password"]'), "Trocar senha");
  assert.equal(await w.page.evaluate(() => window.__fakeProgram.settings.unattended_enabled), true);

  await w.page.click('[data-act="clear-password"]');
  await w.page.waitForSelector(".toast.info");
  assert.equal((await w.toasts()).at(-1).text, "Senha removida.");
  assert.equal(await hint(), "Sem senha: toda conexão precisa do seu aceite manual.");
  assert.equal(await w.page.textContent('[data-act="set-password"]'), "Definir senha");
  const order = await w.page.evaluate(() => window.__fakeProgram.calls.map((c) => c.command).slice(7));
  assert.deepEqual(order, ["set_unattended_password", "set_unattended_password", "get_settings", "clear_unattended_password", "get_settings"]);
  await w.close();
});

test("identity and about show the stored values as text", async () => {
  const w = await openSettings({ settings: { server_url: 'wss://"<x>"/v1/signal' } }, "identity");
  assert.equal(await w.page.textContent(".settings-body .about .mono"), "482 913 057");
  await section(w, "about");
  assert.deepEqual(await w.page.$$eval(".about div", (d) => d.map((x) => x.textContent)), [
    "Zavel Remote 0.2.2",
    "Acesso remoto da Zavel · signal.zavel.remote",
    "Chave pública: q8Jx0m3u2f6S1hZ0rWcY7kLpT9vN4eA5bD2gH1iJ3kM=",
    'Servidor: wss://"<x>"/v1/signal',
  ]);
  await section(w, "connection");
  assert.equal(await w.page.inputValue("#setting-server_url"), 'wss://"<x>"/v1/signal');
  assert.equal(await w.page.textContent("#setting-server_url + .hint"), "Padrão: wss://signal.zavel.remote/v1/signal");
  await section(w, "account");
  await w.page.click('[data-act="sso"]');
  assert.equal((await w.toasts()).at(-1).text, "SSO do ZavelERP chega na fase 4.");
  await w.close();
});
