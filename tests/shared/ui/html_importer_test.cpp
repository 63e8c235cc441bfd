/*
 * Imports HTML into rich text documents and inspects the result through its text runs, block
 * alignment, tables and resources. The filter that drops scripts and event attributes and flattens
 * deep tables is also tested alone, as text in and text out. The editing direction is state
 * outside the document, so the test that changes it sets it back.
 */
#include "shared/ui/html_text/html_importer.h"

#include <QTextFrame>
#include <QTextTable>

#include <QImage>
#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>
#include <gtest/gtest.h>

#include "shared/ui/html_text/html_guard.h"
#include "tests/shared/temp_folder.h"

namespace qv::ui {
namespace {

// The font each imported run should end up with, whatever the HTML asks for.
TQvFont Base() {
  TQvFont font;
  font.name = "Arial";
  font.size = 9;
  return font;
}

// A fragment is a stretch of text with one character format. Neighbours that come out alike merge,
// so the number of fragments tells how many different formats in a row were left.
std::vector<QTextFragment> Fragments(const QTextDocument& document) {
  std::vector<QTextFragment> fragments;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) fragments.push_back(it.fragment());
  return fragments;
}

TEST(HtmlImporter, RunsTakeTheBaseFontAndKeepTheirEmphasisAndColour) {
  TQvRichTextDocument document;
  TQvEasyHtmlImporter(Base()).Import(
      "<html><body><div><p align=\"center\" style=\"font-family:Courier; font-size:14pt; background:yellow\">"
      "<b>Bold</b><font color=\"#ff0000\">Red</font><font color=\"#000000\">Black</font><sup>up</sup>"
      "</p></div></body></html>",
      document);
  const std::vector<QTextFragment> fragments = Fragments(document);
  // Black text and the raised text come out alike, as one run.
  ASSERT_EQ(fragments.size(), 3u);
  EXPECT_EQ(fragments[2].text(), "Blackup");
  for (const QTextFragment& fragment : fragments) {
    const QTextCharFormat format = fragment.charFormat();
    EXPECT_EQ(format.fontFamilies().toStringList(), QStringList{"Arial"}) << fragment.text().toStdString();
    EXPECT_EQ(format.fontPointSize(), 9);
    EXPECT_FALSE(format.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_EQ(format.verticalAlignment(), QTextCharFormat::AlignNormal);
  }
  EXPECT_EQ(fragments[0].charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(fragments[1].charFormat().foreground().color(), QColor(255, 0, 0));
  EXPECT_FALSE(fragments[2].charFormat().hasProperty(QTextFormat::ForegroundBrush));  // automatic
  // The paragraph asked to be centred; the import drops that and falls back to the reading
  // direction, here left to right.
  EXPECT_EQ(document.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST(HtmlImporter, ParagraphsFollowTheThreadsReadingDirection) {
  SetRightToLeftEditing(true);
  TQvRichTextDocument document;
  TQvEasyHtmlImporter(Base()).Import("<p>one</p><p align=\"left\">two</p>", document);
  // The import has already used the direction, so it can be set back before the checks. Left on,
  // it would align the paragraphs of later tests to the right.
  SetRightToLeftEditing(false);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight)
        << block.text().toStdString();
  EXPECT_FALSE(RightToLeftEditing());
}

TEST(HtmlImporter, NamedResourcesAreNeverLoadedAndScriptsAreDropped) {
  TempFolder folder;
  const QString picture = QString::fromStdString(folder / "secret.png");
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The picture really exists and can be read, so its absence from the document means it was not
  // loaded, not that loading failed.
  ASSERT_TRUE(image.save(picture));
  const QUrl local = QUrl::fromLocalFile(picture);
  const QUrl remote("http://127.0.0.1:9/track.png");
  const QUrl added("embedded:logo");

  TQvRichTextDocument document;
  // Added before the import, this image must still be found afterwards: a resource the document
  // already holds is not blocked.
  document.addResource(QTextDocument::ImageResource, added, image);
  TQvEasyHtmlImporter(Base()).Import(
      "<p onclick=\"steal()\" onmouseover='x()'>Hello<script>document.write('evil')</script>"
      "<img src=\"" + local.toString() + "\"><img src=\"" + remote.toString() + "\"><img src=\"embedded:logo\">"
      "<SCRIPT type=\"text/javascript\">alert(1)</SCRIPT></p>",
      document);
  // For a resource it does not hold, resource() asks the document to load it. These checks
  // therefore attempt the load themselves and do more than look up what the import left behind.
  EXPECT_FALSE(document.resource(QTextDocument::ImageResource, local).isValid());
  EXPECT_FALSE(document.resource(QTextDocument::ImageResource, remote).isValid());
  EXPECT_TRUE(document.resource(QTextDocument::ImageResource, added).isValid());
  const QString text = document.toPlainText();
  EXPECT_TRUE(text.startsWith("Hello")) << text.toStdString();
  EXPECT_FALSE(text.contains("evil"));
  EXPECT_FALSE(text.contains("alert"));
}

// Tables inside tables, `levels` deep, each cell holding its level's word.
QString NestedTables(int levels) {
  QString html = "<html><body>";
  // Every table is opened before any is closed, so with two levels w2 lies in a table inside the
  // cell of w1. The space after each word keeps it apart from what follows.
  for (int level = 1; level <= levels; ++level) html += QString("<table><tr><td>w%1 ").arg(level);
  for (int level = 1; level <= levels; ++level) html += "</td></tr></table>";
  return html + "</body></html>";
}

// Counts the tables on the deepest path below a frame. The root frame is no table and adds 0: for
// a table within a table the inner one gives 1, the outer one 2, and the root 2 as well.
int TableDepth(QTextFrame* frame) {
  int deepest = 0;
  for (QTextFrame* child : frame->childFrames()) deepest = std::max(deepest, TableDepth(child));
  return deepest + (qobject_cast<QTextTable*>(frame) != nullptr ? 1 : 0);
}

TEST(HtmlGuard, DropsScriptsAndEventsInOnePass) {
  struct Case {
    const char* html;
    const char* guarded;
  };
  // A script without an end takes all the text after it, while a self-closed one takes only
  // itself. A greater-than sign inside quotes does not end a tag, a lone less-than sign is plain
  // text, and comments pass unchanged even with a script tag inside.
  const Case cases[] = {
      {"a<script>x()</script>b", "ab"},
      {"a<SCRIPT type=\"text/javascript\">x()</script >b", "ab"},
      {"a<script src=\"x.js\"/>b", "ab"},
      {"kept<script>never closed <b>bold</b>", "kept"},
      {"<p onclick=\"steal()\" title='t' ONMOUSEOVER=x()>z</p>", "<p title='t'>z</p>"},
      {"<p title=\"a > b\" onload = 'x'>z</p>", "<p title=\"a > b\">z</p>"},
      {"1 < 2 <!-- <script> --> & 3", "1 < 2 <!-- <script> --> & 3"},
      {"<font color=red>x</font><br/>", "<font color=red>x</font><br/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(GuardedHtml(c.html).toStdString(), c.guarded) << c.html;
  // Script tags without ends, each of which once made the whole rest be
  // searched again.
  QString many;
  for (int i = 0; i < 2000; ++i) many += "<p>x<script>";
  // The first script never closes, so everything after it goes, including the other 1999 repeats.
  EXPECT_EQ(GuardedHtml("y" + many).toStdString(), "y<p>x");
}

TEST(HtmlGuard, TablesPastTheBoundGiveTheirTextToTheFlow) {
  struct Case {
    int levels;
    int depth;
  };
  // Up to the bound the depth equals the number of levels; beyond it the depth stays at the bound,
  // yet the word of each level must still be in the text.
  for (const Case c : {Case{1, 1}, Case{kMaxTableNesting, kMaxTableNesting}, Case{kMaxTableNesting + 1, kMaxTableNesting},
                       Case{30, kMaxTableNesting}}) {
    TQvRichTextDocument document;
    TQvEasyHtmlImporter(Base()).Import(NestedTables(c.levels), document);
    EXPECT_EQ(TableDepth(document.rootFrame()), c.depth) << c.levels;
    const QString text = document.toPlainText();
    for (int level = 1; level <= c.levels; ++level)
      EXPECT_TRUE(text.contains(QString("w%1").arg(level))) << c.levels << ": level " << level;
  }
  // Rows and cells of a table past the bound stay apart.
  const QString deep = QString("<table><tr><td>").repeated(kMaxTableNesting) +
                       "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>" +
                       QString("</td></tr></table>").repeated(kMaxTableNesting);
  // The inner table is one level past the bound, so its tags are removed: the end of a cell leaves
  // a space and the end of a row a line break.
  const QString flat = GuardedHtml(deep);
  EXPECT_TRUE(flat.contains("a b <br>c <br>")) << flat.toStdString();
  EXPECT_EQ(flat.count("<table>"), kMaxTableNesting);
  // A closing tag must go together with its opening one; a leftover would close one of the outer
  // tables too early.
  EXPECT_EQ(flat.count("</table>"), kMaxTableNesting);
}

TEST(HtmlImporter, RunsOfNonBreakingSpacesBecomeSpaces) {
  TQvRichTextDocument document;
  TQvEasyHtmlImporter(Base()).Import("<html><body>&nbsp;&nbsp;a &nbsp;<b>&nbsp;b</b></body></html>", document);
  // toRawText is used because toPlainText itself turns non-breaking spaces into plain ones and
  // would hide a missing replacement. The result has two spaces before the a and three before the
  // b, the third from the bold run.
  EXPECT_EQ(document.toRawText().toStdString(), "  a   b");
  // The replaced space must not cost the run its format: the last fragment is still bold.
  EXPECT_EQ(Fragments(document).back().charFormat().fontWeight(), QFont::Bold);
}

}  // namespace
}  // namespace qv::ui
