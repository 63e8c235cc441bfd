/*
 * Copies HTML in one pass from left to right and leaves out script elements with their content,
 * event attributes, and table tags nested beyond the limit. Text and comments are copied as they
 * stand. Each tag is first rebuilt without its event attributes, then its name decides whether the
 * rebuilt tag is written. The read position and the table depth are the state the steps share, and
 * the text inside a dropped table stays.
 */
#include "shared/ui/html_text/html_guard.h"

#include <QStringView>

namespace qv::ui {
namespace {

// The last kind covers sections, captions and columns, which are dropped with a table that is too
// deep but leave no separator behind.
enum class TableTag { kNone, kTable, kRow, kCell, kPart };

bool IsNameChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Expects the name in lower case.
TableTag TableKind(QStringView name) {
  if (name == u"table") return TableTag::kTable;
  if (name == u"tr") return TableTag::kRow;
  if (name == u"td" || name == u"th") return TableTag::kCell;
  if (name == u"thead" || name == u"tbody" || name == u"tfoot" || name == u"caption" || name == u"col" ||
      name == u"colgroup")
    return TableTag::kPart;
  return TableTag::kNone;
}

// An attribute name "on" followed by letters only.
bool IsEventAttribute(QStringView name) {
  // Two letters alone do not count, so "on" is kept while "onclick" and "ONLOAD" match.
  if (name.size() < 3 || name.left(2).compare(u"on", Qt::CaseInsensitive) != 0) return false;
  for (const QChar c : name.mid(2))
    if (!c.isLetter()) return false;
  return true;
}

class Guard {
 public:
  explicit Guard(const QString& html) : in_(html) { out_.reserve(html.size()); }

  QString Run() {
    while (at_ < in_.size()) {
      const qsizetype next = in_.indexOf(u'<', at_);
      if (next < 0) {
        out_ += QStringView(in_).mid(at_);
        break;
      }
      out_ += QStringView(in_).mid(at_, next - at_);
      at_ = next;
      Tag();
    }
    // Moves the result out, so a guard can run only once.
    return std::move(out_);
  }

 private:
  // At a '<': a comment, a tag, or a '<' that starts neither.
  void Tag() {
    const QStringView rest = QStringView(in_).mid(at_);
    if (rest.startsWith(u"<!--")) {
      const qsizetype end = in_.indexOf(u"-->", at_ + 4);
      // A comment that is never closed runs to the end of the input.
      const qsizetype stop = end < 0 ? in_.size() : end + 3;
      out_ += QStringView(in_).mid(at_, stop - at_);
      at_ = stop;
      return;
    }
    qsizetype p = at_ + 1;
    const bool closing = p < in_.size() && in_[p] == u'/';
    if (closing) ++p;
    const qsizetype name_start = p;
    while (p < in_.size() && IsNameChar(in_[p])) ++p;
    // No name follows, as in "a < b": only the '<' is written here and the rest is then read as
    // ordinary text.
    if (p == name_start) {
      out_ += u'<';
      ++at_;
      return;
    }
    const QString name = in_.mid(name_start, p - name_start).toLower();
    QString tag = in_.mid(at_, p - at_);
    p = Attributes(p, tag);
    // Moved past the tag before the script body is skipped, since that search starts from here.
    at_ = p;
    if (name == u"script") {
      if (!closing && !tag.endsWith(u"/>")) SkipScriptBody();
      return;
    }
    if (!Table(TableKind(name), closing)) return;
    out_ += tag;
  }

  // Copies the attributes from `p` up to the tag's end into `tag`,
  // without event attributes; answers where the tag ends.
  qsizetype Attributes(qsizetype p, QString& tag) {
    const qsizetype size = in_.size();
    // Blanks go with the attribute after them.
    QString blanks;
    while (p < size && in_[p] != u'>') {
      if (IsBlank(in_[p])) {
        blanks += in_[p++];
        continue;
      }
      if (in_[p] == u'/') {
        tag += blanks;
        tag += in_[p++];
        blanks.clear();
        continue;
      }
      const qsizetype start = p;
      while (p < size && !IsBlank(in_[p]) && in_[p] != u'=' && in_[p] != u'>' && in_[p] != u'/') ++p;
      if (p == start) ++p;  // a stray '=' or quote
      const QStringView name = QStringView(in_).mid(start, p - start);
      qsizetype value_end = p;
      // Looks ahead over blanks for a '='. When there is none, `p` stays at the name's end, so the
      // blanks are left for the next attribute.
      qsizetype q = p;
      while (q < size && IsBlank(in_[q])) ++q;
      if (q < size && in_[q] == u'=') {
        ++q;
        while (q < size && IsBlank(in_[q])) ++q;
        if (q < size && (in_[q] == u'"' || in_[q] == u'\'')) {
          // A '>' inside quotes does not end the tag; a quote that is never closed takes the rest
          // of the input as its value.
          const qsizetype close = in_.indexOf(in_[q], q + 1);
          q = close < 0 ? size : close + 1;
        } else {
          while (q < size && !IsBlank(in_[q]) && in_[q] != u'>') ++q;
        }
        value_end = q;
      }
      if (!IsEventAttribute(name)) {
        tag += blanks;
        tag += QStringView(in_).mid(start, value_end - start);
      }
      // Cleared for a dropped attribute as well, so its leading blanks go with it.
      blanks.clear();
      p = value_end;
    }
    // A tag cut off by the end of the input gets no '>' added.
    if (p < size) {
      tag += u'>';
      ++p;
    }
    return p;
  }

  // Drops what a script element holds and its end tag.
  void SkipScriptBody() {
    const qsizetype end = in_.indexOf(u"</script", at_, Qt::CaseInsensitive);
    // Without an end tag, everything after the script's start is dropped.
    if (end < 0) {
      at_ = in_.size();
      return;
    }
    const qsizetype close = in_.indexOf(u'>', end);
    at_ = close < 0 ? in_.size() : close + 1;
  }

  // Keeps the depth of tables; answers whether the tag stays.
  bool Table(TableTag kind, bool closing) {
    if (kind == TableTag::kNone) return true;
    // Judged before the depth changes, so a table's start and end tags get the same answer. With a
    // limit of 2, a third table starts at depth 2, is dropped and makes it 3; its end tag sees 3,
    // is dropped and brings it back to 2.
    const bool too_deep = depth_ > kMaxTableNesting || (kind == TableTag::kTable && !closing && depth_ >= kMaxTableNesting);
    if (kind == TableTag::kTable) {
      if (!closing) ++depth_;
      else if (depth_ > 0) --depth_;
    }
    if (!too_deep) return true;
    // Separators keep the text of dropped cells apart: a row of cells a and b becomes "a b " and a
    // line break.
    if (closing && kind == TableTag::kCell) out_ += u' ';
    if (closing && kind == TableTag::kRow) out_ += u"<br>";
    return false;
  }

  // Only a reference, so the input must outlive the guard.
  const QString& in_;
  QString out_;
  qsizetype at_ = 0;
  int depth_ = 0;
};

}  // namespace

QString GuardedHtml(const QString& html) { return Guard(html).Run(); }

}  // namespace qv::ui
