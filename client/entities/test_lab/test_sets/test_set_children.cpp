// The factories a test set hands out, each bound to the test set as its
// owner (type 11) and new on every request: its test instances, its
// execution conditions and its defect links. They are made and bound with
// the test set's lock let go, since a factory's lock comes before an
// entity's.
#include "client/entities/test_lab/conditions/condition_factory.h"
#include "client/entities/test_lab/test_sets/test_set_columns.h"
#include "client/entities/test_lab/test_sets/test_set_entity.h"
#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/link_factories/link_factory.h"

namespace {

constexpr LONG kTestSetType = 11;

// The test set's key text as the owner key its factories are bound to.
struct OwnerKey {
  explicit OwnerKey(const CBstr& text) {
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text.AllocSysString();
  }
  ~OwnerKey() { VariantClear(&value); }
  OwnerKey(const OwnerKey&) = delete;
  OwnerKey& operator=(const OwnerKey&) = delete;
  VARIANT value;
};

bool IsVirtual(CQvBaseField& entity) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  entity.get_Virtual(&isVirtual);
  return isVirtual == VARIANT_TRUE;
}

}  // namespace

HRESULT CTestSetEntity::GetTSTestFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(u"CTSTestFactory");
  if (!row) return REGDB_E_CLASSNOTREG;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IFactoryAnswerIntake> binding;
  if (FAILED(hr = made->QueryInterface(IFactoryAnswerIntake::kIid, reinterpret_cast<void**>(&binding)))) return hr;
  const OwnerKey owner(GetKeyText());
  if (FAILED(hr = binding->InitializeFactory(kTestSetType, owner.value, IsVirtual(*this) ? VARIANT_TRUE : VARIANT_FALSE,
                                             link))) {
    return hr;
  }
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}

HRESULT CTestSetEntity::GetConditionFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CBstr conditions;
  const HRESULT hr = GetFieldString(CBstr(TESTSET_DESCRIPTION), conditions);
  if (FAILED(hr)) return hr;
  // An empty text would make the factory read the test set again.
  if (conditions.IsEmpty()) conditions = CBstr(u"[EMPTY]");
  const OwnerKey owner(GetKeyText());
  return CreateConditionFactory(owner.value, conditions, IsVirtual(*this), link, factory);
}

HRESULT CTestSetEntity::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // A new factory on every request, sharing the test set's cached lists:
  // one kept by the entity would be let go wherever the project's object
  // cache lets the entity go, under the project store's lock, which comes
  // after a factory's.
  const OwnerKey owner(GetKeyText());
  return CreateLinkFactory(u"CAll2BugLinkFactory", kTestSetType, owner.value, IsVirtual(*this),
                           CBstr(TESTSET_TABLE), link, factory);
}

HRESULT CTestSetEntity::get_BugLinkFactory(IDispatch** factory) { return GetBugLinkFactory(factory, LinkOf()); }

HRESULT CTestSetEntity::GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr&) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return S_OK;
}

HRESULT CTestSetEntity::GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch*, const CRemApiLinkXPtr&) {
  if (!linked) return E_POINTER;
  *linked = VARIANT_FALSE;
  return S_OK;
}
