/*
 * Checks three conversions: rich text read into a document, a document written as rich text, and
 * stored HTML taken through rich text and back. Most results are compared as HTML, so a failing
 * case can come from the HTML exporter as well as from the rich text code. Importers are handed a
 * base font that replaces the fonts named in the input. The reading direction is a global setting
 * rather than an argument, so tests that change it hold a RightToLeft object, which resets it at
 * the end of the scope.
 */
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include "shared/ui/html_text/html_exporter.h"
#include "shared/ui/html_text/html_importer.h"
#include "shared/ui/rtf_text/rtf_exporter.h"
#include "shared/ui/rtf_text/rtf_importer.h"

namespace qv::ui {
namespace {

TQvFont BaseFont() {
  TQvFont font;
  font.name = "Arial";
  font.size = 8;
  return font;
}

// The document's HTML as memo texts store it: what survived the reading.
std::string AsHtml(const QByteArray& rtf) {
  // A new document for each call, so nothing from one case can show up in the next.
  QTextDocument document;
  TQvEasyRtfImporter(BaseFont()).Import(rtf, document);
  return TQvEasyHtmlExporter().Export(document).toStdString();
}

// Adds the outer tags the exporter writes, so the tables need to list only the body.
std::string Framed(const std::string& body) { return "<html><body>" + body + "</body></html>"; }

// Sets the reading direction for one scope. The destructor sets it to false and does not restore
// an earlier value, so these objects must not be nested.
class RightToLeft {
 public:
  explicit RightToLeft(bool value) { SetRightToLeftEditing(value); }
  ~RightToLeft() { SetRightToLeftEditing(false); }
};

// The table fixes the rules by example. Formatting and destinations a memo does not keep, such as
// fonts, sizes, highlights, headers and pictures, vanish without an error, and unclosed groups are
// read as far as they go. List markers are dropped as text and decide the kind of list: a bullet
// gives ul, a number gives ol.
TEST(RtfImporter, ReadsWhatMemoTextsKeep) {
  struct Case {
    const char* name;
    // Ordinary literals serve where the input needs real line ends or control bytes. In the binary
    // case \bin4 swallows the four bytes "}}{x" whatever they mean, so the next brace closes the
    // group and "b" is text again.
    const char* rtf;
    // Some literals are split in two because a hex escape takes every hex digit that follows:
    // "\xa0" joined with "bc" would be read as one longer escape.
    std::string html;
  };
  const Case cases[] = {
      {"runs", R"({\rtf1\ansi Plain {\b bold} \i italic\i0  and \ul under\ulnone  end.\par})",
       "<p>Plain <b>bold</b> <i>italic</i> and <u>under</u> end.</p>"},
      {"plain resets", R"({\rtf1 \b\i x\plain y\par})", "<p><b><i>x</i></b>y</p>"},
      {"colours", R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green0\blue128;}\cf1 red\cf2 navy\cf0 auto\par})",
       "<p><font color=\"#ff0000\">red</font><font color=\"#000080\">navy</font>auto</p>"},
      {"colour table without automatic entry", R"({\rtf1{\colortbl\red0\green128\blue0;}\cf0 green\par})",
       "<p><font color=\"#008000\">green</font></p>"},
      {"unknown colour index", R"({\rtf1{\colortbl ;}\cf7 text\par})", "<p>text</p>"},
      {"paragraphs and breaks", "{\\rtf1 one\\par two\\line three\\tab four\\par\r\nlast}",
       "<p>one</p><p>two<br>three\tfour</p><p>last</p>"},
      {"code page and unicode", R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80 {\uc1\u8364?} {\uc2\u-4064xx}\par})",
       "<p>caf\xc3\xa9 \xe2\x82\xac \xe2\x82\xac \xef\x80\xa0</p>"},
      {"escapes and symbols", R"({\rtf1 \{a\}\\ \~b\-c\_d \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\par})",
       "<p>{a}\\ \xc2\xa0" "bc\xe2\x80\x91" "d \xe2\x80\x94\xe2\x80\x93\xe2\x80\xa2\xe2\x80\x98\xe2\x80\x99\xe2\x80\x9c\xe2\x80\x9d</p>"},
      {"html characters", R"({\rtf1 a<b & "c"\par})", "<p>a&lt;b &amp; &quot;c&quot;</p>"},
      {"skipped destinations",
       R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}})"
       R"({\*\generator W;}{\*\unknown secret}{\pict\pngblip 89504e47}{\header head}{\footer foot}text\par})",
       "<p>text</p>"},
      {"fields keep their shown text",
       R"({\rtf1{\field{\*\fldinst{HYPERLINK "http://example.invalid/"}}{\fldrslt{\ul\cf1 link}}}\par})",
       "<p><u>link</u></p>"},
      {"binary data", "{\\rtf1 a{\\*\\blob\\bin4 }}{x}b\\par}", "<p>ab</p>"},
      {"dropped formatting",
       R"({\rtf1{\fonttbl{\f1 Courier New;}}\f1\fs28\strike\highlight3\cb2\super\qc x\par})", "<p>x</p>"},
      {"wordpad bullets",
       R"({\rtf1 Steps:\par\pard{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}\fi-720\li720 one\par)"
       R"({\pntext\f1\'B7\tab}two\par\pard after\par})",
       "<p>Steps:</p><ul><li>one</li><li>two</li></ul><p>after</p>"},
      {"wordpad numbering",
       R"({\rtf1\pard{\pntext\f0 1.\tab}{\*\pn\pnlvlbody\pnf0\pnindent0\pnstart1\pndec{\pntxta.}}one\par)"
       R"({\pntext\f0 2.\tab}two\par})",
       "<ol><li>one</li><li>two</li></ol>"},
      {"word processor lists",
       R"({\rtf1{\listtext\pard\plain\f3\'b7\tab}\pard\plain\fi-360\li720\ls1\ilvl0 dot\par)"
       R"({\listtext\pard\plain 1.\tab}\pard\plain\fi-360\li720\ls2\ilvl0 first\par\pard plain\par})",
       "<ul><li>dot</li></ul><ol><li>first</li></ol><p>plain</p>"},
      {"list text after its list, blanks around the number",
       "{\\rtf1\\pard\\ls1\\ilvl0{\\listtext  \\tab 2.    }second\\par}", "<ol><li>second</li></ol>"},
      {"text after the document", R"({\rtf1 in\par}out)", "<p>in</p>"},
      {"unclosed groups", R"({\rtf1 {\b bold)", "<p><b>bold</b></p>"},
      {"empty", R"({\rtf1})", "<p></p>"},
      {"escaped line ends", "{\\rtf1{\\fonttbl\\\r\n}a\\\nb\\par}", "<p>a</p><p>b</p>"},
      {"control characters", "{\\rtf1 a\x01\x1f" "b\\par}", "<p>ab</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(AsHtml(c.rtf), Framed(c.html)) << c.name;
}

