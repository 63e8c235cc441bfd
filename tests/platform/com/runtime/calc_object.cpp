/*
 * Implements a calculator object whose members pass values in the ways automation allows: plain
 * results, in-out parameters, indexed properties, object references, arrays and failures with
 * values left behind. The constructor fills a list of three numbers and an empty grid; the indexed
 * value and the enumerator read that list, and the destructor clears both. Some members note what
 * they received in fields before overwriting it, so a caller can check what arrived. Strings
 * returned through out parameters are newly allocated and belong to the caller.
 */
#include "tests/platform/com/runtime/calc_object.h"

#include <cmath>

#include "platform/automation/safearray.h"
#include "platform/com/enum_variant.h"
#include "platform/com/enumerator.h"

namespace qv::com::testing {

CCalc::CCalc() {
  AddConnectionPoint(&events);
  for (auto& row : cells_) {
    // put_Cell copies over these cells, and VariantCopy first clears its destination, so each one
    // needs a valid empty state from the start.
    for (VARIANT& v : row) VariantInit(&v);
  }
  // The items become 10, 20 and 30.
  for (LONG i = 1; i <= 3; ++i) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = i * 10;
    items_.push_back(v);
  }
}

CCalc::~CCalc() {
  // A VARIANT does not free what it holds when it is destroyed, so the items and cells are cleared
  // by hand.
  for (VARIANT& v : items_) VariantClear(&v);
  for (auto& row : cells_) {
    for (VARIANT& v : row) VariantClear(&v);
  }
  if (target_) target_->Release();
}

HRESULT CCalc::get_Name(BSTR* pVal) {
  *pVal = AllocBstr(name_);
  return S_OK;
}

HRESULT CCalc::put_Name(BSTR newVal) {
  name_ = BstrView(newVal);
  return S_OK;
}

HRESULT CCalc::get_Value(VARIANT index, VARIANT* pVal) {
  // The default member: without an index the name, with one the item.
  if (index.vt == VT_ERROR) {
    pVal->vt = VT_BSTR;
    pVal->bstrVal = AllocBstr(name_);
    return S_OK;
  }
  VARIANT i;
  VariantInit(&i);
  // Indexes are one-based, and anything convertible to a LONG is accepted: the string "2" becomes
  // 2 and yields items_[1], which is 20. The conversion is tested first, so i.lVal is read only
  // when it is valid.
  if (FAILED(VariantChangeType(&i, &index, 0, VT_I4)) || i.lVal < 1 || i.lVal > static_cast<LONG>(items_.size())) {
    return DISP_E_BADINDEX;
  }
  return VariantCopy(pVal, &items_[i.lVal - 1]);
}

HRESULT CCalc::Far(LONG* value) {
  *value = 0xFFFF;
  return S_OK;
}

HRESULT CCalc::Add(LONG a, LONG b, LONG* sum) {
  *sum = a + b;
  return S_OK;
}

HRESULT CCalc::Scale(double value, LONG factor, BSTR label, BSTR* text) {
  last_factor = factor;
  last_label = BstrView(label);
  std::u16string out = last_label + u":";
  // Halves round away from zero: 1.5 with factor 3 is 4.5, so the label "x" gives "x:5".
  const long long scaled = std::llround(value * factor);
  for (char c : std::to_string(scaled)) out.push_back(static_cast<char16_t>(c));
  *text = AllocBstr(out);
  return S_OK;
}

HRESULT CCalc::get_Cell(LONG row, LONG column, VARIANT* pVal) {
  // Cells count from 0 to 2 in both directions, unlike the one-based items.
  if (row < 0 || row > 2 || column < 0 || column > 2) return DISP_E_BADINDEX;
  return VariantCopy(pVal, &cells_[row][column]);
}

HRESULT CCalc::put_Cell(LONG row, LONG column, VARIANT newVal) {
  if (row < 0 || row > 2 || column < 0 || column > 2) return DISP_E_BADINDEX;
  return VariantCopy(&cells_[row][column], &newVal);
}

HRESULT CCalc::Divide(LONG a, LONG b, LONG* quotient, LONG* remainder) {
  // Saved before either branch overwrites it, so it shows what the caller passed in.
  quotient_on_entry = *quotient;
  if (b == 0) {
    // A member that writes an [out] and then fails: the caller must not
    // receive the value.
    *quotient = 99;
    return DISP_E_DIVBYZERO;
  }
  *quotient = a / b;
  *remainder = a % b;
  return S_OK;
}

