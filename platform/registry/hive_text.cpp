/*
 * Turns a registry key tree into editable text and back. The text starts with a header line
 * carrying the generation, followed by one bracketed section per key with its full path and then a
 * line per value. Writing walks the tree depth first and picks a readable form for a value only
 * when the reader can rebuild the same bytes from it; other data goes out as hex with its type
 * number. Reading goes line by line: a section line chooses the current key, value lines fill it,
 * and the first line that makes no sense fails the whole text. The generation can also be read
 * alone from the start of a file.
 */
#include "platform/registry/hive_text.h"

#include <cstdio>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace qv::registry {
namespace {

// The format number is compared as part of this prefix, so a file with another format number is
// refused at its first line.
constexpr std::string_view kHeaderPrefix = "QuorvaneRegistry format=1 generation=";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes exactly `digits` digits, highest first, with leading zeros: 0x1b with 4 digits gives
// 001b. Bits above those digits are dropped.
void AppendHex(std::string& out, unsigned value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// Calls emit(code unit) for units that need an escape and appends the rest
// as UTF-8; valid surrogate pairs stay literal.
template <class Escape>
void AppendEscaped(std::string& out, std::u16string_view s, Escape escape) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      // Joins the two halves into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      text::AppendUtf8(out, cp);
      ++i;
    } else if (!escape(out, c)) {
      text::AppendUtf8(out, c);
    }
  }
}

void AppendQuoted(std::string& out, std::u16string_view s) {
  out += '"';
  AppendEscaped(out, s, [](std::string& o, char16_t c) {
    switch (c) {
      case u'\\': o += "\\\\"; return true;
      case u'"': o += "\\\""; return true;
      case u'\n': o += "\\n"; return true;
      case u'\r': o += "\\r"; return true;
      case u'\t': o += "\\t"; return true;
      default: break;
    }
    // Control characters are escaped so that a value cannot break its line. A surrogate without
    // its partner has no valid UTF-8 form, so it is kept as its bare code unit.
    if (c < 0x20 || c == 0x7F || IsHighSurrogate(c) || IsLowSurrogate(c)) {
      o += "\\u";
      AppendHex(o, c, 4);
      return true;
    }
    return false;
  });
  out += '"';
}

void AppendKeyName(std::string& out, std::u16string_view s) {
  AppendEscaped(out, s, [](std::string& o, char16_t c) {
    // The percent sign starts an escape here, so it is written as %25. Two digits are enough
    // because these characters are all below 0x80.
    if (c < 0x20 || c == 0x7F || c == u'%') {
      o += '%';
      AppendHex(o, c, 2);
      return true;
    }
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // The u is not a hex digit, so the reader can tell this four-digit form from the two-digit
      // one.
      o += "%u";
      AppendHex(o, c, 4);
      return true;
    }
    return false;
  });
}

