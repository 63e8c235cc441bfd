#pragma once
// TQvEasyHtmlExporter: writes a rich-text document as the HTML it is
// stored in. Only what survives the round trip is written: bold, italic,
// underline, text colour, bullet and numbered lists and line breaks. Font
// face, size and character set (the editor's base font is used for all
// text), background colours, paragraph alignment (always left) and a
// document head are not.
#include <QString>
#include <vector>

class QTextDocument;
class QTextBlock;
class QTextList;

namespace qv::ui {

class TQvEasyHtmlExporter {
 public:
  QString Export(const QTextDocument& document);

 private:
  void OpenList(QTextList* list);
  void CloseList();
  void WriteRuns(const QTextBlock& block);

  QString out_;
  // The lists opened and not yet closed, innermost last, with their tags.
  std::vector<std::pair<QTextList*, QString>> lists_;
};

// Escapes text for HTML; line separators within a paragraph become <br>.
QString HtmlText(const QString& text);

// Whether a list is written numbered (HTML's <ol>, RTF's numbered
// paragraphs) rather than with bullets: decimal, letters and Roman
// numerals; every other style reads back as bullets.
bool IsNumberedList(const QTextList& list);

}  // namespace qv::ui