HRESULT CCalc::Swap(BSTR* first, VARIANT* second) {
  VARIANT old_second = *second;
  // VariantInit resets without freeing, so the old content lives on in old_second alone. The
  // string in first then moves to second without a copy: "a" and the number 5 become "5" and "a".
  VariantInit(second);
  second->vt = VT_BSTR;
  second->bstrVal = *first;
  VARIANT as_text;
  VariantInit(&as_text);
  const HRESULT hr = VariantChangeType(&as_text, &old_second, 0, VT_BSTR);
  VariantClear(&old_second);
  if (FAILED(hr)) return hr;
  *first = as_text.bstrVal;
  return S_OK;
}

HRESULT CCalc::Fail(LONG code) {
  ICreateErrorInfo* create = nullptr;
  CreateErrorInfo(&create);
  create->SetSource(const_cast<LPOLESTR>(u"Calc"));
  create->SetDescription(const_cast<LPOLESTR>(u"it failed"));
  create->SetHelpFile(const_cast<LPOLESTR>(u"calc.hlp"));
  create->SetHelpContext(7);
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  // The thread's error slot takes its own reference, so both local ones can be released.
  SetErrorInfo(0, info);
  info->Release();
  create->Release();
  return code;
}

// Fills the out value and then fails, with a number, a string or a reference to this object. The
// last two need a VariantClear by whoever receives them, or they leak.
HRESULT CCalc::FailHolding(LONG kind, VARIANT* left) {
  switch (kind) {
    case 0:
      left->vt = VT_I4;
      left->lVal = 42;
      break;
    case 1:
      left->vt = VT_BSTR;
      left->bstrVal = AllocBstr(u"left behind");
      break;
    default:
      left->vt = VT_DISPATCH;
      left->pdispVal = static_cast<ICalc*>(this);
      left->pdispVal->AddRef();
      break;
  }
  return E_FAIL;
}

// S_FALSE is still a success code, so the result remains valid beside it.
HRESULT CCalc::Probe(VARIANT_BOOL* result) {
  *result = VARIANT_TRUE;
  return S_FALSE;
}

HRESULT CCalc::Optional(VARIANT value, VARIANT_BOOL* missing) {
  *missing = value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The caller owns the added reference; without a target it gets null and S_OK.
HRESULT CCalc::get_Target(IDispatch** value) {
  *value = target_;
  if (target_) target_->AddRef();
  return S_OK;
}

HRESULT CCalc::putref_Target(IDispatch* value) {
  // Adding before releasing matters when the same object is set again: releasing first could
  // destroy it.
  if (value) value->AddRef();
  if (target_) target_->Release();
  target_ = value;
  return S_OK;
}

HRESULT CCalc::Round(double value, Rounding mode, LONG* result) {
  // For -2.5, down gives -3, up gives -2, and the default gives -3, since lround takes halves away
  // from zero.
  switch (mode) {
    case Rounding_Down: *result = static_cast<LONG>(std::floor(value)); break;
    case Rounding_Up: *result = static_cast<LONG>(std::ceil(value)); break;
    default: *result = static_cast<LONG>(std::lround(value)); break;
  }
  return S_OK;
}

HRESULT CCalc::Mode(Rounding* mode) {
  mode_on_entry = *mode;
  *mode = Rounding_Up;
  return S_OK;
}

HRESULT CCalc::Sum(SAFEARRAY* values, LONG* total) {
  // These start values describe an empty range, so the loop does not run if the bounds cannot be
  // read.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(values, 1, &lower);
  SafeArrayGetUBound(values, 1, &upper);
  *total = 0;
  for (LONG i = lower; i <= upper; ++i) {
    LONG v = 0;
    SafeArrayGetElement(values, &i, &v);
    *total += v;
  }
  return S_OK;
}

HRESULT CCalc::Describe(ICalcBase* other, BSTR* name) {
  if (!other) {
    *name = AllocBstr(u"nothing");
    return S_OK;
  }
  return other->get_Name(name);
}

HRESULT CCalc::get__NewEnum(IUnknown** ppEnum) {
  using Enum = CComEnumOnSTL<IEnumVARIANT, VARIANT, CopyVariant, std::vector<VARIANT>>;
  IEnumVARIANT* e = nullptr;
  const HRESULT hr = Enum::Create(static_cast<ICalc*>(this), items_, &e);
  *ppEnum = e;
  return hr;
}

HRESULT CCalc::InterfaceSupportsErrorInfo(REFIID riid) {
  // Without a configured interface the answer is S_FALSE, also a success code, so callers must
  // compare with S_OK.
  return announce_errors_for && riid == *announce_errors_for ? S_OK : S_FALSE;
}

}  // namespace qv::com::testing
