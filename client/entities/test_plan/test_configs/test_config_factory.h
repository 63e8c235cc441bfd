#pragma once
// CTestConfigFactory: the factory template over a test's configurations
// ("TEST_CONFIGS", 89), listing, creating and removing them through the
// keyed template's simple-key requests (its override row), with items of
// its own class (TestConfig over TestConfigBase), bound to their test.
// Its own faces: ITestConfigFactory, and the internal
// ITestConfigFactoryInternal through which other factories turn list
// answers of their own requests into configurations (cached) or into a
// configuration list.
//
// A removal tells the test how many configurations it lost (event 2,
// "TEST_CONFIGS" and the count); the lists carry the test's name
// (TSC_TEST_NAME).
//
// Locks: the factory's, then an entity's; the test is told with neither.
#include "client/entities/test_plan/test_configs/test_config.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/idl/test_configs.h"

class CTestConfigFactory : public CQvBaseFactory<ITestConfigFactory>, public ITestConfigFactoryInternal {
 public:
  using OwnFace = ITestConfigFactory;
  using CQvBaseFactory::InitializeFactory;

  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IBaseFactoryEx::kIid ? S_OK : CQvBaseFactory::InterfaceSupportsErrorInfo(riid);
  }

  // ---- ITestConfigFactoryInternal ----------------------------------------------
  HRESULT InitializeFactory(LONG OwnerType, VARIANT OwnerId, VARIANT vLink, LONG OwnerIsVirtual) override;
  HRESULT LoadFromAnswer(BSTR Answer) override;
  HRESULT CreateListFromAnswer(BSTR Answer, BSTR Filter, VARIANT* pList) override;

  // ---- CBaseFactory ---------------------------------------------------------------
  HRESULT FillQvFields() override;
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;

 protected:
  explicit CTestConfigFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  // Reads a list answer into the factory's cache; the keys read in params.
  HRESULT ReadAnswer(const CBstr& answer, FetchListParams& params);

  CSimpleKeyBindings bindings_;
};

// Makes the class's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterTestConfigFactory();
void UnregisterTestConfigFactory();
