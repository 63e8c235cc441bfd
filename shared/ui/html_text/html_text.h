#pragma once
// Texts of stored rich-text documents. A document is stored as the html
// and body frame around one div that holds the body's content (the body's
// own attributes move to the div).
#include <QString>

namespace qv::ui {

// Whether `text` begins (ends) with `prefix` (`suffix`), without regard to
// case.
bool StartsWithText(const QString& prefix, const QString& text);
bool EndsWithText(const QString& suffix, const QString& text);

// Blanks and control characters off both ends.
QString TrimText(const QString& text);

// "<html><body>" + text + "</body></html>".
QString WrapHtmlBody(const QString& text);

// The text trimmed; when it is framed by "<html>" ... "</html>", without
// every html and head tag, and with the body tags turned into div tags.
QString StripHtmlFrame(const QString& html);

// The stored form of an editor's text: a document framed by
// "<html><body>" ... "</body></html>" becomes the frame around one div of
// its body ("" when nothing is left); other text comes back trimmed.
QString CleanHtmlForStorage(const QString& html);

// Memo texts keep their lines as line breaks, not paragraphs: paragraph
// elements that follow one another become one "<br>" between their texts,
// a paragraph opened after text becomes a "<br>", other paragraph tags
// (at the start of the body, a div, a list or its item) go, and an item
// that opens with a break loses it. Tags are matched without regard to
// case; paragraphs with attributes are left as they are.
QString ParagraphsToLineBreaks(const QString& html);

}  // namespace qv::ui
