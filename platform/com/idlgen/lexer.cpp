/*
 * Turns the text of an IDL file into a flat list of tokens, each stamped with the file and line it
 * starts on. One loop skips blanks and comments, looks at the next character and hands numbers,
 * strings and uuid arguments to their own readers. The loop and the readers share a single read
 * position and current line, so each reader must leave the position just past what it took. The
 * first error throws IdlError, and no partial list comes back.
 */
#include "platform/com/idlgen/lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace qv::idl {
namespace {

// The casts matter: the <cctype> functions are undefined for negative values, which a plain char
// can hold for non-ASCII bytes.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Lexer {
 public:
  Lexer(std::string_view src, const std::string& file) : src_(src) { where_.file = file; where_.line = 1; }

  std::vector<Token> Run() {
    std::vector<Token> out;
    for (;;) {
      SkipSpaceAndComments();
      Token t;
      // Taken after the skip, so the token gets the line it starts on, not the one where the
      // previous token ended.
      t.where = where_;
      if (pos_ >= src_.size()) {
        // The list ends with this token, which has only a location, so even an empty source yields
        // one token.
        out.push_back(t);
        return out;
      }
      const char c = src_[pos_];
      if (IsIdentStart(c)) {
        const std::size_t start = pos_;
        while (pos_ < src_.size() && IsIdentChar(src_[pos_])) ++pos_;
        t.kind = TokenKind::kIdentifier;
        t.text = std::string(src_.substr(start, pos_ - start));
        out.push_back(t);
        // An unquoted identifier has to be read specially: by the ordinary rules a group such as
        // 12ab would be rejected as a malformed number.
        if (t.text == "uuid") ReadUuidArgument(out);
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && pos_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
        ReadNumber(t);
        out.push_back(t);
      } else if (c == '"') {
        ReadString(t);
        out.push_back(t);
      } else if (c == '#') {
        throw IdlError(where_, "preprocessor lines are not supported; use import \"file.idl\";");
      } else if (std::string_view("[](){},;:*=-<>.").find(c) != std::string_view::npos) {
        t.kind = TokenKind::kPunct;
        t.text = std::string(1, c);
        ++pos_;
        out.push_back(t);
      } else {
        throw IdlError(where_, std::string("unexpected character '") + c + "'");
      }
    }
  }

 private:
  void SkipSpaceAndComments() {
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      if (c == '\n') {
        ++where_.line;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (src_.substr(pos_, 2) == "//") {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else if (src_.substr(pos_, 2) == "/*") {
        // Kept so that an unclosed comment is reported where it opens, not at the end of the file.
        const Location start = where_;
        pos_ += 2;
        for (;;) {
          if (pos_ >= src_.size()) throw IdlError(start, "comment is not closed");
          if (src_.substr(pos_, 2) == "*/") {
            pos_ += 2;
            break;
          }
          if (src_[pos_] == '\n') ++where_.line;
          ++pos_;
        }
      } else {
        return;
      }
    }
  }

  void ReadUuidArgument(std::vector<Token>& out) {
    SkipSpaceAndComments();
    if (pos_ >= src_.size() || src_[pos_] != '(') return;  // the parser reports it
    Token open;
    open.kind = TokenKind::kPunct;
    open.text = "(";
    open.where = where_;
    out.push_back(open);
    ++pos_;
    SkipSpaceAndComments();
    Token value;
    value.kind = TokenKind::kUuid;
    value.where = where_;
    while (pos_ < src_.size() && (std::isxdigit(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '-')) {
      value.text += src_[pos_++];
    }
    // The text is not checked here and may be empty, for example when the argument is quoted. The
    // closing parenthesis is left to the main loop.
    out.push_back(value);
  }

  void ReadNumber(Token& t) {
    const std::size_t start = pos_;
    const bool hex = src_.substr(pos_, 2) == "0x" || src_.substr(pos_, 2) == "0X";
    if (hex) pos_ += 2;
    bool real = false;
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      if (hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (!hex && (c == '.' || c == 'e' || c == 'E')) {
        real = true;
        ++pos_;
        // A sign belongs to the number only right after the exponent letter: 1e-5 is one token,
        // 1-5 is three.
        if ((c == 'e' || c == 'E') && pos_ < src_.size() && (src_[pos_] == '-' || src_[pos_] == '+')) ++pos_;
      } else {
        break;
      }
    }
    // "0x" alone would otherwise read as 0.
    const bool no_digits = hex && pos_ == start + 2;
    // Integer suffixes of C (L, U) are accepted and ignored.
    while (pos_ < src_.size() && (src_[pos_] == 'L' || src_[pos_] == 'l' || src_[pos_] == 'U' || src_[pos_] == 'u')) {
      ++pos_;
    }
    const std::string text(src_.substr(start, pos_ - start));
    // Rejects 12ab outright instead of splitting it into 12 and ab.
    if (pos_ < src_.size() && IsIdentChar(src_[pos_])) {
      throw IdlError(where_, "malformed number '" + text + src_[pos_] + "...'");
    }
    if (no_digits) throw IdlError(where_, "malformed number '" + text + "'");
    t.text = text;
    // strtod and strtoull set errno on a range error but never clear it.
    errno = 0;
    if (real) {
      t.kind = TokenKind::kReal;
      char* end = nullptr;
      t.real = std::strtod(text.c_str(), &end);
      // The scan above lets 1.2.3 or 1.5L through; strtod stops early on both, so they are
      // rejected here.
      if (errno != 0 || *end != '\0') throw IdlError(where_, "malformed number '" + text + "'");
    } else {
      t.kind = TokenKind::kInteger;
      char* end = nullptr;
      // Base 10 is explicit, so 010 is ten, not octal eight. Parsing stops at a suffix.
      const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
      if (errno != 0 || v > 0xFFFFFFFFFFFFFFFFull) throw IdlError(where_, "number '" + text + "' is too large");
      t.integer = static_cast<std::int64_t>(v);
      // Hex may use all 64 bits, so 0xFFFFFFFFFFFFFFFF is stored as -1, while decimals must fit
      // the signed range.
      if (!hex && v > static_cast<unsigned long long>(INT64_MAX)) {
        throw IdlError(where_, "number '" + text + "' is too large");
      }
    }
  }

  void ReadString(Token& t) {
    t.kind = TokenKind::kString;
    ++pos_;
    for (;;) {
      // A string cannot span lines, so the line count needs no update in this function.
      if (pos_ >= src_.size() || src_[pos_] == '\n') throw IdlError(t.where, "string is not closed");
      const char c = src_[pos_++];
      if (c == '"') return;
      if (c != '\\') {
        t.text += c;
        continue;
      }
      if (pos_ >= src_.size()) throw IdlError(t.where, "string is not closed");
      const char e = src_[pos_++];
      switch (e) {
        case 'n': t.text += '\n'; break;
        case 't': t.text += '\t'; break;
        case 'r': t.text += '\r'; break;
        case '\\': t.text += '\\'; break;
        case '"': t.text += '"'; break;
        case '\'': t.text += '\''; break;
        default: throw IdlError(where_, std::string("unknown escape '\\") + e + "' in string");
      }
    }
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  Location where_;
};

}  // namespace

std::vector<Token> Tokenize(std::string_view source, const std::string& file) {
  return Lexer(source, file).Run();
}

}  // namespace qv::idl
