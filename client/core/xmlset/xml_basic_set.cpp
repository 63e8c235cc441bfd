/*
 * Builds, reads and merges sets of named items kept as a pugixml tree. Callers pass UTF-16; the
 * tree holds UTF-8. Names given by callers go through CheckedName before they reach the tree.
 * Writers then use WritableItem to find or make the element, while readers start from Root, whose
 * null node makes lookups come back empty when there is no document. A new tree is finished on its
 * own before ReplaceDocument puts it in place of the old one.
 */
#include "client/core/xmlset/xml_basic_set.h"

#include <pugixml.hpp>

#include <sstream>
#include <string>

#include "client/core/errors/debug_print.h"
#include "client/core/xmlset/gen_exception.h"
#include "platform/automation/variant.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kBadTagCode = 1001;
constexpr LONG kBadXmlCode = 1004;
constexpr char16_t kBadTagMessage[] = u"No space allowed in Tag";
constexpr char16_t kBadXmlMessage[] = u"XMLSet passed Xml not valid";

constexpr std::u16string_view kItemWord = u"QvXItem";
constexpr std::u16string_view kDefaultTag = u"DefaultQvXMLSETItem";

// Units from 0x80 up pass without a closer look, surrogate halves included, so names outside ASCII
// are accepted.
bool IsNameStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}

bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

