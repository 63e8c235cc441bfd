#pragma once
// CQvBaseRun: a run, one execution of a test instance, a row of "RUN"
// (type 8). Beside the entity base (and the kind-8 extensions, the
// follow-ups and the links) it keeps copies of its owner ids: the test set,
// the planning test and the test instance, which its reads, posts and
// server operations name. A run the client makes is virtual until its
// first post creates it; a run the factory's AddItem created on the server
// is marked as created now, and only such a run may be cancelled.
//
// Locks: the entity's own (the base's) for every operation that touches
// its state; child factories and the parameter objects are made with it
// let go, since their locks come before an entity's.
#include <memory>
#include <string_view>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/framework/automation_wrappers/entity_parts.h"
#include "client/framework/factory_template/extensible_entity.h"
#include "platform/automation/dispatch.h"

namespace qv::test_plan {
class CStepParams;
}

class CQvBaseRun final : public CExtensibleFactoryEntity,
                         public qv::alerts::CBaseAlertAndFollowUpManager,
                         public ILinkableEntity {
 public:
  static constexpr LONG kTypeCode = 8;
  // The parameter kinds of the test's steps and of the run's steps.
  static constexpr LONG kTestStepParams = 8;
  static constexpr LONG kRunStepParams = 9;

  CQvBaseRun(std::shared_ptr<CItemBinding> binding, LONG kind, CRemApiLinkXPtr link);
  ~CQvBaseRun() override;

  // ---- set up by the factory --------------------------------------------
  // The owner data of a new run: [test id, test set id, instance number,
  // test instance id]. A virtual run takes the ids as loaded values and
  // the defaults of a new run (tester, location, status).
  HRESULT AttachToOwner(const VARIANT& ownerData);

  // ---- owner ids ------------------------------------------------------------
  // Reads the ids not known yet from their columns; the first failure.
  HRESULT EnsureOwnerIds();
  struct OwnerIds {
    LONG testSet = -1;
    LONG test = -1;
    LONG instance = -1;
  };
  OwnerIds CachedOwnerIds();
  bool CreatedNow();

  // ---- fields ---------------------------------------------------------------
  // IS_CREATED_NOW marks the run; the owner columns of a virtual run are
  // checked and kept as loaded (6001, 352); RN_PATH of a posted run is the
  // server's (11112).
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  using CQvBaseField::get_Field;
  using CQvBaseField::put_Field;
  HRESULT GetResultLocation(CBstr& location);
  // The ID as a number, -1 for none.
  LONG IdNumber();

  // ---- objects of the run (run_objects.cpp) ---------------------------------
  // The run's storage, made once by whichever of the two is asked first:
  // below the test's storage (its client folder and, as the root a
  // download falls back to, its server folder), or in the asset cache's
  // folder of runs (REGDB_E_CLASSNOTREG until the asset library is
  // installed).
  HRESULT GetExtendedStorage(IDispatch** storage, const CRemApiLinkXPtr& link);
  HRESULT GetExtendedStorageEx(IDispatch** storage, const CRemApiLinkXPtr& link);
  HRESULT GetStepFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  HRESULT GetBPStepParamFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  HRESULT GetRunIterationFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  HRESULT GetRunCriterionFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  HRESULT GetResultFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  HRESULT GetParameterValueFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  // Kind 1: the test's step parameters; 2: the run steps'; else 5105.
  HRESULT GetParams(LONG kind, IDispatch** params, const CRemApiLinkXPtr& link);
  // The run's test instance, from the connection's test-instance factory.
  HRESULT GetRunTestInstance(IDispatch** instance, const CRemApiLinkXPtr& link);
  bool IsBusinessProcessInstance(const CRemApiLinkXPtr& link);

  // ---- server operations (run_operations.cpp) -------------------------------
  HRESULT PrepareCopyDesignStepsRequest(CFrec& record);
  HRESULT CopyDesignSteps(const CRemApiLinkXPtr& link);
  HRESULT CreateFlcRunSteps(bool createComponentSteps, const CRemApiLinkXPtr& link);
  HRESULT CopyStepsToTest(const CRemApiLinkXPtr& link);
  HRESULT ResolveStepsParameters(bool returnSteps, const CRemApiLinkXPtr& link);
  HRESULT CancelRun(const CRemApiLinkXPtr& link);

  // ---- ILinkableEntity ------------------------------------------------------
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;
  HRESULT get_BugLinkFactory(IDispatch** factory) override;

  // ---- entity base (run_server.cpp) -------------------------------------------
  // The read names the owner ids (TESTID, not TESTKEY) and HAS_LINKAGE.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  HRESULT AddLockRequestEntries(CFrec& request) override;
  // 9: the test instance got its key ("testset~test~instance").
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // A completed post clears the created-now mark.
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;

  // An error of the run's type with a string of the table.
  HRESULT FailWith(LONG code, UINT messageId) const;

 protected:
  // LOCATION and the owner keys ahead of the base's record; a new run
  // also NAME and TESTER (1307, 254).
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  // The alerts delivered with the run's fields ("ALERT_DATA").
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override;

 private:
  // Under the entity's lock.
  HRESULT EnsureOwnerIdsLocked();
  HRESULT StoreOwnerId(const CBstr& column, const VARIANT& value);
  // The storage kept (handed out in *storage), or what a new one is made
  // from: the result location, refused before any folder is named, and the
  // test's and the run's ids. Both ways of making the storage start here.
  HRESULT StartStorage(IDispatch** storage, CBstr& location, LONG& test, LONG& runId);
  static HRESULT MakeParams(CComPtr<IDispatch>& held, qv::test_plan::CStepParams*& made);
  // Keeps the storage made unless one was kept meanwhile; hands out the
  // kept one.
  HRESULT KeepStorage(const CComPtr<IDispatch>& made, IDispatch** storage);
  CBstr ConnectedUser() const;
  // The run's key text and whether it is new, read under the lock.
  void KeyAndState(CBstr& key, bool& isNew);
  // A new factory of the class, its items the run's children: bound to the
  // run's key as it is now.
  HRESULT ChildFactory(std::u16string_view childClass, const CRemApiLinkXPtr& link, IDispatch** factory);

  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  OwnerIds ids_;
  bool createdNow_ = false;
  CComPtr<IDispatch> storage_;
  CComPtr<IDispatch> testParams_;
  qv::test_plan::CStepParams* testParamsObject_ = nullptr;
  CComPtr<IDispatch> runParams_;
  qv::test_plan::CStepParams* runParamsObject_ = nullptr;
  const CBstr defaultStatus_;
  const CBstr defaultLocation_;
  const CBstr cancellableStatus_;
};

// The run behind an entity of the object model; null for any other entity.
CQvBaseRun* RunOf(CQvBaseField* entity);

// The DATE ("month/day/year") and TIME ("hour:minute:second") texts of a
// copy of design steps, numbers without leading zeros.
void CopyRequestDateTime(const SYSTEMTIME& local, CBstr& date, CBstr& time);

// The parts of a run's file storage: the client folder (the test storage's
// client folder, one trailing "\" dropped, then "\Run_" and the run's ID)
// and the root (the test storage's server folder and the last part of the
// location, "\" included). The location is the server's folder, with a
// drive or network root as the repository loads it (a relative one is
// taken as given); no step of it leads up and its last part is a single
// name: E_INVALIDARG otherwise, before any folder is named.
HRESULT RunStorageParts(const CBstr& testClientPath, const CBstr& testServerPath, const CBstr& location, LONG runId,
                        CBstr& clientPath, CBstr& root);
