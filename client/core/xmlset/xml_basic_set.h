#pragma once
// CXmlBasicSet: a name/value bag that travels as XML. The root element
// holds one child element per item; an item carries a text or a nested
// set. Every document the set makes starts with the two processing
// instructions that readers of these documents expect (an html output
// method and an XSL style-sheet declaration).
//
// Names (the root tag and every item name) must be usable as XML element
// names and must not contain a blank or "QvXItem"; any other name throws
// CGenException 1001 "No space allowed in Tag". "DefaultQvXMLSETItem" in a
// name stands for "QvXItem". Text that does not parse throws
// CGenException 1004 "XMLSet passed Xml not valid" and leaves the set
// without a document.
#include "client/core/text/cbstr.h"
#include "client/core/xmlset/xml_basic_qv_parser.h"

struct VARIANT;
namespace pugi {
class xml_node;
}

class CXmlBasicSet : public CXmlBasicQvParser {
 public:
  // Root "QvXItem".
  CXmlBasicSet();
  explicit CXmlBasicSet(WideArg tag);
  ~CXmlBasicSet() override;

  // Drops the document and starts an empty one with this root tag.
  void SetTag(WideArg tag);

  // The item's only content becomes the value's text.
  void SetItem(WideArg name, const VARIANT& value);
  void SetItem(WideArg name, WideArg value);
  // Appends the value's text as a CDATA section to the item.
  void AddItem(WideArg name, const VARIANT& value);
  void AddItem(WideArg name, WideArg value);
  // The text of the item's first child node; false (value untouched) when
  // the root has no such item.
  bool GetItem(WideArg name, CBstr& value) const;
  // Makes `subset` a set rooted at the item, holding a copy of the item's
  // content; false (subset untouched) when there is no such item.
  bool GetSubSet(WideArg name, CXmlBasicSet& subset) const;
  // Appends a copy of the other set's root element to this root.
  void AppendSet(const CXmlBasicSet& other);
  // The number of items.
  int Count() const;

  void Parse(WideArg xml);
  // The document indented by two blanks per level; empty without one.
  CBstr GetXml() const;

 private:
  // Null without a document.
  pugi::xml_node Root() const;
  // The item of that name, made when missing.
  pugi::xml_node WritableItem(WideArg name);
};
