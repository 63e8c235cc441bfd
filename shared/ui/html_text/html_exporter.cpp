#include "shared/ui/html_text/html_exporter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <algorithm>

namespace qv::ui {
namespace {

void AppendEscaped(QString& out, QChar c) {
  switch (c.unicode()) {
    case u'<': out += "&lt;"; break;
    case u'>': out += "&gt;"; break;
    case u'&': out += "&amp;"; break;
    case u'"': out += "&quot;"; break;
    case 0x2028: out += "<br>"; break;
    default: out += c;
  }
}

bool IsLineEdge(const QString& line, qsizetype at) {
  return at < 0 || at >= line.size() || line[at] == QChar::LineSeparator;
}

bool IsSpaceAt(const QString& line, qsizetype at) {
  return at >= 0 && at < line.size() && (line[at] == u' ' || line[at] == u'\t' || line[at] == QChar::Nbsp);
}

// The text of a run of the paragraph `line` from `start`, escaped. HTML
// folds a run of blanks into one and drops blanks at a line's edges, so
// such spaces are written non-breaking: a space stays plain only between
// two characters that are not blanks, or as the first of a run (where the
// line may still wrap).
QString RunText(const QString& line, qsizetype start, qsizetype length) {
  QString out;
  out.reserve(length);
  for (qsizetype at = start; at < start + length; ++at) {
    if (line[at] != u' ') {
      AppendEscaped(out, line[at]);
      continue;
    }
    const bool folds = IsLineEdge(line, at - 1) || IsSpaceAt(line, at - 1) || IsLineEdge(line, at + 1);
    out += folds ? QStringLiteral("&nbsp;") : QStringLiteral(" ");
  }
  return out;
}

}  // namespace

QString HtmlText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) AppendEscaped(out, c);
  return out;
}

bool IsNumberedList(const QTextList& list) {
  switch (list.format().style()) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
      return true;
    default:
      return false;
  }
}

void TQvEasyHtmlExporter::OpenList(QTextList* list) {
  const QString tag = IsNumberedList(*list) ? "ol" : "ul";
  lists_.emplace_back(list, tag);
  out_ += "<" + tag + ">";
}

void TQvEasyHtmlExporter::CloseList() {
  out_ += "</" + lists_.back().second + ">";
  lists_.pop_back();
}

void TQvEasyHtmlExporter::WriteRuns(const QTextBlock& block) {
  const QString line = block.text();
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.isValid()) continue;
    const QTextCharFormat format = fragment.charFormat();
    // Face, size and background are the editor's, never the document's.
    QString open, close;
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
      open += "<font color=\"" + format.foreground().color().name() + "\">";
      close.prepend("</font>");
    }
    if (format.fontWeight() >= QFont::Bold) open += "<b>", close.prepend("</b>");
    if (format.fontItalic()) open += "<i>", close.prepend("</i>");
    if (format.fontUnderline()) open += "<u>", close.prepend("</u>");
    out_ += open + RunText(line, fragment.position() - block.position(), fragment.length()) + close;
  }
}

QString TQvEasyHtmlExporter::Export(const QTextDocument& document) {
  out_ = "<html><body>";
  lists_.clear();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextList* list = block.textList();
    if (list == nullptr) {
      while (!lists_.empty()) CloseList();
    } else if (std::any_of(lists_.begin(), lists_.end(), [list](const auto& open) { return open.first == list; })) {
      // Back in an outer list: the inner ones end.
      while (lists_.back().first != list) CloseList();
    } else {
      // A new list ends the open ones that are not outside it.
      while (!lists_.empty() && lists_.back().first->format().indent() >= list->format().indent()) CloseList();
      OpenList(list);
    }
    if (list != nullptr) {
      out_ += "<li>";
      WriteRuns(block);
      out_ += "</li>";
    } else {
      out_ += "<p>";
      WriteRuns(block);
      out_ += "</p>";
    }
  }
  // Lists still open when the document ends are closed, innermost first.
  while (!lists_.empty()) CloseList();
  out_ += "</body></html>";
  return out_;
}

}  // namespace qv::ui
