/*
 * Replaces and destroys the document where pugi::xml_document is complete, as unique_ptr's deleter
 * requires.
 */
#include "client/core/xmlset/xml_basic_qv_parser.h"

#include <pugixml.hpp>

CXmlBasicQvParser::CXmlBasicQvParser() = default;

CXmlBasicQvParser::~CXmlBasicQvParser() = default;

void CXmlBasicQvParser::ReplaceDocument(std::unique_ptr<pugi::xml_document> document) {
  document_ = std::move(document);
}
