/*
 * Supplies the steps the factory template leaves open for configurations: which entity and wrapper
 * an item gets, which field joins the lists, and what the owner hears after a removal. Answers to
 * other factories' requests enter through LoadFromAnswer and CreateListFromAnswer, which share
 * ReadAnswer; the second then builds a list from the params that reading filled. Registration puts
 * a maker function on the class's row, and unregistration clears it.
 */
#include "client/entities/test_plan/test_configs/test_config_factory.h"

#include <new>

#include "client/core/records/frec.h"
#include "client/framework/factory_overrides/setup_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/simple_key_item.h"

namespace {

constexpr LONG kItemsRemoved = 2;

HRESULT MakeTestConfigFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<ITestConfigFactory, CTestConfigFactory>>(row, factory);
}

}  // namespace

IUnknown* CTestConfigFactory::OwnFaceFor(REFIID iid) {
  // Both ids yield the same pointer; the inner cast names the base through which the conversion
  // goes.
  if (iid == ITestConfigFactory::kIid || iid == IBaseFactoryEx::kIid) {
    return static_cast<ITestConfigFactory*>(static_cast<IDispatchImpl<ITestConfigFactory>*>(this));
  }
  if (iid == ITestConfigFactoryInternal::kIid) return static_cast<ITestConfigFactoryInternal*>(this);
  return nullptr;
}

HRESULT CTestConfigFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeSimpleKeyItemEntity(*this, ItemBinding(), bindings_, item,
                                 [&](const std::shared_ptr<CItemBinding>& binding) {
                                   return std::make_shared<TestConfigBase>(binding, Link());
                                 });
}

HRESULT CTestConfigFactory::InitItemSubtype(CQvBaseField& item, const VARIANT&, const CRemApiLinkXPtr& link) {
  return SetupEntity(*this, item, link);
}

HRESULT CTestConfigFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<TestConfig>(*this, entity, item);
}

HRESULT CTestConfigFactory::FillQvFields() {
  const ScopedLock guard(this);
  const HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  // The test's name comes with every list of configurations.
  return SetFieldGroupOfField(CBstr(u"TSC_TEST_NAME"), 0);
}

HRESULT CTestConfigFactory::AfterRemoveItems(const CBstr& ids, const CBstr&, CFrec&) {
  // With an owner type code of -1 or no ids nobody is told, and the removal still succeeds.
  if (GetOwnerTypeCode() == -1 || ids.IsEmpty()) return S_OK;
  // Keys are counted by their separators: "12,15,20" has two commas, so removed ends at 3.
  // Starting at 1 relies on the empty case having returned above.
  LONG removed = 1;
  for (const char16_t c : ids.View()) {
    if (c == u',') ++removed;
  }
  LONG code = kItemsRemoved;
  // The count follows the name with no separator, as in TEST_CONFIGS3.
  CBstr text(CBstr(u"TEST_CONFIGS") + CBstr(removed));
  return NotifyOwner(code, text);
}

HRESULT CTestConfigFactory::InitializeFactory(LONG OwnerType, VARIANT OwnerId, VARIANT vLink, LONG OwnerIsVirtual) {
  const CLogRecord trace = WrapperTrace("InitializeFactory", this);
  // The link travels as an untyped pointer: vt must be exactly VT_BYREF, with no type bits added,
  // and byref must point to a CRemApiLinkXPtr.
  if (vLink.vt != VT_BYREF || !vLink.byref) return E_POINTER;
  const CRemApiLinkXPtr link = *static_cast<const CRemApiLinkXPtr*>(vLink.byref);
  try {
    return CQvBaseFactory::InitializeFactory(OwnerType, OwnerId, OwnerIsVirtual != 0, link);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTestConfigFactory::ReadAnswer(const CBstr& answer, FetchListParams& params) {
  CFillFieldsParams fill(params, answer);
  return ReadListAnswer(fill);
}

HRESULT CTestConfigFactory::LoadFromAnswer(BSTR Answer) {
  const CLogRecord trace = WrapperTrace("LoadFromAnswer", this);
  try {
    // These params live only for the call; what the caller gains is the filled cache.
    FetchListParams params{CBstr(), CBstr()};
    return ReadAnswer(CBstr(Answer), params);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTestConfigFactory::CreateListFromAnswer(BSTR Answer, BSTR Filter, VARIANT* pList) {
  const CLogRecord trace = WrapperTrace("CreateListFromAnswer", this);
  if (!pList) return E_POINTER;
  // The variant is overwritten, not cleared, so it must come in owning nothing. It stays VT_EMPTY
  // on every failure below.
  VariantInit(pList);
  try {
    const CBstr filter(Filter);
    FetchListParams params{filter, CBstr()};
    // Reading comes before MakeList, which takes the params filled here.
    HRESULT hr = ReadAnswer(CBstr(Answer), params);
    if (FAILED(hr)) return hr;
    IList* list = nullptr;
    if (FAILED(hr = MakeList(filter, &params, &list))) return hr;
    // Success without a list becomes a failure, so VT_DISPATCH is not paired with a null pointer.
    if (!list) return E_NOINTERFACE;
    pList->vt = VT_DISPATCH;
    pList->pdispVal = list;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

void RegisterTestConfigFactory() {
  if (const FactoryClass* row = FindFactoryClass(u"CTestConfigFactory")) {
    SetFactoryObjectMaker(*row, &MakeTestConfigFactory);
  }
}

void UnregisterTestConfigFactory() {
  if (const FactoryClass* row = FindFactoryClass(u"CTestConfigFactory")) SetFactoryObjectMaker(*row, nullptr);
}
