/*
 * Checks the conversion of HTML to plain text and back. HtmlToPlainText works in one of two modes:
 * text with division tags loses its tags and gets line breaks from the division ends, while other
 * text loses only certain formatting tags and keeps the rest. PlainTextToHtml escapes and wraps
 * plain text in such a way that the first function can restore it.
 */
#include "client/core/text/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  const char16_t* html;
  // The expected result. In the PlainTextToHtml table the roles turn: html holds the plain text
  // and this the HTML.
  std::u16string plain;
};

TEST(HtmlToPlainText, GeneralMode) {
  // An ampersand reaches to the next semicolon, so in the unknown entity case everything from &foo
  // on is one unknown entity and stays whole. A break tag written with a slash but no space is
  // kept as text.
  const Case cases[] = {
      {"bare paragraph in capitals", u"<P>x</P>", u"x"},
      {"paragraph with an attribute stays", u"<p align=\"left\">x</p>", u"<p align=\"left\">x"},
      {"formatting tags go", u"<html><body><b>a</b><I>b</I><u>c</u><ul><li>d</li></ul><ol></ol><font>e</font></body></html>",
       u"abcde"},
      {"breaks become CR LF", u"a<br>b<BR />c", u"a\r\nb\r\nc"},
      {"other tags stay", u"<span>x</span><br/>", u"<span>x</span><br/>"},
      {"entities in any case", u"&lt;a&GT; &quot;q&quot;&nbsp;&AMP;", u"<a> \"q\" &"},
      {"unknown entity stays whole", u"&copy; &foo &lt;", u"&copy; &foo &lt;"},
      {"decoded text is not a tag", u"&lt;p&gt;x", u"<p>x"},
      {"unclosed tag and lone ampersand", u"a < b & c", u"a < b & c"},
      {"line breaks kept", u"a\r\n\tb", u"a\r\n\tb"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToPlainText(c.html).Str(), c.plain) << c.name;
}

TEST(HtmlToPlainText, DivisionMode) {
  // A break followed by nothing but white space and a division end counts once, and a break at the
  // very end is dropped. In the last case the second break merges with the division end, that one
  // is dropped, and "a" with one CR LF remains.
  const Case cases[] = {
      {"each division ends a line", u"<div>one</div><div>two</div>", u"one\r\ntwo"},
      {"break then division end: one break", u"<div>a<br></div><div>b</div>", u"a\r\nb"},
      {"white space between them still one break", u"<div>a<br> \t</div>b</div>", u"a\r\n b"},
      {"every tag goes", u"<div class=\"x\"><span>a</span></DIV>", u"a"},
      {"CR LF TAB outside tags go", u"<div>a\r\n\tb</div>", u"ab"},
      {"entities still decoded", u"<div>&lt;x&gt;&nbsp;</div>", u"<x> "},
      {"two breaks stay two", u"<div>a<br><br></div>", u"a\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToPlainText(c.html).Str(), c.plain) << c.name;
}

// Shapes of hostile text (bench/client/html_text_bench.cpp times them):
// what they give must not change with the way they are read.
TEST(HtmlToPlainText, TextFullOfOpenersThatNeverClose) {
  // The table keeps bare pointers into these two strings, so both must outlive it.
  const std::u16string opens(1000, u'<');
  const std::u16string amps(1000, u'&');
  const Case cases[] = {
      {"tags that never close", opens.c_str(), opens},
      {"entities that never end", amps.c_str(), amps},
      {"a tag after the last entity end", u"&&x;<b>&&", u"&&x;&&"},
      {"an entity after the last tag end", u"<<b>&lt;<<", u"<<b><<<"},
      {"division ends after one break", u"a<br> </div> </div> </div>b</div>", u"a\r\n   b"},
      {"text between division ends", u"a</div>b</div>c</div>", u"a\r\nb\r\nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToPlainText(c.html).Str(), c.plain) << c.name;
}

TEST(HtmlToPlainText, NullGivesEmpty) { EXPECT_EQ(HtmlToPlainText(nullptr).Str(), u""); }

TEST(PlainTextToHtml, EscapesAndBreaks) {
  const Case cases[] = {
      {"escapes", u"<a> & \"b\"", u"<html><body>&lt;a&gt; &amp; &quot;b&quot;</body></html>"},
      {"CR LF and LF", u"a\r\nb\nc", u"<html><body>a<br />b<br />c</body></html>"},
      {"CR alone stays", u"\r", u"<html><body>\r</body></html>"},
      {"empty", u"", u"<html><body></body></html>"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainTextToHtml(c.html).Str(), c.plain) << c.name;
  EXPECT_EQ(PlainTextToHtml(nullptr).Str(), u"");
}

TEST(HtmlPlainText, PlainTextSurvivesTheRoundTrip) {
  // Line ends must be CR LF here, as a lone LF would come back as CR LF. The last text has its
  // ampersand escaped again on the way out, so it survives only if entities are decoded once.
  for (const char16_t* text : {u"a < b & \"c\" > d", u"line\r\nnext", u"&amp; literal"}) {
    EXPECT_EQ(HtmlToPlainText(PlainTextToHtml(text).c_str()).Str(), std::u16string(text));
  }
}

}  // namespace
