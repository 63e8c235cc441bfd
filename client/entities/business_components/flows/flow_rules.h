#pragma once
// The rules of a flow (BPTEST_TO_COMPONENTS rows, their iterations and
// flow parameters) that need no server: how the mismatch ids read, where each flow parameter stands in the row's list,
// the order a new iteration takes, and how AddItem and MoveList read their
// arguments. The factories and entities build their requests from these.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

namespace flows {

inline constexpr std::u16string_view kComponentSubtype = u"ks.nb.bp-component.bpcomponent";
inline constexpr std::u16string_view kGroupSubtype = u"ks.nb.bp-component.group";
inline constexpr std::u16string_view kSwitchSubtype = u"ks.nb.bp-component.switch";
inline constexpr std::u16string_view kCaseSubtype = u"ks.nb.bp-component.case";

// A refusal: the product code and its text; an empty code means success.
struct Refusal {
  LONG code = 0;
  std::u16string text;
  explicit operator bool() const { return code != 0; }
};

// The one of the four subtypes the text names (case does not matter), as
// the system writes it; none for any other text.
std::optional<std::u16string_view> KnownSubtype(std::u16string_view text);

// BC_PARAM_MISMATCH_IDS: comma-separated ids; an empty piece reads 0, a
// trailing comma adds nothing.
std::vector<LONG> ParseMismatchIds(std::u16string_view text);

// A flow parameter as the row's list gives it.
struct ParamPlace {
  LONG wantedOrder = 0;
  bool isOutput = false;
};
// The list positions of the parameters in the row's answer: inputs first,
// each kind by its wanted order (out of range reads 0), a parameter whose
// wanted slot is taken going to the lowest free one.
std::vector<std::size_t> ArrangeParams(const std::vector<ParamPlace>& params);

// The order of a new iteration after the ones listed: 0 for none, else one
// above the highest.
LONG NextIterationOrder(const std::vector<LONG>& orders);

// The elements of an argument: those of an array of VARIANTs (also by
// reference), else the argument itself; copies the caller frees with
// ClearElements. False when the array cannot be read.
bool ReadElements(const VARIANT& given, std::vector<VARIANT>& elements);
void ClearElements(std::vector<VARIANT>& elements);
// Whether the argument is an array of VARIANTs (also by reference).
bool IsVariantArray(const VARIANT& given);
// The argument itself, or what a VT_BYREF VT_VARIANT points to.
const VARIANT& Deref(const VARIANT& given);
// The value as a 32-bit integer by the automation rules; false when it is
// none.
bool ToLong(const VARIANT& value, LONG& out);

// The values of a new flow row as AddItem takes them: a component id, or
// {component id[, subtype[, order]]}.
struct NewRowValues {
  LONG componentId = 0;
  std::u16string subtype{kComponentSubtype};
  LONG order = -1;
};
Refusal ReadNewRowValues(const VARIANT& given, NewRowValues& values);
// NEW_VALUES of a new flow row: BC_CO_ID, BC_SUBTYPE_ID, and BC_ORDER only
// above 0.
CBstr NewRowRecord(const NewRowValues& values);

// The ids MoveList moves, as texts, in the order given.
Refusal ReadMovedIds(const VARIANT& given, std::vector<std::u16string>& ids);

// Whether a CheckIsValidMoveBpToComponents answer says yes: exactly "Y" in
// either case.
bool IsYes(std::u16string_view answer);

// The first number of an AddItem argument of the iteration and flow
// parameter factories: the value, or the one element of an array (code
// for any other count).
Refusal ReadSingleNumber(const VARIANT& given, LONG wrongCountCode, LONG& value);
// An iteration value's AddItem argument: a flow parameter id, or {id[,
// value text]} (24007 for any other count).
Refusal ReadIterationValue(const VARIANT& given, LONG& paramId, std::u16string& text);

// An iteration value's text: between braces at most 255 characters are
// kept (the braces stay); any other text is kept whole.
std::u16string CutBracedValue(std::u16string_view text);

// BPP_TYPE for a BPP_REF_ID value: "REF_BPPARAM" for an id above 0, else
// "CONSTANT". A value that is no number is refused.
bool ReferenceTypeFor(const VARIANT& refId, std::u16string& type);

}  // namespace flows
