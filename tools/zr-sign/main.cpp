// zr-sign: release signing.
//   zr-sign keygen --secret FILE [--public FILE]   new key pair; prints the public key setting
//   zr-sign sign --secret FILE --file ARCHIVE      writes ARCHIVE.sig, prints its Base64 text
//   zr-sign feed --version V --url URL --sig FILE [--notes TEXT] [--date RFC3339]
//                                                  prints the release document
// The secret key file is written 0600 and never overwritten; keep it out of the repository.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "zr/base/base64.hpp"
#include "zr/framework/updater/release_date.hpp"
#include "zr/framework/updater/release_document.hpp"
#include "zr/framework/updater/release_signing.hpp"
#include "zr/framework/updater/semver.hpp"

namespace {

using namespace zr::framework::updater;

int failed(const std::string& text) {
  std::cerr << "zr-sign: " << text << "\n";
  return 1;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  out = bytes.str();
  return true;
}

// Creates the file (refusing an existing one) with `mode` and writes `text`.
bool write_new(const std::string& path, const std::string& text, mode_t mode) {
  // O_EXCL makes the existence check and the creation one step, so an existing key cannot be
  // overwritten. Passing the mode here means the file never exists with wider permissions.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // A short write counts as a failure, and fsync pushes the bytes to disk before success is
  // reported.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // close() comes first in the expression so that the descriptor is released even when the write
  // failed.
  return ::close(fd) == 0 && ok;
}

bool write_replace(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Looking up a flag that was not given inserts an empty string, so missing and empty options are
// treated alike. That is also why the map is passed as non-const.
int keygen(std::map<std::string, std::string>& opt) {
  if (opt["--secret"].empty()) return failed("falta --secret");
  const SecretKey key = generate_secret_key();
  // The secret is stored before anything public is written or printed, so no public key is given
  // out for a secret that was not saved.
  if (!write_new(opt["--secret"], secret_key_text(key), 0600)) {
    return failed("não foi possível criar " + opt["--secret"] + ": " + std::strerror(errno));
  }
  const PublicKey pub = key.public_key();
  if (!opt["--public"].empty() && !write_replace(opt["--public"], public_key_text(pub, public_key_comment(pub.key_id)))) {
    return failed("não foi possível gravar " + opt["--public"]);
  }
  std::cout << public_key_setting(pub) << "\n";
  return 0;
}

int sign(std::map<std::string, std::string>& opt) {
  std::string secret_text, artifact;
  if (!read_file(opt["--secret"], secret_text)) return failed("não foi possível ler a chave secreta " + opt["--secret"]);
  if (!read_file(opt["--file"], artifact)) return failed("não foi possível ler " + opt["--file"]);
  auto key = read_secret_key_text(secret_text);
  if (!key) return failed(key.error().describe());
  std::string name = opt["--file"];
  // "out/app.tar.gz" has its last slash at 3, which leaves "app.tar.gz". Without a slash,
  // find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  name = name.substr(name.find_last_of('/') + 1);
  const std::string comment = "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + name;
  // The comment, holding the time in seconds and the bare file name, is handed to the signing call
  // together with the archive bytes.
  const std::string text = signature_text(sign_artifact(*key, zr::as_bytes(artifact), comment));
  if (!write_replace(opt["--file"] + ".sig", text)) return failed("não foi possível gravar " + opt["--file"] + ".sig");
  std::cout << zr::base64::encode(zr::as_bytes(text)) << "\n";
  return 0;
}

// Nothing reaches standard output until every check has passed, so a redirected output holds
// either a whole document or nothing.
int feed(std::map<std::string, std::string>& opt) {
  auto version = parse_semver(opt["--version"]);
  if (!version) return failed(version.error().describe());
  std::string sig;
  if (!read_file(opt["--sig"], sig)) return failed("não foi possível ler " + opt["--sig"]);
  // Parsed only as a check. The document carries the file's own bytes in Base64, the same text
  // that `sign` prints for that signature.
  if (auto parsed = read_signature_text(sig); !parsed) return failed(parsed.error().describe());
  if (opt["--url"].empty()) return failed("falta --url");
  // The ordered type keeps the keys in the order they are added; the plain json type would sort
  // them.
  nlohmann::ordered_json doc;
  doc["version"] = version->to_string();
  if (!opt["--notes"].empty()) doc["notes"] = opt["--notes"];
  if (!opt["--date"].empty()) {
    // The date is checked here but written exactly as given, whereas the version above is written
    // in its parsed form.
    if (auto date = parse_rfc3339(opt["--date"]); !date) return failed(date.error().describe());
    doc["pub_date"] = opt["--date"];
  }
  // The entry goes under the first of the keys platform_keys() returns. Indexing creates the
  // "platforms" object on the way.
  doc["platforms"][platform_keys()[0]] = {{"url", opt["--url"]}, {"signature", zr::base64::encode(zr::as_bytes(sig))}};
  std::cout << doc.dump(2) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "uso: zr-sign keygen|sign|feed [opções]\n";
    return 2;
  }
  std::map<std::string, std::string> opt;
  // Options are read as flag and value pairs after the command. A repeated flag keeps its last
  // value, and a final flag without a value is not stored, so `keygen --secret` reports the option
  // as missing.
  for (int i = 2; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
  const std::string command = argv[1];
  if (command == "keygen") return keygen(opt);
  if (command == "sign") return sign(opt);
  if (command == "feed") return feed(opt);
  // Exit code 2 marks wrong usage, and 1 marks a command that started and failed.
  std::cerr << "comando desconhecido: " << command << "\n";
  return 2;
}
