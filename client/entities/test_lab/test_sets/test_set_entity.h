#pragma once
// The entity of a test set ("CYCLE", 11): the template's extensible entity
// (its extension objects of kind 11 stay) with what a test set adds: the
// folder it is created in and moved to, its name rules, the linkage flag
// its fetch asks for, the factories it hands out (test instances,
// execution conditions, defect links), the reset of its runs and the
// server's check of its test instances.
//
// Lock order: the test set's entity lock is held around its own state and
// its server calls; puts that name the item (the connection's item events)
// are made with it let go, as every entity's.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/automation_wrappers/entity_parts.h"
#include "client/framework/factory_template/extensible_entity.h"

class CTestSetEntity final : public CExtensibleFactoryEntity, public ILinkableEntity {
 public:
  CTestSetEntity(std::shared_ptr<CItemBinding> binding, LONG kind)
      : CExtensibleFactoryEntity(std::move(binding), kind) {}

  // The factory hands each entity it sets up its link and its folder:
  // the folder a new test set is created in (-1: none). A new test set
  // shows the folder in CY_FOLDER_ID as loaded, not as a change.
  void AttachToOwner(LONG folderId, const CRemApiLinkXPtr& link);
  // The folder a new test set is posted into; -1 for none.
  LONG PendingFolderId();

  // ---- fields ---------------------------------------------------------
  // CY_FOLDER_ID reads as the folder object (the test-set tree manager's
  // node); every other column as the base reads it.
  HRESULT get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) override;
  // CY_FOLDER_ID moves the test set (PutTestSetFolder); CY_CYCLE keeps the
  // name rules; CY_PINNED_BASELINE takes "", Empty or Null as -1 and a
  // baseline object as its ID. The base stores what is left, with the
  // entity's lock let go.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  using CQvBaseField::get_Field;
  using CQvBaseField::put_Field;
  // The name, trimmed: 5100 (439) for the default test set, 5100 (440) for
  // "DEFAULT".
  HRESULT PutName(const CBstr& name, IDispatch* wrapper);
  // The folder object (VT_DISPATCH) of CY_FOLDER_ID.
  HRESULT GetTestSetFolder(VARIANT* folder);
  // A folder id (VT_I4, VT_I2): 5100 (441) for the root, 5100 for anything
  // else; the id becomes the pending folder and CY_FOLDER_ID.
  // A check (kClientCheck) only tells whether the move would be taken.
  HRESULT PutTestSetFolder(const VARIANT& folder, PutOrigin origin = PutOrigin::kClient);
  // CY_FOLDER_ID as a number; -2 while it is empty.
  HRESULT GetFolderId(LONG* id);

  // ---- factories the test set hands out (test_set_children.cpp) --------
  HRESULT GetTSTestFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  HRESULT GetConditionFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  // ILinkableEntity: the defect links, a new factory on every request (the
  // same cached lists); a test set has no links to other entities.
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;
  // The base's answer is that of a type without defect links.
  HRESULT get_BugLinkFactory(IDispatch** factory) override;

  // ---- runs and test instances (test_set_runs.cpp) ----------------------
  // PurgeExecutions (deleteRuns true) and ResetTestSet: 1422 (362) without
  // the rights; the runs it deleted leave the project's data cache and
  // the test instances it reset their subscriptions.
  HRESULT ResetTestSet(bool deleteRuns, const CRemApiLinkXPtr& link);
  // The server's answer, passed on unread.
  HRESULT CheckTestInstances(const CBstr& testIds, CBstr& result, const CRemApiLinkXPtr& link);

  // ---- fetch and post ---------------------------------------------------
  // The fetch of a page asks for the linkage flag too (GetTestSetValue).
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;

 protected:
  // A new test set is created in its pending folder (FOLDER).
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;

 private:
  // An error of the test set with a message of the string table.
  HRESULT FailWith(LONG code, UINT messageId) const;
  // CY_FOLDER_ID as a number into the pending folder id.
  HRESULT ReadFolderId();
  CRemApiLinkXPtr LinkOf();

  CRemApiLinkXPtr link_;
  LONG pendingFolder_ = -1;
};
