#include "shared/ui/html_text/html_importer.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <vector>

namespace qv::ui {
namespace {

thread_local bool right_to_left = false;

// Script elements with what they hold, and event attributes of any tag.
QString WithoutScripts(QString html) {
  static const QRegularExpression scripts(R"(<script\b[^>]*>.*?</script\s*>|<script\b[^>]*/?>)",
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression events(R"((<[^>]*?)\s+on[a-z]+\s*=\s*("[^"]*"|'[^']*'|[^\s>]*))",
                                         QRegularExpression::CaseInsensitiveOption);
  html.remove(scripts);
  // An attribute removed can uncover another in the same tag.
  for (int pass = 0; pass < 64 && html.contains(events); ++pass) html.replace(events, "\\1");
  return html;
}

}  // namespace

bool RightToLeftEditing() { return right_to_left; }
void SetRightToLeftEditing(bool value) { right_to_left = value; }

QVariant TQvRichTextDocument::loadResource(int, const QUrl&) {
  // Resources the program added are found before this is asked; anything
  // else named by the text stays out.
  return QVariant();
}

void TQvEasyHtmlImporter::Import(const QString& html, QTextDocument& document) const {
  document.setHtml(WithoutScripts(html));
  const Qt::Alignment alignment = RightToLeftEditing() ? Qt::AlignRight : Qt::AlignLeft;
  // Formats are changed after the walk: a change merges fragments and
  // would end the walk's iterators.
  struct Run {
    int position;
    int length;
    QTextCharFormat format;
  };
  std::vector<Run> runs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (const QTextFragment fragment = it.fragment(); fragment.isValid())
        runs.push_back({fragment.position(), fragment.length(), fragment.charFormat()});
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
