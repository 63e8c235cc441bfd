#include "shared/ui/html_text/html_importer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <vector>

#include "shared/ui/html_text/html_guard.h"

namespace qv::ui {
namespace {

thread_local bool right_to_left = false;

}  // namespace

bool RightToLeftEditing() { return right_to_left; }
void SetRightToLeftEditing(bool value) { right_to_left = value; }

QVariant TQvRichTextDocument::loadResource(int, const QUrl&) {
  // Resources the program added are found before this is asked; anything
  // else named by the text stays out.
  return QVariant();
}

void TQvEasyHtmlImporter::Import(const QString& html, QTextDocument& document) const {
  document.setHtml(GuardedHtml(html));
  const Qt::Alignment alignment = RightToLeftEditing() ? Qt::AlignRight : Qt::AlignLeft;
  // Formats are changed after the walk: a change merges fragments and
  // would end the walk's iterators.
  struct Run {
    int position;
    int length;
    QString text;
    QTextCharFormat format;
  };
  std::vector<Run> runs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (const QTextFragment fragment = it.fragment(); fragment.isValid())
        runs.push_back({fragment.position(), fragment.length(), fragment.text(), fragment.charFormat()});
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (Run& run : runs) {
    QTextCharFormat& format = run.format;
    format.setFontFamilies({QString::fromStdString(base_font_.name)});
    format.setFontPointSize(base_font_.size);
    format.clearBackground();
    format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() == QColor(Qt::black))
      format.clearForeground();
    cursor.setPosition(run.position);
    cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
    // The stored form writes a run of spaces with non-breaking ones (HTML
    // would fold them into one); in the document they are spaces again.
    for (qsizetype at = run.text.indexOf(QChar::Nbsp); at >= 0; at = run.text.indexOf(QChar::Nbsp, at + 1)) {
      cursor.setPosition(run.position + int(at));
      cursor.setPosition(run.position + int(at) + 1, QTextCursor::KeepAnchor);
      cursor.insertText(QStringLiteral(" "), format);
    }
  }
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat paragraph = block.blockFormat();
    paragraph.setAlignment(alignment);
    cursor.setPosition(block.position());
    cursor.setBlockFormat(paragraph);
  }
  cursor.endEditBlock();
}

}  // namespace qv::ui
