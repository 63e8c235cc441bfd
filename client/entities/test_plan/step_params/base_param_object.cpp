/*
 * Finds, reads and changes the parameters that a parser has taken from a text. Callers name a
 * parameter by text or by number, and FindParamByKey resolves both through an index of lower-case
 * names sorted for binary search. The index is rebuilt on demand when the parser's generation has
 * moved on. Members that touch the parser take parserLock_ first, while FindParamByKey,
 * BuildNamesIndex and LookupKey rely on the caller holding it. Errors travel as exceptions, which
 * FailCaught turns into HRESULTs.
 */
#include "client/entities/test_plan/step_params/base_param_object.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "client/core/errors/global_errors.h"
#include "client/core/text/cbstr.h"
#include "client/core/text/html_text.h"
#include "client/core/xmlset/gen_exception.h"
#include "client/idl/step_params.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace qv::test_plan {
namespace {

constexpr std::size_t kMaxValueLength = 250;
constexpr std::u16string_view kTooLong = u"Parameter length is too long.";
constexpr std::u16string_view kBadCharacters =
    u"Parameter name or value cannot contain any of the following characters: <<< >>> ~ ? ' < > ";
constexpr std::u16string_view kNoSuchParameter = u"The parameter does not exist.";
constexpr LONG kUnexpected = 5000;

[[noreturn]] void NoSuchParameter() { throw CGenException(E_INVALIDARG, kNoSuchParameter); }

// Plain text of an entry's stored text.
std::u16string PlainText(const std::u16string& text) { return HtmlToPlainText(text.c_str()).Str(); }

}  // namespace

// The length counts UTF-16 units: 250 pass, 251 are refused. Length is tested first, so a text
// that is both too long and has forbidden characters gets the length message.
void CheckParamText(std::u16string_view value) {
  if (value.size() > kMaxValueLength) throw CGenException(E_INVALIDARG, kTooLong);
  const bool marked = value.find(kHtmlStart) != std::u16string_view::npos ||
                      value.find(kHtmlEnd) != std::u16string_view::npos ||
                      value.find_first_of(u"~?'<>") != std::u16string_view::npos;
  if (marked) throw CGenException(E_INVALIDARG, kBadCharacters);
}

// Automation passes an omitted optional argument as VT_ERROR with DISP_E_PARAMNOTFOUND; an empty
// variant is treated the same way.
bool IsMissingArgument(const VARIANT& argument) {
  return argument.vt == VT_EMPTY || (argument.vt == VT_ERROR && argument.scode == DISP_E_PARAMNOTFOUND);
}

// Must be called from inside a catch block: it rethrows the exception being handled to sort it by
// type, and with none in flight the bare throw would end the process.
HRESULT CBaseParamObject::FailCaught(REFCLSID clsid, REFIID iid) {
  try {
    throw;
  } catch (const CGenException& error) {
    // A code below zero is an HRESULT of its own; others are product codes.
    if (error.Code() < 0) return Global::MakeError(error.Code(), error.Message().c_str(), clsid, iid);
    return Global::MakeQvError(error.Code(), error.Message().c_str(), clsid, iid);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, clsid, iid);
  } catch (const std::bad_alloc&) {
    return Global::MakeError(E_OUTOFMEMORY, u"Out of memory", clsid, iid);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, clsid, iid);
  }
}

void CBaseParamObject::InitializeParser(LONG kind, bool qualifiedNames, LONG maxNameLength,
                                        std::u16string_view startMarker, std::u16string_view endMarker,
                                        std::u16string_view typeSeparator, std::u16string_view defaultType,
                                        MarkerChoice markers) {
  ParserSettings settings;
  settings.kind = kind;
  settings.maxNameLength = maxNameLength;
  settings.startMarker = startMarker;
  settings.endMarker = endMarker;
  settings.typeSeparator = typeSeparator;
  settings.defaultType = defaultType;
  settings.wholeReplacement = false;
  settings.markers = markers;
  const std::lock_guard guard(parserLock_);
  // Keys depend on qualifiedNames_ and on the parser's settings, so the old index is dropped under
  // the same lock that brings in the new ones.
  index_.clear();
  indexBuilt_ = false;
  qualifiedNames_ = qualifiedNames;
  parser_.Configure(settings);
}

// With qualified names the part up to the first tilde is dropped: "Type~ Color" becomes "color"
// and "a~b~c" becomes "b~c". Predefined names keep their whole text.
std::u16string CBaseParamObject::LookupKey(const std::u16string& name) const {
  std::u16string_view key = name;
  if (qualifiedNames_ && !parser_.IsPredefinedName(name)) {
    const std::size_t tilde = key.find(u'~');
    if (tilde != std::u16string_view::npos) key.remove_prefix(tilde + 1);
  }
  return qv::text::ToLower(TrimSpace(key));
}

