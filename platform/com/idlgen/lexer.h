#pragma once
// Splits IDL text into tokens. Comments (// and /* */) are skipped. The
// argument of uuid(...) is taken whole as one token, because a GUID such as
// 45F5-8C40 is not made of ordinary tokens.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/idlgen/diagnostics.h"

namespace qv::idl {

enum class TokenKind { kIdentifier, kInteger, kReal, kString, kUuid, kPunct, kEnd };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // identifier, punctuation, string contents (unescaped), uuid text
  std::int64_t integer = 0;
  double real = 0;
  Location where;
};

std::vector<Token> Tokenize(std::string_view source, const std::string& file);

}  // namespace qv::idl
