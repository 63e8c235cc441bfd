#include "shared/ui/html_text/html_text.h"

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

TEST(HtmlText, CleanHtmlForStorage) {
  struct Case {
    const char* stored;
    const char* clean;
  };
  const Case cases[] = {
      {"<html><body>Login fails</body></html>", "<html><body><div>Login fails</div></body></html>"},
      // Line breaks at the end of the body stay, inside the div.
      {"<html><body>Step 1<br>\r\n</body></html>\r\n", "<html><body><div>Step 1<br>\r\n</div></body></html>"},
      {"<html><body></body></html>", "<html><body><div></div></body></html>"},
      // Any case of the frame; it comes back in lower case.
      {"  <HTML><BODY>x</Body></Html>", "<html><body><div>x</div></body></html>"},
      // A body with attributes is no frame of ours.
      {"<html><body dir=\"rtl\">x</body></html>", "<html><body dir=\"rtl\">x</body></html>"},
      {"", ""},
      {" \t\r\n ", ""},
      // Without the frame: trimmed, otherwise as it was.
      {"  <b>bold</b> text \r\n", "<b>bold</b> text"},
      {"<html><head><title>t</title></head><body>x</body></html>",
       "<html><head><title>t</title></head><body>x</body></html>"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanHtmlForStorage(c.stored).toStdString(), c.clean) << c.stored;
}

TEST(HtmlText, StripHtmlFrame) {
  struct Case {
    const char* html;
    const char* stripped;
  };
  const Case cases[] = {
      {"<html><head><title>t</title></head><body>x</body></html>", "<title>t</title><div>x</div>"},
      {" <html><body>a</body><body>b</body></html> ", "<div>a</div><div>b</div>"},
      {"<body>not framed</body>", "<body>not framed</body>"},
      {"<html>open only", "<html>open only"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripHtmlFrame(c.html).toStdString(), c.stripped) << c.html;
}

TEST(HtmlText, PrefixAndSuffixIgnoreCase) {
  EXPECT_TRUE(StartsWithText("<html>", "<HTML><body>"));
  EXPECT_FALSE(StartsWithText("<html>", " <html>"));
  EXPECT_TRUE(EndsWithText("</BODY></HTML>", "x</body></html>"));
  EXPECT_FALSE(EndsWithText("</html>", "</html> "));
  EXPECT_EQ(WrapHtmlBody("x"), "<html><body>x</body></html>");
}

// Both ways of writing lines reach the same stored form, and it stays the
// same when it is converted again.
TEST(HtmlText, ParagraphsBecomeLineBreaks) {
  struct Case {
    const char* html;
    const char* lines;
  };
  const Case cases[] = {
      {"<html><body><p>a</p><p>b</p></body></html>", "<html><body>a<br>b</body></html>"},
      {"<html><body><P>a</P>\n <p></p><p>b</p></body></html>", "<html><body>a<br><br>b</body></html>"},
      {"<html><body>a<p>b</body></html>", "<html><body>a<br>b</body></html>"},
      {"<html><body><div><p>a</p></div></body></html>", "<html><body><div>a</div></body></html>"},
      {"<html><body><p>x</p><ul><li><p>i</p></li><li><br>j</li></ul><p>y</p></body></html>",
       "<html><body>x<ul><li>i</li><li>j</li></ul>y</body></html>"},
      {"<p align=\"right\">kept</p>", "<p align=\"right\">kept"},
      {"a<br>b", "a<br>b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParagraphsToLineBreaks(c.html).toStdString(), c.lines) << c.html;
    EXPECT_EQ(ParagraphsToLineBreaks(c.lines).toStdString(), c.lines) << c.html;
  }
}

}  // namespace
}  // namespace qv::ui