// Beyond the blank rule, a name must be an XML element name: anything else
// would be written out as a document that no reader (this one included)
// can parse again.
bool IsElementName(std::u16string_view name) {
  // The first character has the narrower rule: "step.1" is a name, "1step" is not.
  if (name.empty() || !IsNameStart(name.front())) return false;
  for (char16_t c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

// The checked name in the document's UTF-8.
std::string CheckedName(WideArg name) {
  std::u16string text(name.View());
  // This test must run before the replacement below, which puts the refused word into the name
  // itself.
  if (text.empty() || text.find(u' ') != std::u16string::npos || text.find(kItemWord) != std::u16string::npos) {
    throw CGenException(kBadTagCode, kBadTagMessage);
  }
  // "DefaultQvXMLSETItem2" becomes "QvXItem2". The search goes on behind the inserted word.
  for (std::size_t at = text.find(kDefaultTag); at != std::u16string::npos; at = text.find(kDefaultTag, at)) {
    text.replace(at, kDefaultTag.size(), kItemWord);
    at += kItemWord.size();
  }
  if (!IsElementName(text)) throw CGenException(kBadTagCode, kBadTagMessage);
  return qv::text::Utf16ToUtf8(text);
}

std::string Utf8(WideArg text) { return qv::text::Utf16ToUtf8(text.View()); }

// The instructions stand before the root element, so code that wants the root has to ask for
// document_element, not for the first child.
std::unique_ptr<pugi::xml_document> NewDocument(const std::string& rootTag) {
  auto document = std::make_unique<pugi::xml_document>();
  document->append_child(pugi::node_pi).set_name("xml:output");
  document->last_child().set_value("method=\"html\"");
  document->append_child(pugi::node_pi).set_name("xml:stylesheet");
  document->last_child().set_value(
      "type=\"text/xsl\" version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"");
  document->append_child(rootTag.c_str());
  return document;
}

void ReportSyntaxError(const std::string& text, std::ptrdiff_t offset) {
  int line = 1;
  int column = 1;
  for (std::ptrdiff_t i = 0; i < offset && i < static_cast<std::ptrdiff_t>(text.size()); ++i) {
    if (text[static_cast<std::size_t>(i)] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  DebugPrint("Syntax error at line(%i), column(%i)", line, column);
}

}  // namespace

CXmlBasicSet::CXmlBasicSet() : CXmlBasicSet(kDefaultTag) {}

CXmlBasicSet::CXmlBasicSet(WideArg tag) { SetTag(tag); }

CXmlBasicSet::~CXmlBasicSet() = default;

// The name is checked first, so a bad tag throws while the old document is still in place.
void CXmlBasicSet::SetTag(WideArg tag) { ReplaceDocument(NewDocument(CheckedName(tag))); }

pugi::xml_node CXmlBasicSet::Root() const {
  return Document() ? Document()->document_element() : pugi::xml_node();
}

pugi::xml_node CXmlBasicSet::WritableItem(WideArg name) {
  const std::string key = CheckedName(name);
  pugi::xml_node root = Root();
  // A set whose text did not parse holds nothing to add to; taking the
  // value silently would lose it.
  if (!root) throw CGenException(kBadXmlCode, kBadXmlMessage);
  // With several items of one name, the first is the one used.
  pugi::xml_node item = root.child(key.c_str());
  return item ? item : root.append_child(key.c_str());
}

void CXmlBasicSet::SetItem(WideArg name, const VARIANT& value) { SetItem(name, CBstr(value)); }

void CXmlBasicSet::SetItem(WideArg name, WideArg value) {
  pugi::xml_node item = WritableItem(name);
  while (item.first_child()) item.remove_child(item.first_child());
  // An empty value leaves the item without children; GetItem still finds it and returns an empty
  // text.
  if (!value.View().empty()) item.append_child(pugi::node_pcdata).set_value(Utf8(value).c_str());
}

void CXmlBasicSet::AddItem(WideArg name, const VARIANT& value) { AddItem(name, CBstr(value)); }

void CXmlBasicSet::AddItem(WideArg name, WideArg value) {
  // Sections pile up: adding "x" and then "y" to one item stores both, but GetItem reads only "x",
  // the first child.
  WritableItem(name).append_child(pugi::node_cdata).set_value(Utf8(value).c_str());
}

bool CXmlBasicSet::GetItem(WideArg name, CBstr& value) const {
  const std::string key = CheckedName(name);
  const pugi::xml_node item = Root().child(key.c_str());
  if (!item) return false;
  // An element has no value of its own in pugixml, so an item that begins with a nested set yields
  // an empty text and still returns true.
  value = qv::text::Utf8ToUtf16(item.first_child().value());
  return true;
}

bool CXmlBasicSet::GetSubSet(WideArg name, CXmlBasicSet& subset) const {
  const std::string key = CheckedName(name);
  const pugi::xml_node item = Root().child(key.c_str());
  if (!item) return false;
  // Built aside first: the subset may be this very set.
  auto document = NewDocument(key);
  pugi::xml_node root = document->document_element();
  // Only the child nodes are copied; attributes on the item are not carried over.
  for (pugi::xml_node child : item.children()) root.append_copy(child);
  subset.ReplaceDocument(std::move(document));
  return true;
}

void CXmlBasicSet::AppendSet(const CXmlBasicSet& other) {
  pugi::xml_node root = Root();
  if (!root) throw CGenException(kBadXmlCode, kBadXmlMessage);
  const pugi::xml_node source = other.Root();
  // A source without a document adds nothing and is no error.
  if (!source) return;
  if (&other == this) {
    // Copy through a document of its own so the copy does not see itself.
    pugi::xml_document copy;
    root.append_copy(copy.append_copy(source));
    return;
  }
  root.append_copy(source);
}

int CXmlBasicSet::Count() const {
  int count = 0;
  for (pugi::xml_node child : Root().children()) {
    // Text placed directly under the root is not an item. Items that share a name count
    // separately.
    if (child.type() == pugi::node_element) ++count;
  }
  return count;
}

void CXmlBasicSet::Parse(WideArg xml) {
  // Dropped before anything can throw, so a failed parse never leaves the old content behind.
  ReplaceDocument(nullptr);
  const std::string text = Utf8(xml);
  auto document = std::make_unique<pugi::xml_document>();
  // Whitespace that is an item's whole value is a value, not layout.
  const unsigned options = pugi::parse_default | pugi::parse_pi | pugi::parse_ws_pcdata_single;
  // parse_pi keeps the leading instructions, which the default options would discard. The blank in
  // "<a> </a>" survives, while indentation between elements is dropped.
  const pugi::xml_parse_result result = document->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result || !document->document_element()) {
    ReportSyntaxError(text, result.offset);
    throw CGenException(kBadXmlCode, kBadXmlMessage);
  }
  ReplaceDocument(std::move(document));
}

CBstr CXmlBasicSet::GetXml() const {
  if (!Document()) return CBstr();
  std::ostringstream out;
  // pugixml writes an XML declaration ahead of the content here, because format_no_declaration is
  // not given.
  Document()->save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return CBstr(qv::text::Utf8ToUtf16(out.str()));
}