// Puts units together low byte first, whatever the machine's own byte order. An odd last byte
// would be dropped, so callers check for an even size beforehand.
std::u16string UnitsOf(const std::vector<BYTE>& data) {
  std::u16string units(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return units;
}

void AppendUnits(std::vector<BYTE>& data, std::u16string_view units) {
  for (char16_t u : units) {
    data.push_back(static_cast<BYTE>(u & 0xFF));
    data.push_back(static_cast<BYTE>(u >> 8));
  }
}

// The text of a NUL-terminated string value without its NUL, when the data
// is exactly that.
std::optional<std::u16string> TerminatedText(const std::vector<BYTE>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string units = UnitsOf(data);
  // The first NUL must be the last unit. This turns away both data without a NUL and data with one
  // inside, such as a, NUL, b, NUL, which the quoted form would not give back unchanged.
  if (units.find(u'\0') != units.size() - 1) return std::nullopt;
  units.pop_back();
  return units;
}

// The strings of a double-NUL-terminated list, when the data is exactly one.
std::optional<std::vector<std::u16string>> MultiText(const std::vector<BYTE>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string units = UnitsOf(data);
  if (units.back() != u'\0') return std::nullopt;
  units.pop_back();
  std::vector<std::u16string> list;
  // A single NUL is a list of no strings, whereas two NULs are a list of one empty string. The two
  // are kept apart so that each is written back with its own length.
  if (units.empty()) return list;
  if (units.back() != u'\0') return std::nullopt;
  units.pop_back();
  // Both closing NULs are gone by now, so the NULs left are separators: a, NUL, b, NUL, NUL has
  // become a, NUL, b and gives two strings. Empty strings in the middle are kept.
  std::size_t start = 0;
  for (;;) {
    std::size_t end = units.find(u'\0', start);
    if (end == std::u16string::npos) {
      list.push_back(units.substr(start));
      break;
    }
    list.push_back(units.substr(start, end - start));
    start = end + 1;
  }
  return list;
}

std::uint64_t LittleEndian(const std::vector<BYTE>& data) {
  std::uint64_t v = 0;
  for (std::size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
  return v;
}

// Writes the value in the form for its type when the data fits that form exactly, and otherwise
// falls through to the hex form at the end. A REG_SZ holding the bytes 61 00, with no NUL, becomes
// hex(1):61,00.
void AppendValueLine(std::string& out, const Value& v) {
  if (v.name.empty())
    out += '@';
  else
    AppendQuoted(out, v.name);
  out += '=';
  if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
    if (auto text = TerminatedText(v.data)) {
      if (v.type == REG_EXPAND_SZ) out += "expand:";
      AppendQuoted(out, *text);
      out += '\n';
      return;
    }
  } else if (v.type == REG_MULTI_SZ) {
    if (auto list = MultiText(v.data)) {
      out += "multi:";
      for (std::size_t i = 0; i < list->size(); ++i) {
        if (i) out += ',';
        AppendQuoted(out, (*list)[i]);
      }
      out += '\n';
      return;
    }
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    out += "dword:";
    // The bytes 01 02 00 00 read as 0x201 and are written as 00000201.
    AppendHex(out, static_cast<unsigned>(LittleEndian(v.data)), 8);
    out += '\n';
    return;
  } else if (v.type == REG_QWORD && v.data.size() == 8) {
    std::uint64_t q = LittleEndian(v.data);
    out += "qword:";
    // AppendHex takes an unsigned, so the 64 bits go out as two halves, the high one first.
    AppendHex(out, static_cast<unsigned>(q >> 32), 8);
    AppendHex(out, static_cast<unsigned>(q & 0xFFFFFFFFu), 8);
    out += '\n';
    return;
  }
  if (v.type == REG_BINARY) {
    out += "hex:";
  } else {
    out += "hex(";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v.type));
    out += buf;
    out += "):";
  }
  for (std::size_t i = 0; i < v.data.size(); ++i) {
    if (i) out += ',';
    AppendHex(out, v.data[i], 2);
  }
  out += '\n';
}

// Writes a key before its subkeys, each under its full path. A key without values still gets its
// section line, or it would be lost on the next load. The root has an empty path and appears as
// [].
void AppendKey(std::string& out, const Key& key, std::vector<const std::u16string*>& path) {
  out += "\n[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += '\\';
    AppendKeyName(out, *path[i]);
  }
  out += "]\n";
  for (const Value& v : key.values()) AppendValueLine(out, v);
  for (const auto& [name, sub] : key.subkeys()) {
    // The path borrows the names from the tree, which must not change during the walk. Each push
    // is undone after the call, so the next sibling starts from the parent's path.
    path.push_back(&sub->name());
    AppendKey(out, *sub, path);
    path.pop_back();
  }
}

