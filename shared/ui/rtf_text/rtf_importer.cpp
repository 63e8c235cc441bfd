#include "shared/ui/rtf_text/rtf_importer.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/ui/html_text/html_importer.h"

namespace qv::ui {
namespace {

enum class ListKind { kNone, kBullet, kNumbered };

// What a group reads its text into.
enum class Destination {
  kText,
  kSkip,         // read and forgotten: pictures, headers, unknown "\*" groups
  kColorTable,
  kListText,     // the bullet or number a paragraph shows, as a reader
                 // without list support would
  kNumbering,    // "\pn": the paragraph's list
};

struct CharState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int color = 0;  // index into the colour table; 0 the automatic colour
};

struct GroupState {
  Destination destination = Destination::kText;
  CharState chars;
  int unicode_skip = 1;  // characters standing in for each "\u"
};

struct Run {
  QString text;
  CharState chars;
};

struct Paragraph {
  std::vector<Run> runs;
  ListKind list = ListKind::kNone;
  int level = 0;
};

// The characters of the Windows-1252 code page that differ from Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2014, 0x2013, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  Reader(const QByteArray& rtf, const TRtfLimits& limits) : in_(rtf.constData(), std::size_t(rtf.size())), limits_(limits) {}

  std::vector<Paragraph> Read() {
    if (in_.size() > limits_.max_input_bytes) throw ERtfError("The rich text is too large.");
    while (pos_ < in_.size() && (in_[pos_] == ' ' || in_[pos_] == '\r' || in_[pos_] == '\n' || in_[pos_] == '\t'))
      ++pos_;
    if (in_.substr(pos_, 5) != "{\\rtf") throw ERtfError("The text is not rich text.");
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        OpenGroup();
      } else if (c == '}') {
        ++pos_;
        FlushBytes();
        stack_.pop_back();
        // The outermost group ends the document; what follows is not read.
        if (stack_.empty()) break;
      } else if (c == '\\') {
        ++pos_;
        ControlWord();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        if (!stack_.empty()) Char(char16_t(static_cast<unsigned char>(c)), /*byte=*/true);
      }
    }
    FlushBytes();
    // A paragraph after the last paragraph mark counts when it holds text.
    if (!current_.runs.empty()) EndParagraph();
    return std::move(paragraphs_);
  }

 private:
  GroupState& State() { return stack_.back(); }

  void OpenGroup() {
    FlushBytes();
    if (++groups_ > limits_.max_groups) throw ERtfError("The rich text has too many groups.");
    if (int(stack_.size()) >= limits_.max_depth) throw ERtfError("The rich text is nested too deeply.");
    stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
    group_start_ = true;
  }

  // Reads the control word or symbol after a backslash.
  void ControlWord() {
    if (pos_ >= in_.size()) return;
    const bool first_in_group = group_start_;
    group_start_ = false;
    const char c = in_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      ControlSymbol(c, first_in_group);
      return;
    }
    std::size_t start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    std::optional<long> parameter;
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    if (pos_ < in_.size() && IsDigit(in_[pos_])) {
      long value = 0;
      for (int digits = 0; pos_ < in_.size() && IsDigit(in_[pos_]); ++pos_, ++digits)
        if (digits < 10) value = value * 10 + (in_[pos_] - '0');
      parameter = negative ? -value : value;
    }
    // One blank ends the word and belongs to it.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    FlushBytes();
    Word(word, parameter, first_in_group);
  }

  void ControlSymbol(char c, bool first_in_group) {
    switch (c) {
      case '\'': {
        const int high = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
        const int low = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
        if (high < 0 || low < 0) return;
        pos_ += 2;
        Char(char16_t(high * 16 + low), /*byte=*/true);
        return;
      }
      case '*':
        // The next word names a destination that readers may skip; this
        // one skips those it does not know.
        star_ = first_in_group;
        group_start_ = first_in_group;
        return;
      case '~': FlushBytes(); Char(0x00A0, false); return;
      case '_': FlushBytes(); Char(0x2011, false); return;
      case '-': return;  // an optional hyphen is not shown
      case '\\': case '{': case '}': FlushBytes(); Char(char16_t(c), false); return;
      case '\r': case '\n':  // the same as \par
        FlushBytes();
        if (!stack_.empty() && State().destination == Destination::kText) EndParagraph();
        return;
      default: return;
    }
  }

  void SkipGroup() { State().destination = Destination::kSkip; }

  void Word(std::string_view word, std::optional<long> parameter, bool first_in_group) {
    const bool starred = star_;
    star_ = false;
    if (stack_.empty()) return;
    GroupState& state = State();
    const long value = parameter.value_or(1);
    if (word == "bin") {
      // Binary data of the given length follows, in any destination.
      const std::size_t length = parameter && *parameter > 0 ? std::size_t(*parameter) : 0;
      pos_ += std::min(length, in_.size() - pos_);
      return;
    }
    // Destinations.
    if (first_in_group || starred) {
      if (word == "fonttbl" || word == "stylesheet" || word == "info" || word == "pict" || word == "object" ||
          word == "header" || word == "headerl" || word == "headerr" || word == "headerf" || word == "footer" ||
          word == "footerl" || word == "footerr" || word == "footerf" || word == "footnote" || word == "fldinst" ||
          word == "listtable" || word == "listoverridetable" || word == "filetbl" || word == "revtbl" ||
          word == "rsidtbl" || word == "xe" || word == "tc" || word == "bkmkstart" || word == "bkmkend" ||
          word == "nonshppict" || word == "shp" || word == "themedata" || word == "colorschememapping" ||
          word == "latentstyles" || word == "datastore" || word == "generator" || word == "pgdsctbl") {
        SkipGroup();
        return;
      }
      if (word == "colortbl") {
        state.destination = Destination::kColorTable;
        colors_.clear();
        pending_color_ = {};
        return;
      }
      if (word == "pntext" || word == "listtext") {
        state.destination = Destination::kListText;
        return;
      }
      if (word == "pn") {
        state.destination = Destination::kNumbering;
        current_.list = ListKind::kNumbered;
        return;
      }
      if (starred) {
        // An ignorable destination this reader does not know.
        SkipGroup();
        return;
      }
    }
    if (state.destination == Destination::kSkip) return;
    if (state.destination == Destination::kColorTable) {
      if (word == "red") pending_color_.r = int(value & 0xFF), pending_color_.set = true;
      if (word == "green") pending_color_.g = int(value & 0xFF), pending_color_.set = true;
      if (word == "blue") pending_color_.b = int(value & 0xFF), pending_color_.set = true;
      return;
    }
    if (state.destination == Destination::kNumbering) {
      if (word == "pnlvlblt") current_.list = ListKind::kBullet;
      return;
    }
    // A list text holds only the characters it shows.
    const bool list_text = state.destination == Destination::kListText;
    // Characters.
    if (word == "par" || word == "sect" || word == "page" || word == "row") {
      if (!list_text) EndParagraph();
      return;
    }
    if (word == "line") return Char(0x2028, false);
    if (word == "tab" || word == "cell") return Char(u'\t', false);
    if (word == "emdash") return Char(0x2014, false);
    if (word == "endash") return Char(0x2013, false);
    if (word == "emspace") return Char(0x2003, false);
    if (word == "enspace") return Char(0x2002, false);
    if (word == "bullet") return Char(0x2022, false);
    if (word == "lquote") return Char(0x2018, false);
    if (word == "rquote") return Char(0x2019, false);
    if (word == "ldblquote") return Char(0x201C, false);
    if (word == "rdblquote") return Char(0x201D, false);
    if (word == "u" && parameter) {
      long unit = *parameter;
      if (unit < 0) unit += 65536;
      Char(char16_t(unit & 0xFFFF), false);
      skip_ = state.unicode_skip;
      return;
    }
    if (word == "uc") {
      state.unicode_skip = int(std::clamp(value, 0L, 8L));
      return;
    }
    if (word == "ansicpg") {
      code_page_ = int(value);
      return;
    }
    if (list_text) return;
    // Character formatting.
    if (word == "b") state.chars.bold = value != 0;
    else if (word == "i") state.chars.italic = value != 0;
    else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "uldash" ||
             word == "ulth" || word == "ulwave")
      state.chars.underline = value != 0;
    else if (word == "ulnone") state.chars.underline = false;
    else if (word == "cf") state.chars.color = int(std::max(0L, value));
    else if (word == "plain") state.chars = CharState{};
    // Paragraph formatting: a new paragraph's format starts from no list.
    else if (word == "pard") current_.list = ListKind::kNone, current_.level = 0, list_from_table_ = false;
    else if (word == "ls") {
      // A list of the document's list table: numbered when the text it
      // shows for the item begins with a number or letter.
      if (value > 0 && current_.list == ListKind::kNone) {
        current_.list = Numbered(list_shown_) ? ListKind::kNumbered : ListKind::kBullet;
        list_from_table_ = true;
      }
    } else if (word == "ilvl") current_.level = int(std::clamp(value, 0L, 8L));
  }

  void Char(char16_t c, bool byte) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (stack_.empty()) return;
    if (byte && c >= 0x80) {
      bytes_.push_back(char(c));
      return;
    }
    if (byte) FlushBytes();
    Append(QString(QChar(c)));
  }

  // Decodes the bytes of "\'hh" escapes (and raw 8-bit bytes) together, so
  // that double-byte code pages keep their pairs.
  void FlushBytes() {
    if (bytes_.empty()) return;
    QString text;
    if (code_page_ != 1252 && code_page_ > 0) {
      const std::string name = "windows-" + std::to_string(code_page_);
      QStringDecoder decoder(name.c_str());
      if (decoder.isValid()) text = decoder.decode(QByteArrayView(bytes_.data(), qsizetype(bytes_.size())));
    }
    if (text.isEmpty()) {
      for (char b : bytes_) {
        const auto u = static_cast<unsigned char>(b);
        text += QChar(u >= 0x80 && u < 0xA0 ? kCp1252High[u - 0x80] : char16_t(u));
      }
    }
    bytes_.clear();
    Append(text);
  }

  void Append(const QString& text) {
    if (stack_.empty()) return;
    GroupState& state = State();
    switch (state.destination) {
      case Destination::kText: {
        text_chars_ += std::size_t(text.size());
        if (text_chars_ > limits_.max_text_chars) throw ERtfError("The rich text is too large.");
        for (const QChar c : text) {
          // Control characters other than tabs and line breaks stay out.
          if (c.unicode() < 0x20 && c != u'\t') continue;
          AppendChar(c, state.chars);
        }
        return;
      }
      case Destination::kColorTable:
        for (const QChar c : text)
          if (c == u';') EndColor();
        return;
      case Destination::kListText:
        // Only the first character shown decides, so only it is kept: a
        // list text is outside input of any length.
        for (const QChar c : text) {
          if (list_shown_ || c.isSpace()) continue;
          list_shown_ = c;
          if (list_from_table_ && Numbered(list_shown_)) current_.list = ListKind::kNumbered;
        }
        return;
      default:
        return;
    }
  }

  void AppendChar(QChar c, const CharState& chars) {
    if (current_.runs.empty() || !SameChars(current_.runs.back().chars, chars)) current_.runs.push_back({{}, chars});
    current_.runs.back().text += c;
  }

  static bool Numbered(std::optional<QChar> shown) { return shown && shown->isLetterOrNumber(); }

  static bool SameChars(const CharState& a, const CharState& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.color == b.color;
  }

  void EndColor() {
    if (colors_.size() >= limits_.max_table_entries) throw ERtfError("The rich text's colour table is too large.");
    colors_.push_back(pending_color_.set ? std::optional<QColor>(QColor(pending_color_.r, pending_color_.g,
                                                                       pending_color_.b))
                                         : std::nullopt);
    pending_color_ = {};
  }

  void EndParagraph() {
    FlushBytes();
    paragraphs_.push_back(std::move(current_));
    const ListKind list = paragraphs_.back().list;
    const int level = paragraphs_.back().level;
    current_ = Paragraph{};
    list_shown_.reset();
    // Paragraph properties hold until "\pard"; the list text does not.
    current_.list = list;
    current_.level = level;
    if (paragraphs_.size() > limits_.max_text_chars) throw ERtfError("The rich text is too large.");
  }

 public:
  // The colour table's entry; none for the automatic colour and indexes
  // the table does not have.
  std::optional<QColor> Color(int index) const {
    if (index < 0 || std::size_t(index) >= colors_.size()) return std::nullopt;
    return colors_[std::size_t(index)];
  }

 private:
  std::string_view in_;
  const TRtfLimits& limits_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  std::size_t groups_ = 0;
  std::size_t text_chars_ = 0;
  bool group_start_ = false;
  bool star_ = false;
  int skip_ = 0;
  int code_page_ = 1252;
  std::string bytes_;
  struct {
    int r = 0, g = 0, b = 0;
    bool set = false;
  } pending_color_;
  std::vector<std::optional<QColor>> colors_;
  std::optional<QChar> list_shown_;  // the first character the paragraph's list text shows
  bool list_from_table_ = false;
  Paragraph current_;
  std::vector<Paragraph> paragraphs_;
};

}  // namespace

