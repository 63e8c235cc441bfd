#pragma once
// Memo fields travel as HTML; these turn them into plain text and back.
#include "client/core/text/cbstr.h"

// Decodes &lt; &gt; &quot; &nbsp; &amp; (in any case; other entities stay).
// Text with "</div>" drops every tag, turning <br> and <br /> into line
// breaks and ending each division with one (unless a break ended it
// already), drops CR, LF and TAB outside tags, and loses a final CR LF.
// Other text drops only the simple formatting tags (html, body, font, p,
// b, u, i, ul, ol, li, br; a tag with attributes stays), turning <br> and
// <br /> into CR LF. A null text gives the empty text.
CBstr HtmlToPlainText(const OLECHAR* text);

// "<html><body>", the text with <, >, & and " escaped and each line break
// (CR LF or LF) written "<br />", then "</body></html>". A null text gives
// the empty text.
CBstr PlainTextToHtml(const OLECHAR* text);
