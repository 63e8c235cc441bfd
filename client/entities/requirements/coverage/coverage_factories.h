#pragma once
// The coverage factories (REQ_COVER, 34): CCoverageFactory lists the
// requirements a test or test instance covers, CReqCoverageFactory the
// tests and instances that cover a requirement. Both are
// CBaseCoverageFactory over the factory template, bound to their owner by
// the owner entity: they list with GetCoverage (each side adding its own
// entries), remove with RemoveReqCover (telling the requirements and tests
// whose count changed), make CCoverageEntity objects attached to the owner
// and take new rows only as a null key. Each side also covers: the test's
// a requirement (CoverRequirement), the requirement's a test, instance,
// folder or test set (AddCoverage); the requirement's adds the coverage
// summaries.
//
// Locks: the factory's, then an entity's. A cover takes the factory's lock
// only to read the owner, and calls the server and tells the counts with
// it let go, so that the entities told (which take their own locks) never
// wait behind it.
#include <memory>

#include "client/core/records/frec.h"
#include "client/entities/requirements/coverage/coverage_item.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/coverage.h"
#include "platform/com/com_ptr.h"

struct IList;

template <class IFactory>
class CBaseCoverageFactory : public CQvBaseFactory<IFactory> {
  using Base = CQvBaseFactory<IFactory>;

 public:
  using OwnFace = IFactory;

  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- IBaseFactory -------------------------------------------------------
  // Only a null key: a new row to fill and post. Anything else is 1283
  // with nothing sent.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  // ---- CBaseFactory -------------------------------------------------------
  HRESULT FetchList(FetchListParams& params) override;
  // RemoveReqCover of the ids; its answer stays in the request.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // The counts of the removal's answer to the requirements and tests it
  // names, then the owner's.
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // The factory's own fields, then the other side's columns.
  HRESULT FillQvFields() override;
  HRESULT Fields(IList** fields) override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // A number is the key text of that row as the owner's rows know it:
  // the row's key, "|" and the owner's key.
  HRESULT KeyToText(const VARIANT& key, CBstr& text) override;

  // What a cover request needs of the owner, read under the factory's lock.
  struct Owner {
    LONG type = -1;
    LONG id = -1;
    CBstr key;
    CRemApiLinkXPtr link;
  };
  Owner ReadOwner();

 protected:
  explicit CBaseCoverageFactory(const FactoryClass& row) : Base(row) {}
  // What each side adds to a list request.
  virtual HRESULT AddListEntries(CFrec& request) = 0;
  // The selection of the other side's columns (two records).
  virtual CBstr OtherSideSelection() = 0;
  // The pseudo-table of the field list.
  virtual const char16_t* FieldsTable() = 0;
  // The fetch size of the coverage type.
  LONG FetchRange();
  // An error with the factory's type as its source.
  HRESULT Refuse(LONG code, UINT message);
  // Sends CoverReq and reads its answer (ParseCoverAnswer); no lock held.
  HRESULT SendCover(const CFrec& request, LONG* order, bool requirementSide, const Owner& owner);
};

extern template class CBaseCoverageFactory<ICoverageFactory>;
extern template class CBaseCoverageFactory<IReqCoverageFactory>;

class CCoverageFactory : public CBaseCoverageFactory<ICoverageFactory> {
 public:
  // Covers the requirement (an object, an id or the text of one) or, when
  // recursive, the requirements below it that the filter selects.
  HRESULT CoverRequirement(const VARIANT& requirement, const CBstr& filter, bool recursive,
                           const CBstr& configurations, const CBstr& criteria, LONG* order);
  // Removes the owner test's coverage of the requirements (an id, a text,
  // a requirement object or an array of them) in one RemoveReqCover, each
  // requirement's removal asked of the permissions first; the counts of the
  // answer are told to the requirements and tests it names (the owner's
  // own count also comes back in ownCount, -1 when the answer has none).
  HRESULT RemoveTestCoverage(const VARIANT& requirements, LONG testId, LONG& ownCount);

 protected:
  explicit CCoverageFactory(const FactoryClass& row) : CBaseCoverageFactory(row) {}
  HRESULT AddListEntries(CFrec& request) override;
  CBstr OtherSideSelection() override;
  const char16_t* FieldsTable() override;
};

class CReqCoverageFactory : public CBaseCoverageFactory<IReqCoverageFactory>,
                            public IDispatchImpl<IReqCoverageInformation2> {
  using Base = CBaseCoverageFactory<IReqCoverageFactory>;

 public:
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- IReqCoverageFactory ------------------------------------------------
  HRESULT get_FullCoverage(VARIANT_BOOL* pVal) override;
  // Only VARIANT_TRUE sets it.
  HRESULT put_FullCoverage(VARIANT_BOOL newVal) override;
  // ---- IReqCoverageInformation(2) ----------------------------------------
  HRESULT SetCyclesContext(IDispatch* cycles) override;
  HRESULT ResetCyclesContext() override;
  HRESULT GetCoverageEntitiesSummary(BSTR Filter, IList* coverageByCycles, VARIANT* Summary) override;
  HRESULT GetCoverageEntitiesSummaryByCoverageFilter(BSTR ReqFilter, VARIANT* Summary) override;

  // Covers the owner requirement by a test or instance (kind 10 or 12):
  // the one item, or the folder or test set (container, -1 for none) with
  // the filter of its items. typeId: the requirement's type.
  HRESULT AddCoverage(LONG kind, LONG container, LONG item, const CBstr& filter, LONG* order,
                      const CBstr& configurations, const CBstr& criteria, const CBstr& typeId);

 protected:
  explicit CReqCoverageFactory(const FactoryClass& row);
  HRESULT AddListEntries(CFrec& request) override;
  CBstr OtherSideSelection() override;
  const char16_t* FieldsTable() override;

 private:
  // Under the factory's lock.
  CComPtr<IDispatch> cycles_;
  bool fullCoverage_ = false;
};

// Makes the two classes' objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the rows back to the template.
void RegisterCoverageFactories();
void UnregisterCoverageFactories();

// A coverage factory of the class ("CCoverageFactory" or
// "CReqCoverageFactory") bound to its owner, as the owner entity makes it;
// its own face as IDispatch.
HRESULT CreateCoverageFactory(std::u16string_view className, LONG ownerType, const CBstr& ownerKey,
                              bool ownerIsVirtual, const CRemApiLinkXPtr& link, IDispatch** factory);
