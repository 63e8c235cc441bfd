/*
 * Tests the two rich text widgets: the converter TQvEasyRichEdit, and TQvRichTextEditor, whose
 * Text and SetText exchange memos as stored HTML. Text goes in as HTML, RTF, clipboard data or
 * keys and is read back as HTML, which shows what formatting is kept and what is dropped. Most
 * editor tests use a widget that is never shown; undo, typing and nested tables use one in a
 * visible window with focus. Pastes put their own data on the shared clipboard first, and errors
 * meant for the user are collected by ErrorsReported.
 */
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextList>
#include <QTest>
#include <gtest/gtest.h>

#include "shared/text/exception.h"
#include "shared/ui/html_text/html_importer.h"
#include "shared/ui/html_text/html_text.h"
#include "shared/ui/rich_edit/easy_rich_edit.h"
#include "shared/ui/rich_edit/rich_text_editor.h"
#include "shared/ui/rtf_text/rtf_exporter.h"
#include "shared/ui/rtf_text/rtf_importer.h"
#include "shared/ui/style/style_object.h"
#include "tests/shared/ui/error_path.h"

namespace qv::ui {
namespace {

std::string Std(const QString& text) { return text.toStdString(); }

// The events go straight to the widget, so it needs neither focus nor a visible window, and no
// shortcut can take the key first.
void Key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(&widget, &release);
}

// Puts the data on the clipboard and takes back a copy of every format
// it holds, to compare with afterwards.
std::map<QString, QByteArray> SetClipboard(const std::map<QString, QByteArray>& formats) {
  auto* data = new QMimeData;
  for (const auto& [name, bytes] : formats) data->setData(name, bytes);
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  QApplication::clipboard()->setMimeData(data);
  // This is the map that was passed in, not a fresh read. Comparing it with ClipboardNow() later
  // therefore catches formats that were added as well as those changed or lost.
  return formats;
}

std::map<QString, QByteArray> ClipboardNow() {
  std::map<QString, QByteArray> formats;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  for (const QString& name : data->formats()) formats[name] = data->data(name);
  return formats;
}

// RTF counts sizes in half points, so fs28 is 14 points. Colour 1 is red, as the empty first entry
// of the table is colour 0. Font, size and red highlight are there to be dropped on import; bold,
// italic, underline and the red word have to survive.
const char kWordProcessorRtf[] =
    R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fswiss Courier New;}}{\colortbl ;\red255\green0\blue0;})"
    R"(\f0\fs28\highlight1 Plain {\b bold} {\i italic} {\ul under} {\cf1 red}\par})";

TEST(EasyRichEdit, ConvertsBetweenStoredHtmlAndPlainLines) {
  TQvEasyRichEdit converter;
  EXPECT_EQ(converter.BaseFont().name, "Arial");
  EXPECT_EQ(converter.BaseFont().size, 8);
  EXPECT_FALSE(converter.StripQvUnsupportedTags());
  converter.SetStripQvUnsupportedTags(true);

  // Without the html frame the text is not parsed, and its tags stay visible as characters.
  converter.LoadHtml("Not <b>html</b>");
  EXPECT_EQ(converter.toPlainText(), "Not <b>html</b>");
  EXPECT_FALSE(converter.document()->isModified());

  // The frame is recognised in any case, line breaks between paragraphs add no lines, and the br
  // that opens the list item disappears.
  converter.LoadHtml("<HTML><body>\r\n<p>one</p>\r\n<p><b>two</b></p><ul><li><br>item</li></ul></body></html>");
  EXPECT_EQ(Std(converter.GetHtml()), "<html><body>one<br><b>two</b><ul><li>item</li></ul></body></html>");

  // In plain mode the result has no frame, and the line breaks at the end are cut off.
  converter.SetPlainText(true);
  converter.document()->setPlainText("line\r\n\r\n");
  EXPECT_EQ(Std(converter.GetHtml()), "line");
}

