#include "desktop_entry.hpp"

#include "zr/protocol/utf8.hpp"

namespace zr::framework::detail {
namespace {

// Characters that make the launcher's word splitting need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

Status check_word(std::string_view word) {
  if (zr::protocol::utf8_fault(word)) return fail("texto que não é UTF-8 válido na linha de início automático");
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
      return fail("caractere de controle na linha de início automático");
    }
  }
  return {};
}

// The quoting rules of the Exec key: a word with a reserved character goes in double quotes,
// inside which '"', '`', '$' and '\' take a backslash; "%" is doubled everywhere.
std::string quote_word(std::string_view word) {
  const bool quoted = word.empty() || word.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quoted) out += '"';
  for (const char c : word) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quoted) out += '"';
  return out;
}

// The escapes of every string value, applied over the quoted line.
std::string escape_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// What escape_value() undoes, and "\s" for a space, which other writers use.
std::string unescape_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      default: out += '\\'; out += text[i];
    }
  }
  return out;
}

std::string undouble_percent(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    out += word[i];
    if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') ++i;
  }
  return out;
}

// The raw value of `key` in the [Desktop Entry] group (the first one, should there be more).
std::optional<std::string_view> entry_value(std::string_view text, std::string_view key) {
  bool in_entry_group = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_entry_group || equals == std::string_view::npos) continue;
    if (trim(line.substr(0, equals)) == key) return trim(line.substr(equals + 1));
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> exec_value(const std::vector<std::string>& words) {
  if (words.empty()) return fail("linha de início automático sem programa");
  std::string line;
  for (const std::string& word : words) {
    if (Status ok = check_word(word); !ok) return fail(ok.error());
    if (!line.empty()) line += ' ';
    line += quote_word(word);
  }
  return escape_value(line);
}

Result<std::string> autostart_entry(std::string_view name, const std::vector<std::string>& words) {
  if (Status ok = check_word(name); !ok) return fail(ok.error());
  auto exec = exec_value(words);
  if (!exec) return exec;
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
  text += escape_value(name);
  text += "\nExec=";
  text += exec.value();
  text += "\nTerminal=false\n";
  return text;
}

bool entry_enabled(std::string_view text) {
  const auto hidden = entry_value(text, "Hidden");
  return !hidden || *hidden != "true";
}

std::optional<std::vector<std::string>> exec_words(std::string_view text) {
  const auto raw = entry_value(text, "Exec");
  if (!raw) return std::nullopt;
  const std::string line = unescape_value(*raw);
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    std::string word;
    if (line[at] == '"') {
      ++at;
      for (;;) {
        if (at == line.size()) return std::nullopt;  // no closing quote
        const char c = line[at++];
        if (c == '"') break;
        if (c == '\\' && at < line.size() && std::string_view("\"`$\\").find(line[at]) != std::string_view::npos) {
          word += line[at++];
          continue;
        }
        word += c;
      }
    } else {
      while (at < line.size() && line[at] != ' ') word += line[at++];
    }
    words.push_back(undouble_percent(word));
  }
  return words;
}

}  // namespace zr::framework::detail
