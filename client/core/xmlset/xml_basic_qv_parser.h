#pragma once
// CXmlBasicQvParser: owner of one XML document, or of none after a failed
// parse. Replacing the document drops the old one.
#include <memory>

namespace pugi {
class xml_document;
}

class CXmlBasicQvParser {
 public:
  CXmlBasicQvParser();
  virtual ~CXmlBasicQvParser();
  CXmlBasicQvParser(const CXmlBasicQvParser&) = delete;
  CXmlBasicQvParser& operator=(const CXmlBasicQvParser&) = delete;

  bool HasDocument() const noexcept { return document_ != nullptr; }

 protected:
  pugi::xml_document* Document() const noexcept { return document_.get(); }
  void ReplaceDocument(std::unique_ptr<pugi::xml_document> document);

 private:
  std::unique_ptr<pugi::xml_document> document_;
};