TEST(RtfImporter, EveryRunTakesTheBaseFontAndEveryParagraphTheReadingDirection) {
  for (const bool rtl : {false, true}) {
    RightToLeft direction(rtl);
    QTextDocument document;
    // The input asks for Courier at \fs28, which is 14 points because the unit is half a point,
    // and for centring and indents. None of it may reach the document.
    TQvEasyRtfImporter(BaseFont()).Import(
        R"({\rtf1{\fonttbl{\f0 Courier;}}\f0\fs28\qc\li1440\fi-360\ri720 big {\b bold}\par next\par})", document);
    // The closing \par ends the second paragraph and does not open an empty third one.
    ASSERT_EQ(document.blockCount(), 2);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      EXPECT_EQ(block.blockFormat().alignment(), rtl ? Qt::AlignRight : Qt::AlignLeft);
      EXPECT_EQ(block.blockFormat().leftMargin(), 0);
      EXPECT_EQ(block.blockFormat().textIndent(), 0);
      // Visits each run separately, because "big " and the bold "bold" are separate fragments and
      // both must carry the base font.
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        EXPECT_EQ(format.fontFamilies().toStringList(), QStringList{"Arial"}) << it.fragment().text().toStdString();
        EXPECT_EQ(format.fontPointSize(), 8);
        EXPECT_FALSE(format.hasProperty(QTextFormat::BackgroundBrush));
      }
    }
    // Reading a text in does not count as an edit.
    EXPECT_FALSE(document.isModified());
  }
}

TEST(RtfImporter, RefusesWhatIsNotRichTextOrExceedsItsBounds) {
  // Bounds small enough to cross with short inputs. Four nested groups inside the outer one make
  // depth 5 against 4, while their count of 5 is still allowed; five groups side by side make 6
  // against 5. Eleven letters exceed 10, and three colour entries exceed 2.
  TRtfLimits small;
  small.max_input_bytes = 200;
  small.max_depth = 4;
  small.max_groups = 5;
  small.max_text_chars = 10;
  small.max_table_entries = 2;
  struct Case {
    const char* name;
    QByteArray rtf;
  };
  const Case cases[] = {
      {"plain text", "Hello"},
      {"html", "<html><body>x</body></html>"},
      {"empty", ""},
      {"too large", "{\\rtf1 " + QByteArray(300, 'a') + "}"},
      {"too deep", R"({\rtf1{{{{x}}}}})"},
      {"too many groups", R"({\rtf1{a}{b}{c}{d}{e}})"},
      {"too much text", R"({\rtf1 abcdefghijk})"},
      {"too many paragraphs", R"({\rtf1\par\par\par\par\par\par\par\par\par\par\par\par})"},
      {"too many colours", R"({\rtf1{\colortbl;;;}})"},
  };
  for (const Case& c : cases) {
    QTextDocument document;
    // Text already present shows that a refused import leaves the document as it was, even when
    // the fault lies deep in the input.
    document.setPlainText("kept");
    EXPECT_THROW(TQvEasyRtfImporter(BaseFont(), small).Import(c.rtf, document), ERtfError) << c.name;
    EXPECT_EQ(document.toPlainText(), "kept") << c.name;
  }
  QTextDocument document;
  // The same bounds accept an input that stays within them, and blanks before the opening brace do
  // no harm.
  EXPECT_NO_THROW(TQvEasyRtfImporter(BaseFont(), small).Import(R"(  {\rtf1{\b abc}{x}\par})", document));
  EXPECT_EQ(document.toPlainText(), "abcx");
}

