#pragma once
// CTestParameterFactory and CParameterValueFactory: the factory template
// over the tables of a test's parameters ("TEST_PARAMS", 67) and of the
// values its owners give them ("STEP_PARAMS", 68), with their own faces and
// item classes. The test parameter factory's items carry the wrapper
// extensions of their kind; the parameter values' none.
//
// Test parameters are listed, posted and removed through the simple-key
// requests naming the owning test (OWNER_ID); a version's parameters come
// from "GetHistStepParams". Every removal tells the test whether it still
// has parameters (event 20 with the server's HAS_TEST_PARAMS).
//
// Parameter values are listed for one owner: one item per parameter of
// the owner's test, completed with defaults where the owner stores no
// value (SP_ID -1), keyed by the parameter's id and the owner's key.
#include <memory>

#include "client/entities/test_plan/parameters/parameter_value_entity.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/idl/test_parameters.h"

class CTestParameterFactory : public CQvBaseFactory<ITestParameterFactory2> {
 public:
  using OwnFace = ITestParameterFactory2;
  // ITestParameterFactory2 and the face it extends ahead of the
  // template's map.
  IUnknown* OwnFaceFor(REFIID iid);
  // The face ITestParameterFactory2 extends sets error information too.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == ITestParameterFactory::kIid ? S_OK : CQvBaseFactory::InterfaceSupportsErrorInfo(riid);
  }

  // The owning test's id; -1 without an owner.
  LONG OwnerId();

  // ---- ITestParameterFactory2 ----------------------------------------------
  // A plain removal: the server is not asked to remove the parameter from
  // the test level.
  HRESULT RemoveItem(VARIANT ItemKey) override;
  // The removal that asks for it (AUTO_DELETION_FOR_TEST_PARAMS) and hands
  // out the server's AUTO_DELETION_RESULTS. The request applies to this one
  // removal only, whatever its outcome.
  HRESULT RemoveFlowItemAndAutoDeleteFromTestLevel(VARIANT ItemKey, BSTR* pResults) override;

  // ---- CBaseFactory ---------------------------------------------------------
  // The version number of the test's parameters comes with every list.
  HRESULT FillQvFields() override;
  // TABLE_NAME, OWNER_ID and the owner's baseline or version; a version's
  // list goes to "GetHistStepParams".
  HRESULT FetchList(FetchListParams& params) override;
  // "DeleteSimpleKeyEntity" naming the test; the test hears whether it
  // still has parameters.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;

 protected:
  explicit CTestParameterFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  // A CTestParameterEntity (test_parameter_entity.h).
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // A CTestParameter with the extensions of the class's kind, its entity
  // attached to the factory's test.
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  HRESULT Remove(VARIANT key, bool autoDeletion, CBstr* results);

  CSimpleKeyBindings bindings_;
};

class CParameterValueFactory : public CQvBaseFactory<IParameterValueFactory> {
 public:
  using OwnFace = IParameterValueFactory;

  // The owner's test and the third key of its requests, set before the
  // factory is bound (InitializeFactory); a factory of a test takes the
  // test's id when none was set.
  void SetOwnerKeys(LONG testId, LONG key3);
  ParameterValueOwner Owner();

  // ---- IParameterValueFactory ----------------------------------------------
  // Only a test instance's factory asks (E_NOTIMPL for another owner).
  HRESULT TestInstancesParametersSummary(BSTR testInstaceIDs, BSTR* pResult) override;
  // Removes the owner's stored value of a parameter; nothing is sent for a
  // parameter the owner stores none of.
  HRESULT RemoveItem(VARIANT ItemKey) override;

  // ---- CBaseFactory ---------------------------------------------------------
  using CQvBaseFactory::InitializeFactory;
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  // The fields of the test parameters beside the values'; the value's own
  // columns come with every list.
  HRESULT FillQvFields() override;
  HRESULT FetchList(FetchListParams& params) override;
  // The owner's key text after a "|", as the items' key texts.
  HRESULT KeyToText(const VARIANT& key, CBstr& text) override;
  // The test parameters' fields, then the value's own of the step
  // parameters' (SP_ID, SP_ENTITY, SP_PARAM_ACTUAL_VALUE, SP_TEST_PARAM_ID,
  // SP_IGNORE_TEST_INSTANCE_PARAMETERS, SP_OWNER_ID), in one list.
  HRESULT Fields(IList** fields) override;

 protected:
  explicit CParameterValueFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  HRESULT RemoveValue(const VARIANT& key);

  // Under the factory's lock.
  LONG testId_ = -1;
  LONG key3_ = -1;
  LONG ownerId_ = -1;
  LONG ownerType_ = -1;
};

// A new factory of the values an owner (its type code and key text) gives
// the parameters of the test testId, bound to the owner; key3 is the third
// key of its requests (a run's test instance).
HRESULT MakeParameterValueFactory(LONG ownerType, const CBstr& ownerKey, bool ownerIsNew, LONG testId,
                                  const CRemApiLinkXPtr& link, IDispatch** factory, LONG key3 = -1);

// Makes the two classes' objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the rows back to the template.
void RegisterParameterFactories();
void UnregisterParameterFactories();
