/*
 * Turns a Handover into a framed message and back. Encoding builds the body first, checking each
 * string as it is added, and puts the header in front last, once the body's size is known.
 * Decoding takes two steps because the body's length is in the header: decode_handover_header
 * yields it, then decode_handover_body takes exactly that many bytes. Both directions apply the
 * same limits on count, size and NUL bytes.
 */
#include "handover_message.hpp"

namespace zr::framework::single_instance {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// Reads the first four bytes unchecked, so callers make sure they are there. The cast to uint8_t
// keeps a byte such as 0xff from being sign-extended where char is signed, which would overwrite
// the higher bits.
std::uint32_t get_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

// Reads strings off the front of the body.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : rest_(body) {}
  bool u32(std::uint32_t& value) {
    if (rest_.size() < 4) return false;
    value = get_u32(rest_);
    rest_.remove_prefix(4);
    return true;
  }
  bool text(std::string& value) {
    std::uint32_t length = 0;
    // The length is compared with what is left before any copy, so a length of 0xffffffff fails
    // here instead of asking for that much memory.
    if (!u32(length) || length > rest_.size()) return false;
    value.assign(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return value.find('\0') == std::string::npos;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

Result<std::string> encode_handover(const Handover& handover) {
  // The extra one is the working directory, which travels as the first string, so at most 4095
  // arguments fit.
  if (handover.args.size() + 1 > kMaxHandoverStrings) return fail("argumentos demais para a outra instância");
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(handover.args.size() + 1));
  auto add = [&](const std::string& text) -> Status {
    if (text.find('\0') != std::string::npos) return fail("argumento com byte nulo");
    // The 4 is the string's own length field. A folder "/" without arguments makes a body of 4 + 4
    // + 1 = 9 bytes.
    if (body.size() + 4 + text.size() > kMaxHandoverBody) return fail("argumentos longos demais para a outra instância");
    put_u32(body, static_cast<std::uint32_t>(text.size()));
    body += text;
    return {};
  };
  if (auto added = add(handover.cwd); !added) return fail(added.error());
  for (const std::string& arg : handover.args) {
    if (auto added = add(arg); !added) return fail(added.error());
  }
  std::string message(kHandoverMagic);
  put_u32(message, static_cast<std::uint32_t>(body.size()));
  return message + body;
}

Result<std::size_t> decode_handover_header(std::string_view header) {
  if (header.size() != kHandoverHeaderSize || header.substr(0, 4) != kHandoverMagic)
    return fail("mensagem de outra instância inválida", "cabeçalho");
  const std::uint32_t length = get_u32(header.substr(4));
  if (length > kMaxHandoverBody) return fail("mensagem de outra instância inválida", "longa demais");
  return std::size_t{length};
}

Result<Handover> decode_handover_body(std::string_view body) {
  BodyReader reader(body);
  std::uint32_t count = 0;
  if (!reader.u32(count) || count == 0 || count > kMaxHandoverStrings)
    return fail("mensagem de outra instância inválida", "contagem");
  Handover handover;
  if (!reader.text(handover.cwd)) return fail("mensagem de outra instância inválida", "pasta");
  // Starts at 1 because the folder used up the first string: a count of 3 means the folder and two
  // arguments. A count larger than the strings present ends at the first failed read.
  for (std::uint32_t i = 1; i < count; ++i) {
    std::string arg;
    if (!reader.text(arg)) return fail("mensagem de outra instância inválida", "argumento");
    handover.args.push_back(std::move(arg));
  }
  if (!reader.done()) return fail("mensagem de outra instância inválida", "bytes a mais");
  return handover;
}

}  // namespace zr::framework::single_instance
