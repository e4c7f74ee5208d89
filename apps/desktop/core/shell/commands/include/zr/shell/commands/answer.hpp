#pragma once
// What a command body answers: the result as JSON text (records keep their key order byte for
// byte), or the error text the page shows unchanged.
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::shell {

using Answer = Result<std::string, std::string>;

inline constexpr std::string_view kNotYetAvailable = "ainda não disponível";

// The failing side of a result whose error is a plain text.
inline Failure<std::string> refuse(std::string text) { return {std::move(text)}; }

inline Answer answer_null() { return std::string("null"); }
inline Answer answer_bool(bool value) { return std::string(value ? "true" : "false"); }
// The text as a JSON string (broken UTF-8 becomes U+FFFD).
Answer answer_text(std::string_view text);
inline Answer answer_error(std::string text) { return refuse(std::move(text)); }
// The call's rejection value: the error text as a JSON string.
std::string error_json(std::string_view text);

}  // namespace zr::shell
