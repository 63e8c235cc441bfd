#pragma once
// CRunFactory: the factory template over the runs ("RUN", 8), with runs
// (CRun over CQvBaseRun) as its items. A factory belongs to one test
// instance (the instance's RunFactory: its lists are that instance's runs,
// and it adds runs to it) or to nobody (the connection's: any run by its
// ID; it adds none). Its lists, removals and additions name the owner's
// test set, planning test and instance to the server.
//
// Lock order: the factory's lock, then an entity's; the connection's item
// events are fired with the factory's lock let go.
#include "client/framework/link_factories/run_factory_binding.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/runs.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CRunFactory : public CQvBaseFactory<IRunFactory>, public _IRunFactoryOfTestInstance {
  using Base = CQvBaseFactory<IRunFactory>;

 public:
  // The owner ids; -1 each for the connection's factory.
  struct Owner {
    LONG test = -1;
    LONG testSet = -1;
    LONG instanceNumber = -1;
    LONG instance = -1;
  };
  Owner OwnerIds();

  // IRunFactory, IBaseFactoryEx and the test instance's binding face ahead
  // of the template's map.
  IUnknown* OwnFaceFor(REFIID iid);

  // ---- IBaseFactory ---------------------------------------------------------
  // Null: a new run the client fills and posts. A name, or an array of one
  // to three texts (name, tester, location): a run made on the server at
  // once, marked as created now. The connection's factory adds none (1002).
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  // ---- IRunFactory ------------------------------------------------------------
  HRESULT get_UniqueRunName(BSTR* pVal) override;
  HRESULT DeleteDuplicateRuns() override;

  // ---- _IRunFactoryOfTestInstance ---------------------------------------------
  HRESULT InitializeForTestInstance(const CRemApiLinkXPtr& link, LONG testSetId, LONG testId,
                                    const VARIANT& instanceKey, LONG instanceNumber,
                                    VARIANT_BOOL instanceIsVirtual) override;
  HRESULT GetLastRun(LONG testId, LONG testSetId, LONG instanceId, IDispatch** run) override;

  // ---- CBaseFactory -------------------------------------------------------------
  // 9: the test instance got its key ("testset~test~instance").
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // A new run takes the owner's ids and a new run's defaults.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // The configuration's, the test's and the test set's names and the
  // alerts come with the runs.
  HRESULT FillQvFields() override;
  // GetRunValue with the owner ids.
  HRESULT FetchList(FetchListParams& params) override;
  // DeleteRun of the ids; the test instances take their recalculated
  // fields (TS_FIELDS) from the answer.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 protected:
  explicit CRunFactory(const FactoryClass& row) : Base(row) {}

 private:
  // AddItem of a name or an array of texts (run_factory_add.cpp).
  HRESULT AddOnServer(const VARIANT& data, IDispatch** item);
  GUID SourceGuid() const { return FieldType() ? FieldType()->typeGuid : GUID{}; }

  // Under the factory's lock.
  Owner owner_;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes the class's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterRunFactory();
void UnregisterRunFactory();

// Item data AddItem accepts for a run made on the server: a text, or an
// array of 1 to 3 texts (a by-reference VARIANT followed once). E_INVALIDARG
// for another type or an element that is no text; 1541 (228) for a count
// out of range. The connected user and "<N/A>" fill what is not given.
struct RunItemData {
  CBstr name;
  CBstr tester;
  CBstr location;
  bool fromArray = false;
};
HRESULT ReadRunItemData(const VARIANT& data, const CBstr& user, const CBstr& defaultLocation, RunItemData& read,
                        const GUID& source);