// --- Parsing -------------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly `digits` hex digits at pos.
bool ReadHex(std::string_view s, std::size_t& pos, int digits, std::uint64_t* out) {
  // The position moves only when all the digits were good, so a failed read leaves it where it
  // was.
  if (pos + digits > s.size()) return false;
  std::uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexDigit(s[pos + i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<unsigned>(d);
  }
  pos += digits;
  *out = v;
  return true;
}

// A cursor over one line. A failed Take leaves the cursor in place, but a failed Quoted or
// HexBytes may stop midway, so the caller then gives up the line.
class LineParser {
 public:
  explicit LineParser(std::string_view line) : s_(line) {}

  // Blanks may separate the items of a line edited by hand.
  void SkipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == s_.size();
  }
  bool Take(std::string_view token) {
    if (s_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  bool Peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  // Collects plain bytes and converts them a run at a time, because one character may span several
  // UTF-8 bytes. Fails on an unknown escape or when the line ends before the closing quote.
  bool Quoted(std::u16string* out) {
    SkipBlanks();
    if (!Take("\"")) return false;
    out->clear();
    std::string pending;
    auto flush = [&] {
      *out += text::Utf8ToUtf16(pending);
      pending.clear();
    };
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') {
        flush();
        return true;
      }
      if (c != '\\') {
        pending += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      char16_t unit;
      switch (e) {
        case '\\': unit = u'\\'; break;
        case '"': unit = u'"'; break;
        case 'n': unit = u'\n'; break;
        case 'r': unit = u'\r'; break;
        case 't': unit = u'\t'; break;
        case 'u': {
          std::uint64_t v;
          if (!ReadHex(s_, pos_, 4, &v)) return false;
          // The escape gives one code unit, not a code point, so an unpaired surrogate comes back
          // as it was written.
          unit = static_cast<char16_t>(v);
          break;
        }
        default: return false;
      }
      // The text before the escape has to go out first, or the unit would land ahead of it.
      flush();
      *out += unit;
    }
    return false;
  }

  bool Hex(int digits, std::uint64_t* out) { return ReadHex(s_, pos_, digits, out); }

  bool HexNumber(std::uint64_t* out) {
    std::size_t start = pos_;
    std::uint64_t v = 0;
    // Eight digits fill a 32-bit type number. A ninth is left unread, and the caller then misses
    // the closing bracket and refuses the line.
    while (pos_ < s_.size() && HexDigit(s_[pos_]) >= 0 && pos_ - start < 8)
      v = (v << 4) | static_cast<unsigned>(HexDigit(s_[pos_++]));
    *out = v;
    return pos_ > start;
  }

  bool HexBytes(std::vector<BYTE>* out) {
    // Nothing after the colon means a value of zero bytes. A comma at the end is refused, since a
    // byte must follow it.
    if (AtEnd()) return true;
    for (;;) {
      std::uint64_t b;
      SkipBlanks();
      if (!Hex(2, &b)) return false;
      out->push_back(static_cast<BYTE>(b));
      if (AtEnd()) return true;
      if (!Take(",")) return false;
    }
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

bool ParseKeyName(std::string_view s, std::u16string* out) {
  std::string pending;
  out->clear();
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '%') {
      pending += s[i++];
      continue;
    }
    *out += text::Utf8ToUtf16(pending);
    pending.clear();
    ++i;
    std::uint64_t v;
    if (i < s.size() && s[i] == 'u') {
      ++i;
      if (!ReadHex(s, i, 4, &v)) return false;
    } else if (!ReadHex(s, i, 2, &v)) {
      return false;
    }
    *out += static_cast<char16_t>(v);
  }
  *out += text::Utf8ToUtf16(pending);
  // An empty name is refused, so two backslashes in a row or one at the end of a path make the
  // section invalid.
  return !out->empty();
}

// The closing bracket is looked for only at the very end of the line, so a name may itself contain
// one. Blanks after it make the line invalid.
bool ParseSection(std::string_view line, KeyPath* path) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  std::string_view inner = line.substr(1, line.size() - 2);
  path->clear();
  if (inner.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = inner.find('\\', start);
    std::string_view part = inner.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::u16string name;
    if (!ParseKeyName(part, &name)) return false;
    path->push_back(std::move(name));
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// The counterpart of AppendValueLine: rebuilds the bytes, including the NULs that the text form
// leaves out.
bool ParseValueLine(std::string_view line, Key* key) {
  LineParser p(line);
  std::u16string name;
  if (!p.Take("@") && !p.Quoted(&name)) return false;
  p.SkipBlanks();
  if (!p.Take("=")) return false;
  p.SkipBlanks();
  DWORD type;
  std::vector<BYTE> data;
  bool expand = p.Take("expand:");
  if (expand || p.Peek('"')) {
    type = expand ? REG_EXPAND_SZ : REG_SZ;
    std::u16string text;
    if (!p.Quoted(&text)) return false;
    AppendUnits(data, text);
    // The length is given explicitly because a view made from the bare literal would stop at the
    // NUL and be empty.
    AppendUnits(data, std::u16string_view(u"\0", 1));
  } else if (p.Take("multi:")) {
    type = REG_MULTI_SZ;
    if (!p.AtEnd()) {
      for (;;) {
        std::u16string text;
        if (!p.Quoted(&text)) return false;
        AppendUnits(data, text);
        AppendUnits(data, std::u16string_view(u"\0", 1));
        if (p.AtEnd()) break;
        if (!p.Take(",")) return false;
      }
    }
    // Ends the list after each string's own NUL: multi:"a","b" gives a, NUL, b, NUL, NUL, which is
    // ten bytes.
    AppendUnits(data, std::u16string_view(u"\0", 1));
  } else if (p.Take("dword:")) {
    type = REG_DWORD;
    std::uint64_t v;
    if (!p.Hex(8, &v)) return false;
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<BYTE>(v >> (8 * i)));
  } else if (p.Take("qword:")) {
    type = REG_QWORD;
    std::uint64_t v;
    if (!p.Hex(16, &v)) return false;
    for (int i = 0; i < 8; ++i) data.push_back(static_cast<BYTE>(v >> (8 * i)));
  } else if (p.Take("hex:")) {
    type = REG_BINARY;
    if (!p.HexBytes(&data)) return false;
  } else if (p.Take("hex(")) {
    std::uint64_t t;
    if (!p.HexNumber(&t) || !p.Take("):")) return false;
    type = static_cast<DWORD>(t);
    if (!p.HexBytes(&data)) return false;
  } else {
    return false;
  }
  // Leftover text is refused before the key is touched, so a bad line sets no value.
  if (!p.AtEnd()) return false;
  key->SetValue(name, type, std::move(data));
  return true;
}

}  // namespace