// Stores the parser position beside the key, so names "b" and "A" give a at 1, then b at 0. The
// stable sort leaves equal keys in parser order, and a search by name therefore finds the earliest
// of them.
void CBaseParamObject::BuildNamesIndex() {
  index_.clear();
  parser_.First();
  for (std::size_t position = 0; const ParamEntry* entry = parser_.NextParam(); ++position) {
    index_.push_back(IndexEntry{LookupKey(entry->name), position});
  }
  std::stable_sort(index_.begin(), index_.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
  indexBuilt_ = true;
  indexGeneration_ = parser_.Generation();
}

// The reference returned points into the parser, so it may be used only while parserLock_ is held.
// Anything that cannot be resolved throws E_INVALIDARG.
ParamEntry& CBaseParamObject::FindParamByKey(const VARIANT& parameter) {
  if (!indexBuilt_ || indexGeneration_ != parser_.Generation()) BuildNamesIndex();
  VARIANT given;
  VariantInit(&given);
  // Follows a by-reference variant to its value, so the type tests below see the plain type.
  if (FAILED(VariantCopyInd(&given, &parameter))) NoSuchParameter();
  // An object is no key: asking it for its value would run its code under
  // the parser's lock, which calls nothing out.
  if (given.vt == VT_DISPATCH || given.vt == VT_UNKNOWN) {
    // The copy is released before the throw, which would otherwise skip the release.
    VariantClear(&given);
    NoSuchParameter();
  }
  const IndexEntry* found = nullptr;
  if (given.vt == VT_BSTR) {
    // The given text is trimmed and lower-cased like the index keys, but it is not cut at a tilde.
    const std::u16string key = qv::text::ToLower(TrimSpace(CBstr(given).View()));
    VariantClear(&given);
    const auto at = std::lower_bound(index_.begin(), index_.end(), key,
                                     [](const IndexEntry& entry, const std::u16string& k) { return entry.key < k; });
    if (at != index_.end() && at->key == key) found = &*at;
  } else {
    VARIANT number;
    VariantInit(&number);
    // A missing argument is ruled out first, because an empty variant would convert to 0 and pick
    // the first parameter.
    const bool converted = !IsMissingArgument(given) && SUCCEEDED(VariantChangeType(&number, &given, 0, VT_I4));
    VariantClear(&given);
    if (!converted) NoSuchParameter();
    const LONG n = number.lVal;
    // A number counts in the sorted index, not in parser order. With three entries, -5 and 0 both
    // give the first, 2 gives the last and 3 is refused.
    if (n >= 0 && static_cast<std::size_t>(n) >= index_.size()) NoSuchParameter();
    // A negative number passes the test above even when there are no entries, so the empty index
    // needs its own test.
    if (index_.empty()) NoSuchParameter();
    found = &index_[n < 1 ? 0 : static_cast<std::size_t>(n)];
  }
  if (!found || found->position >= parser_.Count()) NoSuchParameter();
  return parser_.At(found->position);
}

LONG CBaseParamObject::CountOf() {
  const std::lock_guard guard(parserLock_);
  return static_cast<LONG>(parser_.Count());
}

std::u16string CBaseParamObject::ValueOf(const VARIANT& parameter) {
  const std::lock_guard guard(parserLock_);
  const ParamEntry& entry = FindParamByKey(parameter);
  return entry.hasValue ? PlainText(entry.value) : std::u16string();
}

// The text is checked before the lock is taken and before the lookup, so a bad value is reported
// even for an unknown parameter. The name is copied because the entry belongs to the parser that
// is about to change.
void CBaseParamObject::StoreValue(const VARIANT& parameter, std::u16string_view value) {
  CheckParamText(value);
  const std::lock_guard guard(parserLock_);
  const std::u16string name = FindParamByKey(parameter).name;
  parser_.SetParamValue(name, value);
}

void CBaseParamObject::ClearValue(const VARIANT& parameter) {
  const std::lock_guard guard(parserLock_);
  const std::u16string name = FindParamByKey(parameter).name;
  parser_.ClearParamValue(name);
}

// The order of the tests decides: a predefined name wins over a value, and an own value wins over
// a base value.
LONG CBaseParamObject::KindOf(const VARIANT& parameter) {
  const std::lock_guard guard(parserLock_);
  const ParamEntry& entry = FindParamByKey(parameter);
  if (parser_.IsPredefinedName(entry.name)) return STEP_PARAM_PREDEF;
  if (entry.hasValue) return STEP_PARAM_VALUE;
  if (entry.hasBaseValue) return STEP_PARAM_BASE;
  return STEP_PARAM_NULL;
}

std::u16string CBaseParamObject::TypeOf(const VARIANT& parameter) {
  const std::lock_guard guard(parserLock_);
  const ParamEntry& entry = FindParamByKey(parameter);
  return entry.type.empty() ? parser_.Settings().defaultType : entry.type;
}

void CBaseParamObject::ChangeType(const VARIANT& parameter, std::u16string_view type) {
  const std::lock_guard guard(parserLock_);
  ParamEntry& entry = FindParamByKey(parameter);
  // Setting the same type again does not mark the entry as modified. The comparison is
  // case-sensitive.
  if (entry.type == type) return;
  entry.type = type;
  entry.modified = true;
}

// Asks the parser for the full name directly, so the index and its shortened keys play no part.
bool CBaseParamObject::Exists(std::u16string_view fullName) {
  const std::lock_guard guard(parserLock_);
  return parser_.FindParam(fullName) != nullptr;
}

// The position is one in the sorted index, the same number that FindParamByKey accepts from 0
// upwards, so the keys come out in sorted order.
std::u16string CBaseParamObject::KeyAt(LONG position) {
  const std::lock_guard guard(parserLock_);
  if (position < 0 || static_cast<std::size_t>(position) >= parser_.Count()) NoSuchParameter();
  if (!indexBuilt_ || indexGeneration_ != parser_.Generation()) BuildNamesIndex();
  return index_[static_cast<std::size_t>(position)].key;
}

// The flag tells a parameter without a base value from one whose base value is empty text.
std::pair<bool, std::u16string> CBaseParamObject::BaseValueOf(const VARIANT& parameter) {
  const std::lock_guard guard(parserLock_);
  const ParamEntry& entry = FindParamByKey(parameter);
  if (!entry.hasBaseValue) return {false, std::u16string()};
  return {true, PlainText(entry.baseValue)};
}

}  // namespace qv::test_plan
