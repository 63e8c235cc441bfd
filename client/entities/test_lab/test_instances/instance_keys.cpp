/*
 * Turns the forms in which a caller may name a test instance into one lookup text, with the test
 * set first when it is known. LookupTextOfKey unwraps the VARIANT and then takes one of two paths:
 * a text is kept or prefixed, while an array is read into numbers and joined with "~". Both number
 * reading and array reading refuse bad input instead of altering it. Nothing is kept between
 * calls.
 */
#include "client/entities/test_lab/test_instances/instance_keys.h"

#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_helpers.h"
#include "platform/automation/safearray.h"

namespace qv::test_lab {
namespace {

constexpr LONG kWrongCount = 5103;
constexpr UINT kWrongElementCount = 228;
constexpr LONG kInvalidParam = 5100;

// Strips one level of reference only. The result refers into the caller's VARIANT, so it must not
// outlive it.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

SAFEARRAY* ArrayOf(const VARIANT& key) {
  if (key.vt == (VT_ARRAY | VT_VARIANT)) return key.parray;
  if (key.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF)) return key.pparray ? *key.pparray : nullptr;
  return nullptr;
}

// Kept apart from ArrayOf so that a key of array type with a null array is still an array key:
// ElementsOf then refuses it with E_INVALIDARG, where LookupTextOfKey would otherwise report it as
// unformed with S_OK.
bool IsArray(const VARIANT& key) {
  return key.vt == (VT_ARRAY | VT_VARIANT) || key.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF);
}

HRESULT ElementsOf(SAFEARRAY* array, std::vector<LONG>& numbers) {
  if (!array) return E_INVALIDARG;
  LONG low = 0, high = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &low);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &high);
  if (FAILED(hr)) return hr;
  // Both bounds are inclusive: 0 to 1 holds two elements, and an empty array with bounds 0 to -1
  // gives 0 and is refused.
  const LONG count = high - low + 1;
  if (count < 1 || count > 3) {
    return Global::MakeQvError(kWrongCount, kWrongElementCount, GUID{}, GUID{});
  }
  for (LONG index = low; index <= high; ++index) {
    VARIANT element;
    VariantInit(&element);
    if (FAILED(hr = SafeArrayGetElement(array, &index, &element))) return hr;
    LONG id = -1;
    // The element is cleared before the result is tested, so the refusal below does not leak it.
    const bool read = ReadInstanceId(element, id);
    VariantClear(&element);
    if (!read) {
      return Global::MakeQvError(kInvalidParam, u"A test instance key holds a value that is no id.", GUID{}, GUID{});
    }
    numbers.push_back(id);
  }
  return S_OK;
}

CBstr Joined(std::initializer_list<LONG> parts) {
  CBstr text;
  bool first = true;
  for (const LONG part : parts) {
    if (!first) text += CBstr(u"~");
    text += CBstr(part);
    first = false;
  }
  return text;
}

}  // namespace

CompositeKey ReadCompositeKey(const CBstr& text) {
  CompositeKey key;
  ParseTildeTriple(text, key.first, key.second, key.third);
  // Counts separators, not numbers: "12~3" gives 2 and "5~12~3" gives 3. A longer text gives more
  // than 3, though only three numbers are kept.
  key.parts = 1;
  for (const char16_t c : text.View()) {
    if (c == u'~') ++key.parts;
  }
  return key;
}

bool IsCompositeKeyText(const CBstr& text) { return text.Find(u'~') >= 0 && !CExtensibleID::Parse(text); }

bool ReadInstanceId(const VARIANT& given, LONG& id) {
  const VARIANT& value = Referred(given);
  VARIANT number;
  VariantInit(&number);
  // A wider number that does not fit, or a text that is no number, is
  // refused by the conversion itself.
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return false;
  // Negative values are refused because -1 stands for a missing part or test set elsewhere. The
  // caller's id is left untouched on refusal.
  if (number.lVal < 0) return false;
  id = number.lVal;
  return true;
}

HRESULT LookupTextOfKey(const VARIANT& given, LONG testSetId, CBstr& lookup, bool& formed) {
  lookup = CBstr();
  formed = false;
  const VARIANT& key = Referred(given);
  if (key.vt == VT_BSTR || key.vt == (VT_BSTR | VT_BYREF)) {
    const BSTR text = key.vt == VT_BSTR ? key.bstrVal : (key.pbstrVal ? *key.pbstrVal : nullptr);
    lookup = CBstr(text ? text : u"");
    formed = true;
    // With test set 5, "12~3" becomes "5~12~3"; a text that already has three parts stays as it
    // is.
    if (IsCompositeKeyText(lookup) && ReadCompositeKey(lookup).parts == 2 && testSetId != -1) {
      lookup = CBstr(testSetId) + CBstr(u"~") + lookup;
    }
    return S_OK;
  }
  if (!IsArray(key)) return S_OK;
  std::vector<LONG> numbers;
  const HRESULT hr = ElementsOf(ArrayOf(key), numbers);
  if (FAILED(hr)) return hr;
  // Set only after every element was read, so a refused array leaves formed false.
  formed = true;
  switch (numbers.size()) {
    case 1:
      // Already the full form: not prefixed a second time.
      lookup = Joined({testSetId, numbers[0]});
      break;
    case 2:
      lookup = testSetId == -1 ? Joined({numbers[0], numbers[1]}) : Joined({testSetId, numbers[0], numbers[1]});
      break;
    // ElementsOf lets through one to three elements, so this is the case of three: [12, 3, 5]
    // becomes "5~12~3".
    default:
      lookup = Joined({numbers[2], numbers[0], numbers[1]});
      break;
  }
  return S_OK;
}

}  // namespace qv::test_lab
