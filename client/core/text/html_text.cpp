/*
 * Converts memo text between HTML and plain text, one forward pass in each direction. Decoding
 * first looks through the whole text for "</div>", which picks one of two ways to treat tags, then
 * walks it with one index that jumps past each finished tag or entity. Two flags remember that no
 * closing mark lies ahead, and the state behind addBreak and brokenAlready keeps nested divisions
 * from piling up line breaks.
 */
#include "client/core/text/html_text.h"

#include <string>
#include <string_view>

#include "client/core/text/wide_space.h"

namespace {

// Changes A to Z alone and keeps the length, so matching does not depend on a locale.
std::u16string AsciiLower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

// The character of a known entity ("&lt;" ...), given in lower case; 0 for
// any other.
char16_t EntityCharacter(std::u16string_view lower) {
  // The comparison takes the whole piece, "&" and ";" included. A "&nbsp;" becomes an ordinary
  // blank, so converting back does not restore it.
  if (lower == u"&lt;") return u'<';
  if (lower == u"&gt;") return u'>';
  if (lower == u"&quot;") return u'"';
  if (lower == u"&nbsp;") return u' ';
  if (lower == u"&amp;") return u'&';
  return 0;
}

bool IsSimpleFormattingTag(std::u16string_view lower) {
  static constexpr std::u16string_view kTags[] = {
      u"<html>", u"</html>", u"<body>", u"</body>", u"<font>", u"</font>", u"<li>", u"<p>",
      u"<b>",    u"</b>",    u"</p>",   u"</li>",   u"<u>",    u"</u>",    u"<i>",  u"</i>",
      u"<ul>",   u"</ul>",   u"<ol>",   u"</ol>",   u"<br>",   u"<br />"};
  for (std::u16string_view tag : kTags) {
    if (lower == tag) return true;
  }
  return false;
}

bool IsBreakTag(std::u16string_view lower) { return lower == u"<br>" || lower == u"<br />"; }

}  // namespace

CBstr HtmlToPlainText(const OLECHAR* text) {
  if (!text) return CBstr();
  const std::u16string_view in(text);
  // One "</div>" anywhere sets the mode for the whole text, including the tags that stand before
  // it.
  const bool divisions = AsciiLower(in).find(u"</div>") != std::u16string::npos;
  std::u16string out;
  std::size_t lastBreakEnd = std::u16string::npos;
  // Whether out holds only white space after the last break, known up to
  // spaceCheckedTo: each character is looked at once, however many
  // divisions end after one break.
  bool onlySpaceSinceBreak = true;
  std::size_t spaceCheckedTo = 0;
  // Breaks in division mode have to go through here: appending CR LF directly would leave
  // brokenAlready judging from an older break.
  const auto addBreak = [&] {
    out += u"\r\n";
    lastBreakEnd = out.size();
    onlySpaceSinceBreak = true;
    spaceCheckedTo = out.size();
  };
  // False until a first break exists, so the first division end writes one. In "a</div></div>" the
  // first end adds CR LF, the second finds nothing after it and adds none; in "a<br>b</div>" the
  // "b" clears the flag and a break follows.
  const auto brokenAlready = [&] {
    if (lastBreakEnd == std::u16string::npos) return false;
    for (; onlySpaceSinceBreak && spaceCheckedTo < out.size(); ++spaceCheckedTo)
      onlySpaceSinceBreak = qv::core::IsWideSpace(out[spaceCheckedTo]);
    return onlySpaceSinceBreak;
  };
  // Once a search for ">" or ";" has found none, none lies further on
  // either: text full of "<" or "&" is not searched to its end again and
  // again.
  bool noMoreTagEnds = false;
  bool noMoreEntityEnds = false;

  std::size_t i = 0;
  while (i < in.size()) {
    const char16_t c = in[i];
    if (c == u'<' && !noMoreTagEnds) {
      const std::size_t close = in.find(u'>', i);
      noMoreTagEnds = close == std::u16string_view::npos;
      if (close != std::u16string_view::npos) {
        // Both brackets belong to the piece, as the exact comparisons need. The lower-case copy
        // serves matching alone; a tag that stays is written in its own spelling.
        const std::u16string_view tag = in.substr(i, close - i + 1);
        const std::u16string lower = AsciiLower(tag);
        if (divisions) {
          // A search, not a comparison: the piece runs from the first "<" to the next ">", so
          // "<x<br>" still counts as a break.
          if (lower.find(u"<br>") != std::u16string::npos || lower.find(u"<br />") != std::u16string::npos) {
            addBreak();
          } else if (lower.find(u"/div") != std::u16string::npos) {
            if (!brokenAlready()) addBreak();
          }
        } else if (IsSimpleFormattingTag(lower)) {
          if (IsBreakTag(lower)) out += u"\r\n";
        } else {
          out += tag;
        }
        i = close + 1;
        continue;
      }
    } else if (c == u'&' && !noMoreEntityEnds) {
      const std::size_t semicolon = in.find(u';', i);
      noMoreEntityEnds = semicolon == std::u16string_view::npos;
      if (semicolon != std::u16string_view::npos) {
        const std::u16string_view entity = in.substr(i, semicolon - i + 1);
        const char16_t decoded = EntityCharacter(AsciiLower(entity));
        if (decoded) {
          out += decoded;
        } else {
          out += entity;
        }
        // Going on after the semicolon means decoded characters are not read again: "&amp;lt;"
        // gives "&lt;", not "<".
        i = semicolon + 1;
        continue;
      }
    }
    // A "<" without a later ">" and a "&" without a later ";" also arrive here and are kept as
    // ordinary characters.
    if (!(divisions && (c == u'\r' || c == u'\n' || c == u'\t'))) out += c;
    ++i;
  }
  // Removes one break at most: "a</div>" gives "a", while "a<br><br>" keeps the first of its two.
  if (divisions && out.size() >= 2 && out.compare(out.size() - 2, 2, u"\r\n") == 0) out.resize(out.size() - 2);
  return CBstr(std::move(out));
}

CBstr PlainTextToHtml(const OLECHAR* text) {
  if (!text) return CBstr();
  std::u16string out = u"<html><body>";
  for (const OLECHAR* p = text; *p; ++p) {
    switch (*p) {
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'&': out += u"&amp;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\r':
        // Reading p[1] stays within the text, since *p is not the NUL. Skipping the LF makes the
        // pair one "<br />"; a CR on its own is copied.
        if (p[1] == u'\n') {
          out += u"<br />";
          ++p;
        } else {
          out += u'\r';
        }
        break;
      case u'\n': out += u"<br />"; break;
      default: out += *p;
    }
  }
  out += u"</body></html>";
  return CBstr(std::move(out));
}