std::string SerializeHive(const Key& root, std::uint64_t generation) {
  std::string out(kHeaderPrefix);
  out += std::to_string(generation);
  out += '\n';
  std::vector<const std::u16string*> path;
  AppendKey(out, root, path);
  return out;
}

// Needs just the first line, so the start of a file is enough: prefix, 19 digits and newline come
// to 57 bytes.
std::optional<std::uint64_t> ParseHiveGeneration(std::string_view text) {
  std::size_t eol = text.find('\n');
  std::string_view line = text.substr(0, eol);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.substr(0, kHeaderPrefix.size()) != kHeaderPrefix) return std::nullopt;
  std::string_view digits = line.substr(kHeaderPrefix.size());
  // The largest number of 19 digits still fits in 64 bits, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

// A bad header leaves both results untouched. A bad line further down leaves the root partly
// filled, so the caller must discard the tree when this returns false.
bool ParseHive(std::string_view text, Key* root, std::uint64_t* generation) {
  auto gen = ParseHiveGeneration(text);
  if (!gen) return false;
  *generation = *gen;
  *root = Key();
  Key* current = nullptr;
  std::size_t pos = text.find('\n');
  while (pos != std::string_view::npos && pos < text.size()) {
    std::size_t start = pos + 1;
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    pos = end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = line.find_first_not_of(" \t");
    // Blank lines and comments are skipped and not stored, so comments added by hand vanish when
    // the hive is next written. A comment may be indented, but a section or value must start in
    // the first column.
    if (first == std::string_view::npos || line[first] == ';') continue;
    if (line[0] == '[') {
      KeyPath path;
      if (!ParseSection(line, &path)) return false;
      current = &CreateKey(*root, path);
    } else if (line[0] == '"' || line[0] == '@') {
      // A value before the first section has no key to go to and fails the text.
      if (!current || !ParseValueLine(line, current)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace qv::registry
