#pragma once
// The lines of one ini file, with the lookups and the line-preserving edits
// of the profile calls. Text is UTF-8; lines are kept as their bytes so
// that write-back leaves untouched lines exactly as they were.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ini {

class IniDocument {
 public:
  // Skips a UTF-8 byte order mark (kept for write-back) and reads a file
  // with a UTF-16LE byte order mark as UTF-16 (written back as UTF-8).
  static IniDocument Parse(std::string_view bytes);
  // A line read from the file ends as it ended there; a new line, and a
  // last line that had no ending, ends with the file's line ending ("\r\n"
  // when its first line had one, else "\n").
  std::string Serialize() const;

  // Section names in file order, each once.
  std::vector<std::string> SectionNames() const;
  // Key names of the section's first occurrence, each once.
  std::vector<std::string> KeyNames(std::string_view section) const;
  // Trimmed and unquoted; nullopt when the section or key is missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // The lines of the section other than comments and blanks, as
  // "key=value" with the blanks around key and value removed (other lines
  // trimmed); nullopt when the section is missing.
  std::optional<std::vector<std::string>> SectionLines(std::string_view section) const;

  // The edits return whether anything changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);
  bool ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

 private:
  struct Span {
    std::size_t header;  // index of the "[section]" line
    std::size_t end;     // one past the section's last line
  };
  std::optional<Span> FindSection(std::string_view section, std::size_t from = 0) const;
  std::size_t NextHeader(std::size_t from) const;
  void AppendSection(std::string_view section, const std::vector<std::string>& lines);

  struct Line {
    std::string text;    // without its ending
    std::string ending;  // as read; empty: the file's line ending
  };
  std::vector<Line> lines_;
  std::string eol_ = "\n";
  bool bom_ = false;
};

// Blanks and tabs around the text removed.
std::string_view TrimBlanks(std::string_view s);

}  // namespace qv::ini
