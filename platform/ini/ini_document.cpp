/*
 * Holds an ini file as a list of lines, so that an edit leaves the lines it does not touch,
 * comments included, in their order. Parse splits the bytes into lines and Serialize joins them
 * again; in between, queries and edits classify the lines afresh, with no index to keep in step.
 * Methods for one section work inside the range that FindSection returns, from a header to the
 * next one. Names are compared without regard to case, and the editing methods return whether they
 * changed the text.
 */
#include "platform/ini/ini_document.h"

#include <algorithm>

#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::ini {
namespace {

enum class Kind { Blank, Comment, Section, Entry, Other };

// The views point into the classified line and are valid only while its text is unchanged. For
// Kind::Other, name holds the whole trimmed line.
struct LineInfo {
  Kind kind;
  std::string_view name;   // section name or key
  std::string_view value;  // entry value, trimmed, still quoted
};

LineInfo Classify(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  if (t.empty()) return {Kind::Blank, {}, {}};
  if (t.front() == ';') return {Kind::Comment, {}, {}};
  if (t.front() == '[') {
    std::size_t close = t.find(']');
    // A header without "]" takes the rest of the line as its name, and text after "]" is ignored.
    std::string_view name = t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    return {Kind::Section, TrimBlanks(name), {}};
  }
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {Kind::Other, t, {}};
  // Only the first "=" splits: "a = b=c" gives key "a" and value "b=c".
  return {Kind::Entry, TrimBlanks(t.substr(0, eq)), TrimBlanks(t.substr(eq + 1))};
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

bool Contains(const std::vector<std::string>& list, std::string_view name) {
  for (const auto& s : list)
    if (text::EqualsNoCase(s, name)) return true;
  return false;
}

}  // namespace

// Only spaces and tabs count, so a carriage return kept in a line's text is not trimmed. For " a b
// ", b is 1 and e is 3, giving the 3 characters "a b".
std::string_view TrimBlanks(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  // Declared out here because bytes may become a view of it, and the loop below reads through that
  // view.
  std::string decoded;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.bom_ = true;
    bytes.remove_prefix(3);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    // Little-endian, low byte first: 41 00 becomes 0x0041. An odd last byte is dropped. The text
    // is held as UTF-8 from here on, and Serialize writes it as UTF-8.
    std::u16string units((bytes.size() - 2) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                       (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
    decoded = text::Utf16ToUtf8(units);
    bytes = decoded;
  }
  std::size_t first = bytes.find('\n');
  // The first line ending decides for the whole file what lines without an ending of their own
  // get.
  if (first != std::string_view::npos && first > 0 && bytes[first - 1] == '\r') doc.eol_ = "\r\n";
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // One carriage return belongs to the ending; any more stay in the text,
    // so that they are written back as they were. A last line without an
    // ending takes the file's.
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    std::string ending = end == std::string_view::npos ? "" : cr ? "\r\n" : "\n";
    doc.lines_.push_back({std::string(line), std::move(ending)});
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out = bom_ ? "\xEF\xBB\xBF" : "";
  for (const Line& line : lines_) {
    out += line.text;
    // Lines added by the editing methods have an empty ending and get the file's here.
    out += line.ending.empty() ? eol_ : line.ending;
  }
  return out;
}

std::size_t IniDocument::NextHeader(std::size_t from) const {
  for (std::size_t i = from; i < lines_.size(); ++i)
    if (Classify(lines_[i].text).kind == Kind::Section) return i;
  return lines_.size();
}

std::optional<IniDocument::Span> IniDocument::FindSection(std::string_view section, std::size_t from) const {
  for (std::size_t i = from; i < lines_.size(); ++i) {
    LineInfo info = Classify(lines_[i].text);
    // The end is one past the section's last line, or the line count for the last section, so
    // header + 1 up to end is its content, possibly empty.
    if (info.kind == Kind::Section && text::EqualsNoCase(info.name, section)) return Span{i, NextHeader(i + 1)};
  }
  return std::nullopt;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    LineInfo info = Classify(line.text);
    if (info.kind == Kind::Section && !Contains(names, info.name)) names.emplace_back(info.name);
  }
  return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  auto span = FindSection(section);
  if (!span) return names;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == Kind::Entry && !Contains(names, info.name)) names.emplace_back(info.name);
  }
  return names;
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
  auto span = FindSection(section);
  if (!span) return std::nullopt;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    LineInfo info = Classify(lines_[i].text);
    // The first of several equal keys wins. An enclosing pair of quotes is removed here, while
    // SectionLines keeps it.
    if (info.kind == Kind::Entry && text::EqualsNoCase(info.name, key)) return std::string(Unquote(info.value));
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> IniDocument::SectionLines(std::string_view section) const {
  auto span = FindSection(section);
  if (!span) return std::nullopt;
  std::vector<std::string> out;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == Kind::Entry)
      out.push_back(std::string(info.name) + "=" + std::string(info.value));
    else if (info.kind == Kind::Other)
      out.emplace_back(info.name);
  }
  return out;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  auto span = FindSection(section);
  if (!span) {
    AppendSection(section, {std::string(key) + "=" + std::string(value)});
    return true;
  }
  // Starts at the header, so an empty section gets its first key directly below it.
  std::size_t lastContent = span->header;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == Kind::Entry && text::EqualsNoCase(info.name, key)) {
      // The stored spelling of the key stays.
      std::string line = std::string(info.name) + "=" + std::string(value);
      // Whole lines are compared, so "Key = 1" set to "1" becomes "Key=1" and counts as a change.
      if (line == lines_[i].text) return false;
      lines_[i].text = std::move(line);
      return true;
    }
    if (info.kind != Kind::Blank) lastContent = i;
  }
  // After the section's last line that is not blank, so blank lines that
  // separate it from the next section stay where they are.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent + 1),
                Line{std::string(key) + "=" + std::string(value), {}});
  return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  auto span = FindSection(section);
  if (!span) return false;
  bool changed = false;
  // Walks backwards so that an erase moves only lines already visited. With header 2 and end 6 it
  // visits 5, 4 and 3, and stops before the header.
  for (std::size_t i = span->end; i-- > span->header + 1;) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == Kind::Entry && text::EqualsNoCase(info.name, key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
  }
  return changed;
}

