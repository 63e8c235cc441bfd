/*
 * Parses a batch of record texts with CFrec and renders each record either as lines for a debugger
 * or as an XML element. Both renderers loop until ReadRecord returns less than 1, so an empty
 * result just ends the output. The XML path passes item names through XmlElementName and values
 * through XmlEscapeText, since both may hold characters that XML does not allow there.
 */
#include "client/core/errors/trace_output.h"

#include "client/core/records/frec.h"

namespace qv::core {
namespace {

// Element names are kept to ASCII: the record's own names are.
bool IsNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string XmlEscapeText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Each continue goes on with the next character of the loop, past the copying below. A single
    // pass never escapes its own output: "a<b&c" becomes "a&lt;b&amp;c".
    switch (c) {
      case u'&': out += u"&amp;"; continue;
      case u'<': out += u"&lt;"; continue;
      case u'>': out += u"&gt;"; continue;
      case u'"': out += u"&quot;"; continue;
      case u'\'': out += u"&apos;"; continue;
      case u'\r': out += u"&#13;"; continue;  // a reader would fold a raw CR into LF
      default: break;
    }
    // A valid surrogate pair is copied as a unit and the index moves past its second half; a half
    // without its partner falls to the next branch and is replaced.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      out += c;
      out += text[++i];
    } else if ((c < 0x20 && c != u'\t' && c != u'\n') || IsHighSurrogate(c) || IsLowSurrogate(c) || c == 0xFFFE ||
               c == 0xFFFF) {
      out += u'\uFFFD';  // no way to write these in XML 1.0
    } else {
      out += c;
    }
  }
  return out;
}

// Replaces each unsuitable UTF-16 unit with an underscore and puts one in front where the first
// character may not start a name: "a b" gives "a_b", "1st" gives "_1st", an empty name "_".
// Different names can therefore give the same element.
std::u16string XmlElementName(std::u16string_view name) {
  std::u16string out;
  for (const char16_t c : name) out += IsNameChar(c) ? c : u'_';
  if (out.empty() || !IsNameStart(out.front())) out.insert(out.begin(), u'_');
  return out;
}

std::vector<std::u16string> TraceDebugLines(std::u16string_view batch) {
  // Not a static with a destructor: the writer thread may still format a
  // batch while the statics are destroyed at process exit.
  constexpr std::u16string_view kRule = u"------------------------------------------------------\n";
  // 54 hyphens and the line feed.
  static_assert(kRule.size() == 55);
  std::vector<std::u16string> lines;
  CFrec record{CBstr(batch)};
  while (record.ReadRecord() >= 1) {
    lines.emplace_back(kRule);
    lines.push_back(record.Get(u"TYPE").Str() + u" : " + record.Get(u"METHOD").Str() + u"\n");
    lines.push_back(u"Thread " + record.Get(u"Thread").Str() + u" : Object " + record.Get(u"Object").Str() + u"\n");
    // The start time, end time and clock are optional items, so their lines appear only when the
    // record has them.
    if (record.Exists(u"StartTime")) lines.push_back(u"\tStart : " + record.Get(u"StartTime").Str() + u"\n");
    // Reads Text0, Text1 and so on up to the first number missing, which relies on
    // CLogRecord::AddMsg numbering without gaps.
    for (int n = 0;; ++n) {
      const std::string name = "Text" + std::to_string(n);
      const std::u16string wideName(name.begin(), name.end());
      if (!record.Exists(wideName)) break;
      lines.push_back(record.Get(wideName).Str() + u"\n");
    }
    if (record.Exists(u"EndTime")) lines.push_back(u"\tEnd : " + record.Get(u"EndTime").Str() + u"\n");
    if (record.Exists(u"Clock")) lines.push_back(u"CPU Clock : " + record.Get(u"Clock").Str() + u"\n");
    lines.emplace_back(kRule);
  }
  return lines;
}

std::u16string TraceXml(std::u16string_view batch) {
  std::u16string out;
  CFrec record{CBstr(batch)};
  while (record.ReadRecord() >= 1) {
    out += u"<MSG>\r\n";
    for (int i = 0; i < record.GetCount(); ++i) {
      // The cleaned name is used for both tags, so they match.
      const std::u16string name = XmlElementName(record.GetNameAt(i).View());
      out += u'<';
      out += name;
      out += u'>';
      out += XmlEscapeText(record.GetValueAt(i).View());
      out += u"</";
      out += name;
      out += u">\r\n";
    }
    out += u"</MSG>\r\n";
  }
  // Ends every batch with the closing element, because CLog::WriteToFile starts writing over the
  // previous one. This text must stay equal to kTraceFileEnd, whose 8 bytes set how far the writer
  // steps back.
  out += u"</XML>\r\n";
  return out;
}

}  // namespace qv::core
