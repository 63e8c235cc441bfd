#pragma once
// What the text parser and the step-parameter collection share: the
// parameter parser behind its own lock, the index that finds an entry by
// name or by position in name order, the check of a value a client
// stores, and the members both automation faces offer.
//
// Locks: the object lock (held by the members that parse, evaluate, load
// or save) comes before the parser lock (held by every member that reads
// or changes entries); nothing is called under the parser lock.
//
// Failures inside are thrown as CGenException carrying an HRESULT or a
// product code and their message; the automation members turn them into
// their result with error information (FailCaught).
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "client/entities/test_plan/step_params/param_parser.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"
#include "platform/locks/ranked.h"

namespace qv::test_plan {

// Fails with E_INVALIDARG: a value longer than 250 characters, or one
// holding a marker or a character a reference cannot carry.
void CheckParamText(std::u16string_view value);

// A parameter argument that is absent: empty or a missing optional.
bool IsMissingArgument(const VARIANT& argument);

class CBaseParamObject {
 public:
  CBaseParamObject() = default;
  virtual ~CBaseParamObject() = default;
  CBaseParamObject(const CBaseParamObject&) = delete;
  CBaseParamObject& operator=(const CBaseParamObject&) = delete;

  // Drops every entry and the names index; under the parser lock.
  void InitializeParser(LONG kind, bool qualifiedNames, LONG maxNameLength, std::u16string_view startMarker,
                        std::u16string_view endMarker, std::u16string_view typeSeparator,
                        std::u16string_view defaultType, MarkerChoice markers);

  // The common members, each under the parser lock. They throw.
  // (Named apart from the automation members, which the faces add.)
  LONG CountOf();
  // The value as plain text; empty without one.
  std::u16string ValueOf(const VARIANT& parameter);
  // Checked first (CheckParamText).
  void StoreValue(const VARIANT& parameter, std::u16string_view value);
  void ClearValue(const VARIANT& parameter);
  // A tagQvAPI_STEP_PARAM_TYPE value.
  LONG KindOf(const VARIANT& parameter);
  // The entry's type, else the default type.
  std::u16string TypeOf(const VARIANT& parameter);
  void ChangeType(const VARIANT& parameter, std::u16string_view type);
  // By the full name (any case); the index is not asked.
  bool Exists(std::u16string_view fullName);
  // The lookup key at a position in name order, from 0.
  std::u16string KeyAt(LONG position);
  // Whether the entry has a base value, and that value as plain text.
  std::pair<bool, std::u16string> BaseValueOf(const VARIANT& parameter);

  // The text a failure carries out of a member, for its class and face.
  static HRESULT FailCaught(REFCLSID clsid, REFIID iid);

 protected:
  // The entry of a name (trimmed, any case, owner prefix ignored with
  // qualified names) or of a position in name order; E_INVALIDARG when
  // none. The parser lock is held.
  ParamEntry& FindParamByKey(const VARIANT& parameter);

  // The parser and the lock that guards it; the caller of Parser holds it.
  CParamParser& Parser() { return parser_; }
  qv::locks::Mutex& ParserLock() { return parserLock_; }
  qv::locks::Mutex& ObjectLock() { return objectLock_; }

 private:
  struct IndexEntry {
    std::u16string key;
    std::size_t position = 0;
  };
  std::u16string LookupKey(const std::u16string& name) const;
  void BuildNamesIndex();

  qv::locks::Mutex objectLock_{qv::locks::Rank::kEntity, "parameter object"};
  qv::locks::Mutex parserLock_{qv::locks::Rank::kLeaf, "parameter parser"};
  CParamParser parser_;
  bool qualifiedNames_ = false;
  // Sorted by key (code units as unsigned numbers), equal keys in entry
  // order. Made again when the entries have been added to or removed
  // since, so that a position always names the entry it was built for.
  std::vector<IndexEntry> index_;
  bool indexBuilt_ = false;
  std::size_t indexGeneration_ = 0;
};

}  // namespace qv::test_plan
