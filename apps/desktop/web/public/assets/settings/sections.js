// The controls of each settings section.

import { state } from "../main/state.js";
import { selectField, textField, checkField, radioField } from "./controls.js";
import { el } from "../lib/dom.js";
import { icon, mainIcons } from "../lib/icons.js";
import { hostOf } from "../lib/format.js";
import { DEFAULT_SERVER_URL } from "../lib/build-values.js";

const h3 = (text) => el("h3", null, text);
const hint = (text) => el("p", { class: "hint" }, text);
const section = (...children) => el("div", null, ...children);

const SECTIONS = {
  ui: () =>
    section(
      h3("Idioma"),
      selectField("Idioma", "language", [
        ["auto", "Seleção automática"],
        ["pt-BR", "Português (Brasil)"],
        ["en", "English"],
      ]),
      h3("Tema"),
      selectField("Tema", "theme", [
        ["system", "Usar as configurações do sistema"],
        ["light", "Claro"],
        ["dark", "Escuro"],
      ]),
      h3("Outros"),
      checkField("Mostrar notificações de convites recebidos", "discovery_lan"),
    ),

  connection: () =>
    section(
      h3("Geral"),
      checkField("Permitir conexões diretas", "allow_direct"),
      textField("Porta local", "direct_port", "Usada para conexões diretas na mesma rede.", "number", { max: 65535 }),
      h3("Servidor"),
      textField("Servidor de sinalização", "server_url", `Padrão: ${DEFAULT_SERVER_URL}`),
    ),

  access: () => {
    const hasPassword = state.hasUnattendedPassword;
    return section(
      el("div", { class: "lock-banner" }, icon(mainIcons.lock), " Alterações aqui exigem confirmação do administrador do computador."),
      h3("Acesso interativo"),
      radioField("interactive_access", [
        ["always", "Sempre exibir solicitações de sessão"],
        ["window_open", "Apenas exibir solicitações se a janela estiver aberta"],
        ["never", "Nunca exibir solicitações de sessão"],
      ]),
      h3("Acesso não supervisionado"),
      hint(
        hasPassword
          ? "Senha definida. Quem souber a senha entra sem precisar do seu aceite."
          : "Sem senha: toda conexão precisa do seu aceite manual.",
      ),
      el(
        "div",
        { class: "field" },
        el("label", { for: "unattended-password" }, hasPassword ? "Nova senha de acesso" : "Senha de acesso"),
        el("input", {
          class: "input",
          id: "unattended-password",
          type: "password",
          placeholder: "Mínimo de 8 caracteres",
          autocomplete: "new-password",
        }),
        el("div", { class: "hint" }, "A senha nunca sai deste computador: só um hash (Argon2) é guardado e verificado."),
      ),
      el(
        "div",
        { class: "row" },
        el("button", { class: "btn btn--primary", "data-act": "set-password" }, hasPassword ? "Trocar senha" : "Definir senha"),
        hasPassword && el("button", { class: "btn btn--danger", "data-act": "clear-password" }, "Remover senha"),
      ),
      h3("Descoberta de dispositivos"),
      checkField("Pesquisar na rede local por outros usuários Zavel Remote", "discovery_lan"),
      h3("Auto-desconectar"),
      textField("Encerrar sessões recebidas após (minutos de inatividade, 0 = nunca)", "auto_disconnect_minutes", null, "number", {
        max: 4294967295,
      }),
    );
  },

  permissions: () =>
    section(
      h3("Perfil padrão"),
      el("div", { class: "hint lead" }, "Usuários remotos têm permissão para…"),
      checkField("Ouvir o áudio do meu computador", "perm_audio"),
      checkField("Controlar o teclado e o mouse do meu computador", "perm_input"),
      checkField("Reiniciar meu computador", "perm_restart", true),
      checkField("Bloquear o teclado e o mouse do meu computador", "perm_lock_input", true),
      checkField("Ativar modo privacidade", "perm_privacy", true),
      checkField("Acessar a área de transferência", "perm_clipboard"),
      checkField("Transferir arquivos pela área de transferência", "perm_files", true),
      checkField("Gravar a sessão", "perm_record"),
    ),

  privacy: () =>
    section(
      h3("Modo privacidade"),
      hint(
        "Durante uma sessão com modo privacidade, a tela deste computador fica escura para quem estiver fisicamente na frente dele. Disponível na fase de sessão.",
      ),
    ),

  display: () =>
    section(
      h3("Qualidade"),
      radioField("quality", [
        ["best", "Melhor qualidade de áudio e vídeo"],
        ["balanced", "Equilíbrio entre qualidade e tempo de reação"],
        ["fast", "Menor tempo de reação"],
      ]),
      h3("Auxílios visuais"),
      radioField("show_remote_cursor", [
        ["never", "Desativar cursor remoto"],
        ["always", "Mostrar cursor remoto"],
        ["auto", "Mostrar cursor remoto automaticamente"],
      ]),
      h3("Modo de visualização"),
      radioField("view_mode", [
        ["original", "Tamanho original"],
        ["shrink", "Otimizar visualização (encolher)"],
        ["stretch", "Otimizar uso do monitor (esticar)"],
      ]),
      h3("Tela cheia"),
      checkField("Iniciar novas sessões em modo tela cheia", "fullscreen_on_start"),
    ),

  audio: () => section(h3("Áudio"), hint("Transmissão de áudio chega na fase 2.")),

  recording: () => section(h3("Gravação de tela"), hint("Gravação de sessões chega na fase 2.")),

  account: () =>
    section(
      h3("Minha conta"),
      hint("Entre com sua conta ZavelERP para ver os dispositivos da sua empresa."),
      el("div", { class: "row" }, el("button", { class: "btn btn--primary", "data-act": "sso" }, "Entrar com ZavelERP (SSO)")),
    ),

  identity: () =>
    section(
      h3("Identidade"),
      textField("Nome exibido (alias)", "alias", "Mostrado para quem recebe sua solicitação de conexão."),
      el(
        "div",
        { class: "field" },
        el("label", null, "ID deste dispositivo"),
        el("div", { class: "about" }, el("span", { class: "mono" }, state.identity?.device_id_formatted ?? "")),
      ),
    ),

  about: () =>
    section(
      h3("Sobre o Zavel Remote"),
      el(
        "div",
        { class: "about" },
        el("div", null, `Zavel Remote ${state.appVersion}`),
        el("div", null, `Acesso remoto da Zavel · ${hostOf(DEFAULT_SERVER_URL)}`),
        el("div", { class: "mono" }, `Chave pública: ${state.identity?.public_key ?? ""}`),
        el("div", { class: "mono" }, `Servidor: ${state.settings?.server_url ?? ""}`),
      ),
    ),
};

// Any key without a section of its own shows "about".
export function renderSettingsSection(key) {
  const build = Object.hasOwn(SECTIONS, key) ? SECTIONS[key] : SECTIONS.about;
  return build();
}
