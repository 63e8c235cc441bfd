/*
 * Turns the arguments and texts of flow requests into checked values, and those values back into
 * record text, without calling a server. The argument readers share one path: ArrayOf tells an
 * array of VARIANTs from a single value, ReadElements copies either form into a list, and ToLong
 * or CBstr::FromVariant converts the elements. A reader that rejects its input returns a Refusal
 * with a code and text. The remaining functions are pure calculations over texts, orders and
 * parameter places. Nothing here keeps state between calls.
 */
#include "client/entities/business_components/flows/flow_rules.h"

#include <algorithm>

#include "client/core/records/frec.h"
#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"

namespace flows {

namespace {

constexpr LONG kBadRowArray = 24004;
constexpr LONG kBadIterationValueArray = 24007;
constexpr std::size_t kBracedValueLimit = 255;

// Folds only the ASCII letters A to Z; other characters must match exactly. The sizes are compared
// first because std::equal, given no end for b, would read past a shorter b.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// The array still belongs to the caller's VARIANT and must not be destroyed here. An array of
// another element type gives null, so ReadElements then handles it as one single value.
SAFEARRAY* ArrayOf(const VARIANT& given) {
  const VARIANT& value = Deref(given);
  if (value.vt == (VT_ARRAY | VT_VARIANT)) return value.parray;
  if (value.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && value.pparray) return *value.pparray;
  return nullptr;
}

}  // namespace

std::optional<std::u16string_view> KnownSubtype(std::u16string_view text) {
  for (std::u16string_view known : {kComponentSubtype, kGroupSubtype, kSwitchSubtype, kCaseSubtype}) {
    // Returns the constant rather than the caller's text, so the view stays valid after the
    // argument is gone and has the constant's letter case.
    if (EqualsNoCase(text, known)) return known;
  }
  return std::nullopt;
}

std::vector<LONG> ParseMismatchIds(std::u16string_view text) {
  std::vector<LONG> ids;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u',', start);
    if (end == std::u16string_view::npos) end = text.size();
    LONG id = 0;
    // SysAllocString reads up to a terminating zero, which a view into the middle of the list does
    // not have, hence the copy.
    const std::u16string piece(text.substr(start, end - start));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(piece.c_str());
    // ToLong leaves id alone when it fails, so a piece that is no number also reads 0 and later
    // ids keep their positions. For example, "12,,7," gives 12, 0, 7: after the last comma start
    // equals the text's size and the loop ends.
    if (!piece.empty()) ToLong(value, id);
    VariantClear(&value);
    ids.push_back(id);
    start = end + 1;
  }
  return ids;
}

// Earlier parameters win their slot. With three inputs wanting 1, 1 and 9, the first takes slot 1,
// the second finds it taken and goes to slot 0, and the third reads as 0, finds that taken and
// goes to slot 2. The result is the list positions 1, 0, 2.
std::vector<std::size_t> ArrangeParams(const std::vector<ParamPlace>& params) {
  const std::size_t n = params.size();
  // One slot array per kind, as long as the whole list.
  std::vector<std::optional<std::size_t>> slots[2] = {std::vector<std::optional<std::size_t>>(n),
                                                       std::vector<std::optional<std::size_t>>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    auto& kind = slots[params[i].isOutput ? 1 : 0];
    const LONG wanted = params[i].wantedOrder;
    std::size_t slot = wanted < 0 || static_cast<std::size_t>(wanted) >= n ? 0 : static_cast<std::size_t>(wanted);
    if (kind[slot]) {
      // n slots per kind always leave one free for each parameter.
      slot = static_cast<std::size_t>(std::find(kind.begin(), kind.end(), std::nullopt) - kind.begin());
    }
    kind[slot] = i;
  }
  std::vector<std::size_t> order;
  order.reserve(n);
  // Inputs are slots[0] and outputs slots[1], so walking the arrays in turn puts inputs first;
  // free slots are skipped, which closes gaps in the wanted orders.
  for (const auto& kind : slots) {
    for (const auto& taken : kind) {
      if (taken) order.push_back(*taken);
    }
  }
  return order;
}

// Gaps are not filled: orders 0, 3, 1 give 4.
LONG NextIterationOrder(const std::vector<LONG>& orders) {
  if (orders.empty()) return 0;
  return *std::max_element(orders.begin(), orders.end()) + 1;
}

const VARIANT& Deref(const VARIANT& given) {
  // Follows one level of reference only; a reference with a null pointer comes back as it was
  // given.
  return given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
}

bool IsVariantArray(const VARIANT& given) { return ArrayOf(given) != nullptr; }

// On success the caller owns the copies; on failure the list is left empty. An empty array
// succeeds with no elements, so callers must check the count before they index.
bool ReadElements(const VARIANT& given, std::vector<VARIANT>& elements) {
  elements.clear();
  SAFEARRAY* array = ArrayOf(given);
  if (!array) {
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(VariantCopy(&copy, &Deref(given)))) return false;
    elements.push_back(copy);
    return true;
  }
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return false;
  // The bounds come from the array itself, since an automation array need not start at 0. An empty
  // one has its upper bound below the lower, and the loop does not run.
  for (LONG at = lower; at <= upper; ++at) {
    VARIANT element;
    VariantInit(&element);
    LONG index = at;
    if (FAILED(SafeArrayGetElement(array, &index, &element))) {
      // The elements copied so far are freed here, so a caller has nothing to clean up after a
      // failure.
      ClearElements(elements);
      return false;
    }
    elements.push_back(element);
  }
  return true;
}