TEST(RtfImporter, InsertsAtTheCursorInPlaceOfTheSelection) {
  QTextDocument document;
  document.setPlainText("Hello world");
  QTextCursor cursor(&document);
  cursor.setPosition(6);
  // Selects positions 6 to 11, the word "world". The \par at the end of the inserted text must not
  // split the paragraph.
  cursor.setPosition(11, QTextCursor::KeepAnchor);
  TQvEasyRtfImporter(BaseFont()).Insert(R"({\rtf1{\b there}\par})", cursor);
  EXPECT_EQ(document.toPlainText(), "Hello there");
  EXPECT_EQ(Framed("<p>Hello <b>there</b></p>"), TQvEasyHtmlExporter().Export(document).toStdString());
}

TEST(RtfExporter, WritesTheBaseFontTheReadingDirectionAndEscapes) {
  QTextDocument document;
  QTextCursor cursor(&document);
  // Formatting that must not be written: the 14 points would appear as \fs28.
  QTextCharFormat courier;
  courier.setFontFamilies({"Courier New"});
  courier.setFontPointSize(14);
  courier.setBackground(Qt::yellow);
  cursor.insertText("{a}\\b\tc \xe2\x82\xac", courier);
  for (const bool rtl : {false, true}) {
    RightToLeft direction(rtl);
    TQvFont base = BaseFont();
    // Braces, semicolons and backslashes have a meaning in the font table, so the exporter has to
    // take them out of the name, which leaves "Tahoma". Size 10 becomes \fs20.
    base.name = "Ta{h}o;ma\\";
    base.size = 10;
    const QByteArray rtf = TQvEasyRtfExporter(base).Export(document);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0\\fnil\\fcharset1 Tahoma;}}")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\fs20")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(rtl ? "\\pard\\qr" : "\\pard\\ql")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\{a\\}\\\\b\\tab c \\u8364?")) << rtf.toStdString();
    for (const char* dropped : {"Courier", "fs28", "highlight", "cb"}) EXPECT_FALSE(rtf.contains(dropped)) << dropped;
  }
}

// Stored HTML goes to the editor's rich text and back: what memo texts keep
// survives both ways.
TEST(RtfRoundTrip, StoredHtmlSurvivesTheWayThroughRichText) {
  // The last body holds a character beyond 16 bits, which Qt stores as two units, so both halves
  // have to survive the trip.
  const char* const bodies[] = {
      "<p>Plain <b>bold</b> <i>italic</i> <u>under</u> <font color=\"#ff0000\">red <b>bold red</b></font></p>",
      "<p>one<br>two\tthree</p><p></p><p>after an empty line</p>",
      "<p>Steps:</p><ul><li>open</li><li><b>run</b></li></ul><ol><li>first</li><li>second</li></ol><p>end</p>",
      "<ul><li>outer</li><ul><li>inner</li></ul><li>outer again</li></ul>",
      "<p>caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 &lt;tag&gt; &amp; {braces} back\\slash</p>",
  };
  for (const char* body : bodies) {
    QTextDocument original;
    TQvEasyHtmlImporter(BaseFont()).Import(QString::fromStdString(Framed(body)), original);
    // The expected text is exported from the imported original and not taken from the literal, so
    // differences made by the HTML steps alone do not count against the rich text.
    const std::string expected = TQvEasyHtmlExporter().Export(original).toStdString();
    const QByteArray rtf = TQvEasyRtfExporter(BaseFont()).Export(original);
    QTextDocument again;
    TQvEasyRtfImporter(BaseFont()).Import(rtf, again);
    EXPECT_EQ(TQvEasyHtmlExporter().Export(again).toStdString(), expected) << rtf.toStdString();
  }
}

}  // namespace
}  // namespace qv::ui
