/*
 * These string functions shape HTML for storage, working on the text itself without parsing it
 * into elements. CleanHtmlForStorage checks the outer frame, has StripHtmlFrame turn the body into
 * a div, then puts a new frame around the result. ParagraphsToLineBreaks stands apart from that
 * path and rewrites paragraph tags by patterns.
 */
#include "shared/ui/html_text/html_text.h"

#include <QRegularExpression>

namespace qv::ui {

bool StartsWithText(const QString& prefix, const QString& text) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool EndsWithText(const QString& suffix, const QString& text) { return text.endsWith(suffix, Qt::CaseInsensitive); }

QString TrimText(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first].unicode() <= u' ') ++first;
  while (last > first && text[last - 1].unicode() <= u' ') --last;
  return text.mid(first, last - first);
}

QString WrapHtmlBody(const QString& text) { return "<html><body>" + text + "</body></html>"; }

QString StripHtmlFrame(const QString& html) {
  QString text = TrimText(html);
  if (!StartsWithText("<html>", text) || !EndsWithText("</html>", text)) return text;
  for (const char* tag : {"<html>", "<head>", "</head>", "</html>"}) text.remove(tag, Qt::CaseInsensitive);
  // Only the start of the tag is matched, so attributes survive: "<body dir=rtl>" becomes "<div
  // dir=rtl>".
  text.replace("<body", "<div", Qt::CaseInsensitive);
  text.replace("</body>", "</div>", Qt::CaseInsensitive);
  return text;
}

QString CleanHtmlForStorage(const QString& html) {
  const QString text = TrimText(html);
  if (!StartsWithText("<html><body>", text) || !EndsWithText("</body></html>", text)) return text;
  const QString body = TrimText(StripHtmlFrame(text));
  return body.isEmpty() ? QString() : WrapHtmlBody(body);
}

QString ParagraphsToLineBreaks(const QString& html) {
  static const QRegularExpression between(R"(</p>\s*<p>)", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression after_block(R"((<(?:body|div|ul|ol|li|/ul|/ol|/li)\b[^>]*>|^)\s*<p>)",
                                              QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression item_break(R"(<li>\s*<br>)", QRegularExpression::CaseInsensitiveOption);
  QString text = html;
  // The order matters: neighbours are joined while their closing tags still mark them, and an
  // opening tag at the start or after a block goes before the remaining ones become breaks.
  // "<p>a</p><p>b</p>" turns into "<p>a<br>b</p>", then "<p>a<br>b", then "a<br>b".
  text.replace(between, "<br>");
  text.remove("</p>", Qt::CaseInsensitive);
  text.replace(after_block, "\\1");
  text.replace("<p>", "<br>", Qt::CaseInsensitive);
  text.replace(item_break, "<li>");
  return text;
}

}  // namespace qv::ui
