/*
 * Builds rich text documents with a cursor, exports them and compares the HTML with exact strings.
 * The tests cover which character formats survive, how lists nest and close, and how spaces are
 * protected from folding. Export makes a new exporter for each call, so no state passes from one
 * document to the next.
 */
#include "shared/ui/html_text/html_exporter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

std::string Export(const QTextDocument& document) { return TQvEasyHtmlExporter().Export(document).toStdString(); }

TEST(HtmlExporter, KeepsBoldItalicUnderlineAndColourButNoFontOrBackground) {
  QTextDocument document;
  QTextCursor cursor(&document);
  // The other formats are copied from this one, so each run carries a font, a size and a
  // background that must not reach the output.
  QTextCharFormat base;
  base.setFontFamilies({"Courier New"});
  base.setFontPointSize(14);
  base.setBackground(Qt::yellow);
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  cursor.setBlockFormat(right);
  cursor.insertText("Plain ", base);
  QTextCharFormat bold = base;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText("bold", bold);
  QTextCharFormat red = base;
  red.setForeground(QColor(255, 0, 0));
  red.setFontItalic(true);
  red.setFontUnderline(true);
  cursor.insertText(" red <tag> & more", red);
  // U+2028 is Qt's line separator inside a block: it must come out as a line break within the same
  // paragraph, not as a new one.
  cursor.insertText(QString(QChar(0x2028)) + "next line", base);

  const std::string html = Export(document);
  EXPECT_EQ(html,
            "<html><body><p>Plain <b>bold</b><font color=\"#ff0000\"><i><u> red &lt;tag&gt; &amp; more</u></i></font>"
            "<br>next line</p></body></html>");
  for (const char* dropped : {"face", "size", "Courier", "14", "bgcolor", "background", "align", "<head"})
    EXPECT_EQ(html.find(dropped), std::string::npos) << dropped;
}

TEST(HtmlExporter, ListsOpenAndCloseAroundTheirItems) {
  QTextDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("Steps:");
  cursor.insertBlock();
  QTextListFormat bullets;
  bullets.setStyle(QTextListFormat::ListDisc);
  bullets.setIndent(1);
  cursor.createList(bullets);
  cursor.insertText("Open the project");
  cursor.insertBlock();
  QTextListFormat numbers;
  numbers.setStyle(QTextListFormat::ListDecimal);
  numbers.setIndent(2);
  cursor.createList(numbers);
  cursor.insertText("Choose a test");
  // A new block stays in the list of the block before it, so this item is numbered without another
  // createList.
  cursor.insertBlock();
  cursor.insertText("Run it");
  cursor.insertBlock();
  QTextList* outer = document.begin().next().textList();
  ASSERT_NE(outer, nullptr);
  // The new block inherited the numbered list; adding it to the outer list moves it back to the
  // bullets, which closes the inner list before this item.
  outer->add(cursor.block());
  cursor.insertText("Close the project");

  // The document ends inside the bullet list: it is closed before the body.
  EXPECT_EQ(Export(document),
            "<html><body><p>Steps:</p><ul><li>Open the project</li><ol><li>Choose a test</li><li>Run it</li></ol>"
            "<li>Close the project</li></ul></body></html>");

  cursor.insertBlock();
  cursor.setBlockFormat(QTextBlockFormat());
  // The block would otherwise stay a bullet. Taken out of the list, it makes the exporter close
  // the list first and write a plain paragraph.
  outer->remove(cursor.block());
  cursor.insertText("Done.");
  const std::string html = Export(document);
  EXPECT_NE(html.find("</li></ul><p>Done.</p></body></html>"), std::string::npos) << html;
}

// HTML folds a run of blanks into one and drops them at a line's edges:
// such spaces are written non-breaking, across runs of different styles.
TEST(HtmlExporter, SpacesThatHtmlWouldFoldAreWrittenNonBreaking) {
  struct Case {
    const char* text;
    const char* html;
  };
  // Of three spaces between words the first stays plain and the other two become non-breaking. At
  // the start or end of a line, also after a line separator, even the first is replaced, so two
  // leading spaces give two non-breaking ones.
  const Case cases[] = {
      {"a b", "a b"},
      {"a   b", "a &nbsp;&nbsp;b"},
      {"  indented", "&nbsp;&nbsp;indented"},
      {"end ", "end&nbsp;"},
      {"x\u2028  y", "x<br>&nbsp;&nbsp;y"},
  };
  for (const Case& c : cases) {
    QTextDocument document;
    QTextCursor(&document).insertText(QString::fromUtf8(c.text));
    EXPECT_EQ(Export(document), std::string("<html><body><p>") + c.html + "</p></body></html>") << c.text;
  }
  // The first run ends in a space and the bold one begins with one. Seen alone, neither is part of
  // a longer run of blanks, so the exporter has to remember the last character across the change
  // of style.
  QTextDocument styled;
  QTextCursor cursor(&styled);
  cursor.insertText("a ");
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText(" b", bold);
  EXPECT_EQ(Export(styled), "<html><body><p>a <b>&nbsp;b</b></p></body></html>");
}

}  // namespace
}  // namespace qv::ui
