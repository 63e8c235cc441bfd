/*
 * Gives automation clients a condition's value, type, source, target and description from its CN_
 * columns. The source and target columns may hold two parts joined by a tilde: StoredValue returns
 * the column as it is, SplitPart one side of it. The description goes through the wrapper's shared
 * text helpers, while the other members ask the attached entity directly and give kNotAttached
 * without one.
 */
#include "client/entities/test_lab/conditions/condition.h"

namespace {

// The lowest and highest values put_Value takes; 2, between them, is taken as well.
constexpr SHORT kFinished = 1;
constexpr SHORT kFailed = 3;

}  // namespace

HRESULT CCondition::get_Value(VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace("get_Value", this);
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  if (!InnerEntity()) return kNotAttached;
  // The type is read only to see that it can be: a condition whose type cannot be read gives no
  // value either.
  SHORT type = 0;
  HRESULT hr = InnerEntity()->ReadType(&type);
  if (FAILED(hr)) return hr;
  LONG value = 0;
  if (FAILED(hr = InnerEntity()->GetFieldLong(CBstr(u"CN_VALUE"), &value))) return hr;
  // The result stays VT_EMPTY until both reads have succeeded. The column is read as a long and
  // narrowed to 16 bits, which the values 1 to 3 fit.
  pVal->vt = VT_I2;
  pVal->iVal = static_cast<SHORT>(value);
  return S_OK;
}

HRESULT CCondition::put_Value(VARIANT newVal) {
  const CLogRecord trace = WrapperTrace("put_Value", this);
  if (!InnerEntity()) return kNotAttached;
  SHORT type = 0;
  HRESULT hr = InnerEntity()->ReadType(&type);
  if (FAILED(hr)) return hr;
  VARIANT number;
  VariantInit(&number);
  // The converted copy serves the range check alone: 2 or the text "2" passes, while 0, 4 or a
  // text that is no number gives E_INVALIDARG. The entity receives the caller's own VARIANT.
  if (FAILED(VariantChangeType(&number, &newVal, 0, VT_I2))) return E_INVALIDARG;
  if (number.iVal < kFinished || number.iVal > kFailed) return E_INVALIDARG;
  return InnerEntity()->put_Field(CBstr(u"CN_VALUE"), newVal, AutomationObject());
}

HRESULT CCondition::get_Type(SHORT* pVal) {
  const CLogRecord trace = WrapperTrace("get_Type", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ReadType(pVal);
}

// The member name is passed in for the log record, so each property is traced under its own name.
HRESULT CCondition::StoredValue(const char* member, const char16_t* column, VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFieldValue(CBstr(column), pVal, nullptr, true);
}

HRESULT CCondition::get_Source(VARIANT* pVal) { return StoredValue("get_Source", u"CN_SOURCE", pVal); }
HRESULT CCondition::get_Target(VARIANT* pVal) { return StoredValue("get_Target", u"CN_TARGET", pVal); }

HRESULT CCondition::get_Description(BSTR* pVal) {
  return GetTextProperty("get_Description", CBstr(u"CN_DESCRIPTION"), pVal);
}

HRESULT CCondition::put_Description(BSTR newVal) {
  return PutTextProperty("put_Description", CBstr(u"CN_DESCRIPTION"), newVal);
}

// For "12~3" the test id is "12" and the instance "3". The result is a text even when the part
// looks like a number.
HRESULT CCondition::SplitPart(const char* member, const char16_t* column, bool afterTilde, VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(column), text);
  if (FAILED(hr)) return hr;
  const int tilde = text.Find(u'~');
  CBstr part;
  // Without a tilde the whole text is the test id and the instance is empty: "12" gives "12" and
  // "".
  if (tilde < 0) {
    part = afterTilde ? CBstr() : text;
  } else {
    // The split is at the tilde found, which belongs to neither part; "12~" gives "12" and an
    // empty instance.
    part = afterTilde ? text.Mid(tilde + 1) : text.Left(tilde);
  }
  // An empty part is still returned as VT_BSTR, so VT_EMPTY is left only when the call fails.
  pVal->vt = VT_BSTR;
  pVal->bstrVal = part.AllocSysString();
  return S_OK;
}

HRESULT CCondition::get_SourceInstance(VARIANT* pVal) { return SplitPart("get_SourceInstance", u"CN_SOURCE", true, pVal); }
HRESULT CCondition::get_TargetInstance(VARIANT* pVal) { return SplitPart("get_TargetInstance", u"CN_TARGET", true, pVal); }
HRESULT CCondition::get_SourceTestId(VARIANT* pVal) { return SplitPart("get_SourceTestId", u"CN_SOURCE", false, pVal); }
HRESULT CCondition::get_TargetTestId(VARIANT* pVal) { return SplitPart("get_TargetTestId", u"CN_TARGET", false, pVal); }
