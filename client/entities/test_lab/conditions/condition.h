#pragma once
// The automation object of an execution condition: the entity faces with
// ICondition as its own face. Each member traces itself and hands the call
// to the condition's entity; the type is checked before the value is read
// or written, so only run conditions answer.
#include "client/entities/test_lab/conditions/condition_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_lab.h"

inline constexpr CLSID kConditionClsid = EntityClasses::Condition.clsid;

class CCondition : public CQvSimpleKeyField<CCondition, CConditionEntity, ICondition, &kConditionClsid> {
 public:
  // The source's end state as a 16-bit number.
  HRESULT get_Value(VARIANT* pVal) override;
  // 1 finished, 2 passed or 3 failed, stored as the caller gave it; any
  // other value, or one that is no number, E_INVALIDARG.
  HRESULT put_Value(VARIANT newVal) override;
  // The type once read; 0 when it cannot be.
  HRESULT get_Type(SHORT* pVal) override;
  HRESULT get_Source(VARIANT* pVal) override;
  HRESULT get_Target(VARIANT* pVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  // The parts of the source and target texts around their first "~":
  // the test id before it, the instance number after it. A text without
  // "~" gives itself as the test id and an empty instance.
  HRESULT get_SourceInstance(VARIANT* pVal) override;
  HRESULT get_TargetInstance(VARIANT* pVal) override;
  HRESULT get_SourceTestId(VARIANT* pVal) override;
  HRESULT get_TargetTestId(VARIANT* pVal) override;

 private:
  HRESULT StoredValue(const char* member, const char16_t* column, VARIANT* pVal);
  HRESULT SplitPart(const char* member, const char16_t* column, bool afterTilde, VARIANT* pVal);
};