bool LooksLikeRtf(const QByteArray& data) { return data.trimmed().startsWith("{\\rtf"); }

namespace {

// Writes the paragraphs read into an empty document.
void Build(const std::vector<Paragraph>& paragraphs, const Reader& reader, const TQvFont& base_font,
           QTextDocument& document) {
  QTextCursor cursor(&document);
  // One edit: an editor's document is laid out once, not again after
  // every run (which grows with the square of the runs of a paragraph).
  cursor.beginEditBlock();
  QTextCharFormat base;
  base.setFontFamilies({QString::fromStdString(base_font.name)});
  base.setFontPointSize(base_font.size);
  QTextBlockFormat block_format;
  block_format.setAlignment(RightToLeftEditing() ? Qt::AlignRight : Qt::AlignLeft);

  // The lists open at each level, so that an item after a nested list
  // goes back into its outer list.
  std::vector<std::pair<QTextList*, ListKind>> lists;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const Paragraph& paragraph = paragraphs[i];
    if (i == 0) {
      cursor.setBlockFormat(block_format);
      cursor.setBlockCharFormat(base);
    } else {
      cursor.insertBlock(block_format, base);
    }
    if (paragraph.list == ListKind::kNone) {
      lists.clear();
    } else {
      const auto level = std::size_t(paragraph.level);
      if (lists.size() > level + 1) lists.resize(level + 1);
      if (lists.size() == level + 1 && lists[level].second == paragraph.list) {
        lists[level].first->add(cursor.block());
      } else {
        QTextListFormat format;
        format.setStyle(paragraph.list == ListKind::kBullet ? QTextListFormat::ListDisc
                                                            : QTextListFormat::ListDecimal);
        format.setIndent(paragraph.level + 1);
        lists.resize(level + 1, {nullptr, ListKind::kNone});
        lists[level] = {cursor.createList(format), paragraph.list};
      }
    }
    for (const Run& run : paragraph.runs) {
      QTextCharFormat format = base;
      if (run.chars.bold) format.setFontWeight(QFont::Bold);
      if (run.chars.italic) format.setFontItalic(true);
      if (run.chars.underline) format.setFontUnderline(true);
      if (const auto color = reader.Color(run.chars.color)) format.setForeground(*color);
      cursor.insertText(run.text, format);
    }
  }
  cursor.endEditBlock();
}

}  // namespace

void TQvEasyRtfImporter::Import(const QByteArray& rtf, QTextDocument& document) const {
  Reader reader(rtf, limits_);
  // Read whole before the document changes, so that refused text leaves it
  // as it was.
  const std::vector<Paragraph> paragraphs = reader.Read();
  document.clear();
  Build(paragraphs, reader, base_font_, document);
  document.setModified(false);
}

void TQvEasyRtfImporter::Insert(const QByteArray& rtf, QTextCursor& cursor) const {
  QTextDocument built;
  Import(rtf, built);
  cursor.insertFragment(QTextDocumentFragment(&built));
}

}  // namespace qv::ui