TEST(EasyRichEdit, TextRequestNeverWritesMoreThanTheCapacity) {
  TQvEasyRichEdit converter;
  converter.SetStripQvUnsupportedTags(true);
  converter.LoadHtml("<html><body>A longer text than ten characters</body></html>");
  const std::u16string html = converter.GetHtml().toStdU16String();
  struct Case {
    int capacity;
    int copied;
  };
  // The capacity includes the closing null: with 10, nine characters are copied and the null lands
  // at index 9. With 1 only the null is written, and with 0 or less nothing at all.
  for (const Case c : {Case{10, 9}, Case{1, 0}, Case{0, 0}, Case{-5, 0}, Case{1000, int(html.size())}}) {
    // The buffer is longer than the largest capacity, so that index 1000 can still be checked for
    // the untouched filler.
    std::u16string buffer(1010, u'#');
    EXPECT_EQ(converter.GetTextBuffer(buffer.data(), c.capacity), c.copied) << c.capacity;
    if (c.capacity >= 1) {
      EXPECT_EQ(buffer.substr(0, std::size_t(c.copied)), html.substr(0, std::size_t(c.copied)));
      EXPECT_EQ(buffer[std::size_t(c.copied)], u'\0');
    }
    EXPECT_EQ(buffer[std::size_t(std::max(c.capacity, 0))], u'#') << "nothing written past the capacity";
  }
  EXPECT_EQ(converter.GetTextBuffer(nullptr, 10), 0);
}

TEST(EasyRichEdit, ConvertRtfKeepsWhatMemoTextsKeepAndDropsAnEmptyLastLine) {
  TQvEasyRichEdit converter;
  converter.SetStripQvUnsupportedTags(true);
  const QByteArray rtf = converter.ConvertRtf(R"({\rtf1 {\b bold}\par\par})");
  // A second converter reads the result, so only what the returned RTF holds can show up in the
  // checks.
  TQvEasyRichEdit again;
  again.SetStripQvUnsupportedTags(true);
  again.LoadRtf(rtf);
  EXPECT_EQ(again.document()->blockCount(), 1);
  EXPECT_EQ(Std(again.GetHtml()), "<html><body><b>bold</b></body></html>");
  // A read-only converter converts nothing and returns an empty result.
  converter.setReadOnly(true);
  EXPECT_TRUE(converter.ConvertRtf(R"({\rtf1 x})").isEmpty());
}

TEST(EasyRichEdit, InsertTextPutsHtmlIntoAParagraphWithoutBullets) {
  TQvEasyRichEdit converter;
  converter.SetStripQvUnsupportedTags(true);
  converter.LoadHtml("<html><body><ul><li>item</li></ul></body></html>");
  // With -1 the new text lands behind the existing text, with 0 in front of it. The paragraph that
  // receives it loses its bullet.
  converter.InsertText("<b>new</b>", -1);
  EXPECT_EQ(converter.toPlainText(), "itemnew");
  EXPECT_EQ(converter.document()->firstBlock().textList(), nullptr);
  EXPECT_TRUE(converter.document()->isModified());
  // In plain mode the same call inserts the tag as typed characters.
  converter.SetPlainText(true);
  converter.InsertText("<i>", 0);
  EXPECT_EQ(converter.toPlainText(), "<i>itemnew");
}

TEST(EasyRichEdit, PasteImportsClipboardRichTextInPlaceOfTheSelection) {
  for (const bool read_only : {false, true}) {
    TQvEasyRichEdit converter;
    converter.SetStripQvUnsupportedTags(true);
    converter.setPlainText("[old]");
    QTextCursor cursor = converter.textCursor();
    // Positions 1 to 4 select "old" and leave the brackets out, so the result shows that just the
    // selection was replaced.
    cursor.setPosition(1);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    converter.setTextCursor(cursor);
    converter.document()->setModified(false);
    converter.setReadOnly(read_only);
    // Both formats are offered; the bold and coloured words in the result prove that the rich one
    // was used.
    SetClipboard({{"text/rtf", kWordProcessorRtf}, {"text/plain", "plain"}});
    converter.paste();
    if (read_only) {
      EXPECT_EQ(converter.toPlainText(), "[old]");
      continue;
    }
    EXPECT_EQ(Std(converter.GetHtml()),
              "<html><body>[Plain <b>bold</b> <i>italic</i> <u>under</u> <font color=\"#ff0000\">red</font>]"
              "</body></html>");
    EXPECT_TRUE(converter.document()->isModified());
  }
}