bool IniDocument::DeleteSection(std::string_view section) {
  // Every occurrence goes, or a later one would surface in its place.
  bool changed = false;
  // Each pass removes a header with its entries, comments and blank lines up to the next header,
  // so the loop ends.
  while (auto span = FindSection(section)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
    changed = true;
  }
  return changed;
}

bool IniDocument::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
  auto span = FindSection(section);
  if (!span) {
    AppendSection(section, lines);
    return true;
  }
  // Keep trailing blank lines that separate the section from the next one.
  std::size_t end = span->end;
  while (end > span->header + 1 && Classify(lines_[end - 1].text).kind == Kind::Blank) --end;
  const auto from = lines_.begin() + static_cast<std::ptrdiff_t>(span->header + 1);
  const auto to = lines_.begin() + static_cast<std::ptrdiff_t>(end);
  if (std::equal(from, to, lines.begin(), lines.end(), [](const Line& a, const std::string& b) { return a.text == b; }))
    return false;
  auto at = lines_.erase(from, to);
  // insert may move the storage, so the iterator it returns is carried on; the + 1 keeps the lines
  // in their given order.
  for (const std::string& line : lines) at = lines_.insert(at, Line{line, {}}) + 1;
  return true;
}

void IniDocument::AppendSection(std::string_view section, const std::vector<std::string>& lines) {
  // One blank line sets the new section apart, unless the document is empty or already ends with
  // one.
  if (!lines_.empty() && Classify(lines_.back().text).kind != Kind::Blank) lines_.push_back({});
  lines_.push_back({"[" + std::string(section) + "]", {}});
  for (const std::string& line : lines) lines_.push_back({line, {}});
}

}  // namespace qv::ini