void ClearElements(std::vector<VARIANT>& elements) {
  // VARIANT has no destructor, so emptying the vector alone would leak the strings and references
  // the elements hold.
  for (VARIANT& element : elements) VariantClear(&element);
  elements.clear();
}

bool ToLong(const VARIANT& value, LONG& out) {
  VARIANT converted;
  VariantInit(&converted);
  // On failure out keeps its earlier value, which callers use as their default. A VT_I4 result
  // owns nothing, so converted needs no clearing.
  if (FAILED(VariantChangeType(&converted, &Deref(value), 0, VT_I4))) return false;
  out = converted.lVal;
  return true;
}

namespace {

// Frees the elements on every way out.
struct Elements {
  std::vector<VARIANT> items;
  ~Elements() { ClearElements(items); }
};

}  // namespace

Refusal ReadNewRowValues(const VARIANT& given, NewRowValues& values) {
  // Starts from the defaults, so a missing subtype means the component subtype and a missing order
  // stays -1, which NewRowRecord leaves out.
  values = NewRowValues{};
  if (!IsVariantArray(given)) {
    if (!ToLong(given, values.componentId)) return {kBadRowArray, u"Parameter Type is Invalid"};
    return {};
  }
  Elements elements;
  if (!ReadElements(given, elements.items) || elements.items.empty() || elements.items.size() > 3) {
    return {kBadRowArray, u"Wrong number of array elements."};
  }
  if (!ToLong(elements.items[0], values.componentId)) return {kBadRowArray, u"Parameter Type is Invalid"};
  if (elements.items.size() > 1) {
    const auto subtype = KnownSubtype(CBstr::FromVariant(elements.items[1]));
    if (!subtype) return {kBadRowArray, u"Parameter Type is Invalid"};
    values.subtype = std::u16string(*subtype);
  }
  if (elements.items.size() > 2 && !ToLong(elements.items[2], values.order)) {
    return {kBadRowArray, u"Parameter Type is Invalid"};
  }
  return {};
}

CBstr NewRowRecord(const NewRowValues& values) {
  CFrec record;
  record.AddLong(u"BC_CO_ID", values.componentId);
  record.Add(u"BC_SUBTYPE_ID", values.subtype);
  if (values.order > 0) record.AddLong(u"BC_ORDER", values.order);
  return record.WriteText();
}

Refusal ReadMovedIds(const VARIANT& given, std::vector<std::u16string>& ids) {
  ids.clear();
  Elements elements;
  if (!ReadElements(given, elements.items)) return {kBadRowArray, u"Wrong number of array elements."};
  // No count is checked: an empty array gives no ids and succeeds, and a single value gives one
  // id.
  for (const VARIANT& element : elements.items) ids.push_back(CBstr::FromVariant(element));
  return {};
}

bool IsYes(std::u16string_view answer) { return answer == u"Y" || answer == u"y"; }

Refusal ReadSingleNumber(const VARIANT& given, LONG wrongCountCode, LONG& value) {
  value = 0;
  Elements elements;
  // A single value always yields one element, so the count is tested only for arrays; past this
  // test items[0] exists.
  if (!ReadElements(given, elements.items) || (IsVariantArray(given) && elements.items.size() != 1)) {
    return {wrongCountCode, u"Wrong number of array elements."};
  }
  if (!ToLong(elements.items[0], value)) return {wrongCountCode, u"Parameter Type is Invalid"};
  return {};
}

Refusal ReadIterationValue(const VARIANT& given, LONG& paramId, std::u16string& text) {
  paramId = 0;
  text.clear();
  Elements elements;
  const bool array = IsVariantArray(given);
  if (!ReadElements(given, elements.items) || (array && (elements.items.empty() || elements.items.size() > 2))) {
    return {kBadIterationValueArray, u"Wrong number of array elements."};
  }
  if (!ToLong(elements.items[0], paramId)) return {kBadIterationValueArray, u"Parameter Type is Invalid"};
  if (elements.items.size() > 1) text = CBstr::FromVariant(elements.items[1]);
  return {};
}

std::u16string CutBracedValue(std::u16string_view text) {
  // A text without both braces is returned whole, whatever its length. For "{" followed by 300
  // characters and "}", the inner text is cut to 255 and the result has 257 characters.
  if (text.size() < 2 || text.front() != u'{' || text.back() != u'}') return std::u16string(text);
  const std::u16string_view inner = text.substr(1, text.size() - 2);
  return u"{" + std::u16string(inner.substr(0, kBracedValueLimit)) + u"}";
}

bool ReferenceTypeFor(const VARIANT& refId, std::u16string& type) {
  LONG id = 0;
  const VARIANT& value = Deref(refId);
  // An empty or null value clears the reference.
  if (value.vt != VT_EMPTY && value.vt != VT_NULL && !ToLong(value, id)) return false;
  type = id > 0 ? u"REF_BPPARAM" : u"CONSTANT";
  return true;
}

}  // namespace flows