// Clipboard data from another program that the reader refuses must not
// escape the widget's paste: it pastes nothing and leaves the text alone.
TEST(EasyRichEdit, PastesNothingFromRefusedRichText) {
  TQvEasyRichEdit converter;
  converter.setPlainText("[old]");
  converter.document()->setModified(false);
  // Valid plain text lies beside the refused RTF, so an unchanged document also shows that paste
  // does not fall back to it.
  SetClipboard({{"text/rtf", "not rich text at all"}, {"text/plain", "plain"}});
  test::ErrorsReported errors;
  converter.paste();
  EXPECT_EQ(converter.toPlainText(), "[old]");
  EXPECT_FALSE(converter.document()->isModified());
  ASSERT_EQ(errors.messages.size(), 1u) << "the user is told why nothing was pasted";
  EXPECT_TRUE(errors.messages[0].startsWith("The rich text on the clipboard cannot be pasted: "))
      << Std(errors.messages[0]);
}

class RichTextEditorTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture object for each test, so every test starts with a
  // fresh editor.
  TQvRichTextEditor editor_;
};

TEST_F(RichTextEditorTest, StartsWithTheSchemesBorderAndWordWrap) {
  EXPECT_EQ(editor_.BorderColor(), StyleObject().FrameColorBorder());
  EXPECT_TRUE(editor_.StripQvUnsupportedTags());
  EXPECT_TRUE(editor_.FlatScrollBars());
  EXPECT_EQ(editor_.lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_TRUE(editor_.tabChangesFocus());
  EXPECT_EQ(editor_.RememberedToolbarPosition(), TdxBarDockingStyle::dsRight);
  EXPECT_TRUE(editor_.RememberedToolbarVisible());
  // The flat look is a style sheet on the scroll bar, so switching it off has to leave that sheet
  // empty.
  EXPECT_FALSE(editor_.verticalScrollBar()->styleSheet().isEmpty()) << "flat scroll bars";
  editor_.SetFlatScrollBars(false);
  EXPECT_TRUE(editor_.verticalScrollBar()->styleSheet().isEmpty());
}

TEST(RichTextEditor, DoubleByteLanguagesStartWithoutWordWrapAndWithBothScrollBars) {
  const UIFontSettings before = GetUIFontSettings();
  UIFontSettings japanese = before;
  japanese.charset = 128;
  SetUIFontSettings(japanese);
  TQvRichTextEditor editor;
  // The editor picks up the font settings while it is constructed, so they are changed only around
  // that line and restored before any check can fail.
  SetUIFontSettings(before);
  EXPECT_EQ(editor.lineWrapMode(), QTextEdit::NoWrap);
  EXPECT_EQ(editor.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(editor.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(RichTextEditorTest, TextIsStoredHtmlWithOnlyWhatMemoTextsKeep) {
  struct Case {
    const char* name;
    const char* written;
    const char* read;
  };
  const Case cases[] = {
      {"plain text", "hello <there>", "<html><body><div>hello &lt;there&gt;</div></body></html>"},
      {"empty: the frame around an empty div", "", "<html><body><div></div></body></html>"},
      {"formatting",
       "<html><body><p><b>bold</b> <i>it</i> <u>un</u> <font color=\"#ff0000\">red</font></p></body></html>",
       "<html><body><div><b>bold</b> <i>it</i> <u>un</u> <font color=\"#ff0000\">red</font></div></body></html>"},
      {"fonts, sizes, backgrounds and alignment go",
       "<html><body><p align=\"center\"><font face=\"Courier\" size=\"6\" style=\"background:yellow\">x</font>"
       "</p></body></html>",
       "<html><body><div>x</div></body></html>"},
      {"lines and lists",
       "<html><body><p>one</p><p>two</p><ul><li>a</li><li>b</li></ul><ol><li>c</li></ol></body></html>",
       "<html><body><div>one<br>two<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol></div></body></html>"},
      {"scripts and events",
       "<html><body><p onclick=\"steal()\">safe<script>steal()</script></p></body></html>",
       "<html><body><div>safe</div></body></html>"},
  };
  for (const Case& c : cases) {
    // Text without the html frame counts as plain, which is why the angle brackets in the first
    // case come back escaped. Unlike the converter's GetHtml, Text() puts a div inside the body.
    editor_.SetText(c.written);
    const QString read = editor_.Text();
    EXPECT_EQ(Std(read), c.read) << c.name;
    // What is read back reads back the same when written again.
    editor_.SetText(read);
    EXPECT_EQ(Std(editor_.Text()), c.read) << c.name << " (again)";
  }
}

TEST_F(RichTextEditorTest, WritingTextClearsTheModifiedStateEvenForTheSameValue) {
  int changes = 0;
  editor_.OnChange = [&changes] { ++changes; };
  editor_.SetText("<html><body><b>x</b></body></html>");
  EXPECT_FALSE(editor_.Modified());
  // One write may raise several change events, so the test asks only for at least one.
  EXPECT_GT(changes, 0) << "the change event fires while the text is written";
  const QString same = editor_.Text();
  editor_.SetModified(true);
  // Writing an equal value must not be skipped as a change of nothing, or the modified state set
  // just above would remain.
  editor_.SetText(same);
  EXPECT_FALSE(editor_.Modified());
  editor_.SetModified(true);
  editor_.SetText("");
  EXPECT_FALSE(editor_.Modified());
  editor_.SetPlainText(true);
  editor_.SetText("<b>plain</b>");
  EXPECT_EQ(Std(editor_.Text()), "<b>plain</b>");
  EXPECT_FALSE(editor_.Modified());
}

TEST_F(RichTextEditorTest, PastingRichTextKeepsStylesSetsEightPointsAndLeavesTheClipboard) {
  editor_.SetText("<html><body>[]</body></html>");
  QTextCursor cursor = editor_.textCursor();
  // The cursor stands between the brackets, so the pasted text has a known start and neighbours on
  // both sides.
  cursor.setPosition(1);
  editor_.setTextCursor(cursor);
  // The HTML holds a different word, so the result shows which of the three formats was pasted.
  const auto before = SetClipboard({{"text/rtf", kWordProcessorRtf},
                                    {"text/plain", "Plain bold italic under red"},
                                    {"text/html", "<b>other</b>"}});
  editor_.Paste();
  EXPECT_EQ(editor_.toPlainText(), "[Plain bold italic under red]");
  EXPECT_EQ(Std(editor_.Text()),
            "<html><body><div>[Plain <b>bold</b> <i>italic</i> <u>under</u> <font color=\"#ff0000\">red</font>]"
            "</div></body></html>");
  // A cursor reports the format of the character before it. The 27 pasted characters sit at 1 to
  // 27, so positions 2 to 28 cover each of them, and the 14 points of the source must have become
  // 8.
  for (int position = 2; position <= 28; ++position) {
    QTextCursor at(editor_.document());
    at.setPosition(position);
    EXPECT_EQ(at.charFormat().fontPointSize(), 8) << position;
    EXPECT_FALSE(at.charFormat().hasProperty(QTextFormat::BackgroundBrush)) << position;
  }
  // The cursor ends up behind the last pasted character, just before the closing bracket.
  EXPECT_EQ(editor_.textCursor().position(), 28);
  EXPECT_FALSE(editor_.textCursor().hasSelection());
  // The paste must leave the clipboard as it found it, in every format, since the user may paste
  // the same data elsewhere.
  EXPECT_EQ(ClipboardNow(), before);
}

TEST_F(RichTextEditorTest, PasteAsPlainTextAndShiftInsert) {
  SetClipboard({{"text/rtf", kWordProcessorRtf}, {"text/plain", "Plain bold italic under red"}});
  editor_.PasteAsPlainText();
  EXPECT_EQ(Std(editor_.Text()), "<html><body><div>Plain bold italic under red</div></body></html>");

  editor_.SetText("");
  // Insert with both Shift and Ctrl held still pastes the rich text, not the plain one.
  Key(editor_, Qt::Key_Insert, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(editor_.toPlainText(), "") << "the paste is posted";
  // The key only posts the paste, so the event has to be delivered by hand here, as no event loop
  // is running.
  QCoreApplication::sendPostedEvents(&editor_);
  EXPECT_EQ(Std(editor_.Text()),
            "<html><body><div>Plain <b>bold</b> <i>italic</i> <u>under</u> <font color=\"#ff0000\">red</font>"
            "</div></body></html>");
}

TEST_F(RichTextEditorTest, PastesNothingRichIntoReadOnlyOrPlainEditorsAndNothingFromRefusedRichText) {
  struct Case {
    const char* name;
    bool read_only;
    bool plain;
    const char* rtf;
    const char* expected;
  };
  const Case cases[] = {
      {"read-only", true, false, kWordProcessorRtf, ""},
      {"plain text editor", false, true, kWordProcessorRtf, "the plain text"},
      {"refused rich text", false, false, "not rich text at all", ""},
  };
  // A plain text editor takes the plain format although rich text is offered. An editable rich one
  // given bad RTF pastes nothing and does not turn to the plain text beside it.
  for (const Case& c : cases) {
    // Each case has an editor of its own, so the read-only and plain settings do not carry over to
    // the next.
    TQvRichTextEditor editor;
    editor.setReadOnly(c.read_only);
    editor.SetPlainText(c.plain);
    const auto before = SetClipboard({{"text/rtf", c.rtf}, {"text/plain", "the plain text"}});
    test::ErrorsReported errors;
    editor.Paste();
    EXPECT_EQ(Std(editor.toPlainText()), c.expected) << c.name;
    EXPECT_EQ(ClipboardNow(), before) << c.name;
    // Only refused rich text is reported: the other editors paste as they should.
    EXPECT_EQ(errors.messages.size(), std::string(c.name) == "refused rich text" ? 1u : 0u) << c.name;
  }
}

TEST_F(RichTextEditorTest, AMemoBeyondTheBoundsOfPastedRichTextIsSetAndReadWhole) {
  // More colours than rich text from the clipboard may bring: each bound on
  // pasted text is one the program's own text must pass unharmed, and this
  // one takes a small memo to reach.
  const int colours = int(TRtfLimits{}.max_table_entries) + 10;
  QString html = "<html><body>";
  // The counter itself is the colour, written as six hex digits (26 becomes 00001a), so each
  // letter has a different colour and needs its own table entry.
  for (int i = 1; i <= colours; ++i)
    html += QString("<font color=\"#%1\">x</font>").arg(i, 6, 16, QChar(u'0'));
  html += "</body></html>";

  editor_.SetText(html);
  EXPECT_EQ(editor_.toPlainText(), QString(colours, u'x'));
  const QString read = editor_.Text();
  EXPECT_EQ(read.count("<font color="), colours);
  // The last colour is the one a limit would cut off first, so it is looked for by its value as
  // well as counted.
  EXPECT_TRUE(read.contains(QString("<font color=\"#%1\">x</font>").arg(colours, 6, 16, QChar(u'0'))));

  // Pasted, the same rich text is still refused.
  SetClipboard({{"text/rtf", TQvEasyRtfExporter(editor_.Font()).Export(*editor_.document())}});
  // A new editor has no text of its own, so an empty one shows that the paste was refused as a
  // whole, not cut short at the limit.
  TQvRichTextEditor other;
  other.Paste();
  EXPECT_TRUE(other.toPlainText().isEmpty());
}

TEST_F(RichTextEditorTest, CopyPutsTheSelectionsRichTextOnTheClipboard) {
  editor_.SetText("<html><body>a <b>bold</b> b</body></html>");
  editor_.selectAll();
  editor_.copy();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  EXPECT_EQ(data->text(), "a bold b");
  const QByteArray rtf = ClipboardRtf(*data);
  // The bold word must be in the RTF as a group of its own; the plain text format alone would lose
  // it.
  EXPECT_TRUE(rtf.contains("{\\b bold}")) << rtf.toStdString();
}

TEST_F(RichTextEditorTest, KeysForTabsAndLineBreaks) {
  editor_.setPlainText("ab");
  QTextCursor cursor = editor_.textCursor();
  cursor.setPosition(1);
  cursor.setPosition(2, QTextCursor::KeepAnchor);
  editor_.setTextCursor(cursor);
  // Ctrl+T puts eight spaces in place of the selected "b", so the cursor moves from 1 to 9.
  Key(editor_, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(editor_.toPlainText(), "a        ");
  EXPECT_EQ(editor_.textCursor().position(), 9);

  // Qt asks the focused widget with this event before it looks for shortcuts. Accepting it makes
  // Ctrl+T arrive as an ordinary key press even when a menu uses the same keys.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_T, Qt::ControlModifier);
  QApplication::sendEvent(&editor_, &override);
  EXPECT_TRUE(override.isAccepted()) << "the editor claims Ctrl+T before any shortcut";

  editor_.setReadOnly(true);
  Key(editor_, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(editor_.toPlainText(), "a        ");

  editor_.setReadOnly(false);
  editor_.SetText("<html><body><ul><li>item</li></ul></body></html>");
  editor_.moveCursor(QTextCursor::End);
  ASSERT_NE(editor_.textCursor().block().textList(), nullptr);
  // Shift+Return in a list item must leave the cursor in a paragraph without bullet or indent. A
  // line break inside the item would keep the list and fail the check.
  Key(editor_, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(editor_.textCursor().block().textList(), nullptr);
  EXPECT_EQ(editor_.textCursor().blockFormat().indent(), 0);
}

TEST_F(RichTextEditorTest, ReadingDirectionAlignsTheParagraphsAndSetsTheThreadsFlag) {
  editor_.SetText("<html><body>one<p>two</p></body></html>");
  editor_.SetBiDiMode(Qt::RightToLeft);
  EXPECT_TRUE(RightToLeftEditing());
  for (QTextBlock block = editor_.document()->begin(); block.isValid(); block = block.next())
    EXPECT_EQ(block.blockFormat().alignment(), Qt::AlignRight);
  // Going back to left to right also clears the flag outside the editor, which would otherwise
  // still be set for later tests.
  editor_.SetBiDiMode(Qt::LeftToRight);
  EXPECT_FALSE(RightToLeftEditing());
  EXPECT_EQ(editor_.document()->begin().blockFormat().alignment(), Qt::AlignLeft);
}

// A memo shown in a window, as a form holds it.
class ShownEditorTest : public ::testing::Test {
 protected:
  ShownEditorTest() {
    window_.resize(320, 200);
    // The window is the parent and deletes the editor with itself, so the pointer is not freed
    // here.
    editor_ = new TQvRichTextEditor(&window_);
    editor_->setGeometry(10, 10, 300, 180);
    window_.show();
    editor_->setFocus();
    QApplication::setActiveWindow(&window_);
  }

  QWidget window_;
  TQvRichTextEditor* editor_;
};

TEST_F(ShownEditorTest, UndoRightAfterLoadingKeepsTheMemo) {
  editor_->SetText("<html><body>stored <b>memo</b></body></html>");
  // If loading counted as an undoable edit, this key would take the memo away, and the next save
  // would store the loss.
  QTest::keyClick(editor_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Std(editor_->toPlainText()), "stored memo");
  EXPECT_EQ(Std(editor_->Text()), "<html><body><div>stored <b>memo</b></div></body></html>");
  // What is typed after the load is still undone.
  editor_->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor_, "!");
  EXPECT_EQ(Std(editor_->toPlainText()), "stored memo!");
  QTest::keyClick(editor_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Std(editor_->toPlainText()), "stored memo");
  // The typed character is already gone, so this second undo has nothing left and must stop at the
  // loaded text.
  QTest::keyClick(editor_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Std(editor_->toPlainText()), "stored memo");
}

TEST_F(ShownEditorTest, RunsOfSpacesSurviveSavingAndLoading) {
  editor_->SetText("<html><body>a</body></html>");
  editor_->moveCursor(QTextCursor::End);
  QTest::keyClick(editor_, Qt::Key_T, Qt::ControlModifier);
  QTest::keyClicks(editor_, "b");
  QTest::keyClick(editor_, Qt::Key_Return);
  // HTML folds runs of spaces into one, so leading, double and trailing spaces each need a stored
  // form that survives being read again.
  QTest::keyClicks(editor_, "    indented  twice ");
  const QString typed = editor_->toPlainText();
  ASSERT_EQ(Std(typed), "a        b\n    indented  twice ");
  // The second round saves text that was itself loaded from the stored form, so a loss that builds
  // up with each save would show.
  for (int round = 0; round < 2; ++round) {
    const QString stored = editor_->Text();
    TQvRichTextEditor other;
    other.SetText(stored);
    EXPECT_EQ(Std(other.toPlainText()), Std(typed)) << Std(stored);
    editor_->SetText(stored);
    EXPECT_EQ(Std(editor_->toPlainText()), Std(typed)) << "round " << round;
  }
}

// Tables nested deeper than any memo needs, from storage written by
// another program, load with their text and the shown editor stays usable.
TEST_F(ShownEditorTest, AStoredMemoOfDeeplyNestedTablesLoadsWithItsText) {
  QString html = "<html><body>";
  // Each table opens inside the cell of the one before, and all are closed afterwards, which gives
  // 24 levels with a word of their own.
  for (int level = 1; level <= 24; ++level) html += QString("<table><tr><td>w%1 ").arg(level);
  for (int level = 1; level <= 24; ++level) html += "</td></tr></table>";
  html += "</body></html>";
  editor_->SetText(html);
  // Running the pending events lets the visible editor lay out and paint the nested tables before
  // its text is checked.
  QApplication::processEvents();
  const QString text = editor_->toPlainText();
  for (int level = 1; level <= 24; ++level) EXPECT_TRUE(text.contains(QString("w%1").arg(level))) << level;
  EXPECT_FALSE(editor_->Modified());
  // Typing makes the editor lay out the changed document once more, which shows that it still
  // works after loading.
  QTest::keyClicks(editor_, "z");
  EXPECT_TRUE(editor_->toPlainText().contains("z"));
}

// The host's change handler runs from Qt's signals while the user types:
// what it raises is reported, and typing goes on.
TEST_F(ShownEditorTest, AFailingChangeHandlerIsReportedNotRaised) {
  // The handler is called from inside Qt's event handling, which exceptions must not pass through,
  // so the editor has to catch this one itself.
  editor_->OnChange = [] { throw shared::Exception("the host cannot take the change"); };
  test::ErrorsReported errors;
  QTest::keyClicks(editor_, "ab");
  EXPECT_EQ(Std(editor_->toPlainText()), "ab");
  // Each of the two keys changes the text once and gives one report; the first failure does not
  // switch the handler off.
  EXPECT_EQ(errors.messages.size(), 2u);
  EXPECT_EQ(Std(errors.messages.front()), "the host cannot take the change");
}

}  // namespace
}  // namespace qv::ui
