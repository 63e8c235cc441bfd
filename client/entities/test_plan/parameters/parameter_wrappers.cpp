// The members of the test parameter's and the parameter value's own faces
// that reach beyond one column.
#include "client/entities/test_plan/parameters/parameter_value.h"
#include "client/entities/test_plan/parameters/parameter_value_entity.h"
#include "client/entities/test_plan/parameters/test_parameter.h"

namespace {

constexpr LONG kTestType = 10;

// Reads the id from the given column and has the link find the item of that type. The output is
// set to null before anything can fail, so a caller never sees a stale pointer after an error.
template <class W>
HRESULT ItemOfColumn(W& wrapper, const char* member, LONG type, const char16_t* column, IDispatch** item) {
  const CLogRecord trace = WrapperTrace(member, &wrapper);
  if (!item) return E_POINTER;
  *item = nullptr;
  CQvBaseField* entity = wrapper.InnerEntity();
  if (!entity) return W::kNotAttached;
  LONG id = 0;
  const HRESULT hr = entity->GetFieldLong(CBstr(column), &id);
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr link = wrapper.ServerLink();
  return link.GetItemByTypeAndId(type, id, item);
}

// A count other than 0 means used, a negative one included. The result is VARIANT_FALSE until the
// count has been read.
template <class W>
HRESULT IsUsedOf(W& wrapper, VARIANT_BOOL* used) {
  const CLogRecord trace = WrapperTrace("get_IsUsed", &wrapper);
  if (!used) return E_POINTER;
  *used = VARIANT_FALSE;
  CQvBaseField* entity = wrapper.InnerEntity();
  if (!entity) return W::kNotAttached;
  LONG uses = 0;
  const HRESULT hr = entity->GetFieldLong(CBstr(u"TP_REF_COUNT"), &uses);
  if (FAILED(hr)) return hr;
  *used = uses != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

HRESULT CTestParameter::get_OwnerTest(IDispatch** pVal) {
  return ItemOfColumn(*this, "get_OwnerTest", kTestType, u"TP_TEST_ID", pVal);
}

HRESULT CTestParameter::get_IsUsed(VARIANT_BOOL* pVal) { return IsUsedOf(*this, pVal); }

// The owner's type differs from value to value, so it comes from the entity and not from a
// constant. Without an entity the -1 is not looked up, because ItemOfColumn returns kNotAttached
// first.
HRESULT CParameterValue::get_OwnerEntity(IDispatch** pVal) {
  const CQvBaseParameterValue* value = ParameterValueOf(InnerEntity());
  const LONG type = value ? const_cast<CQvBaseParameterValue*>(value)->Owner().ownerType : -1;
  return ItemOfColumn(*this, "get_OwnerEntity", type, u"SP_OWNER_ID", pVal);
}

HRESULT CParameterValue::get_IsUsed(VARIANT_BOOL* pVal) { return IsUsedOf(*this, pVal); }
