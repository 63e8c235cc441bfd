#pragma once
// CQvBaseBusinessProcess: the entity of a planning test, a row of "TEST"
// (type 10). It carries the kind-10 extension objects (as the template's
// extensible entities do), the test's alerts and its links, and adds the
// test's own rules to the entity base: what a new test gets from its
// folder, the checks and rewrites of a put, the creation record of a new
// test, the requests of its reads (hidden data, linkage), the events its
// steps, configurations, coverage and folders send it, and the rename it
// tells its test instances.
//
// Locks: its own entity lock (the base's) for every operation; the alert
// list's own lock for the alert part. Events to the test instances go out
// once a post has let the entity's lock go.
#include <array>
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/entities/test_plan/tests/test_parts.h"
#include "client/framework/automation_wrappers/entity_parts.h"
#include "client/framework/factory_template/extensible_entity.h"
#include "platform/com/com_ptr.h"

struct IList;
namespace qv::test_plan {
class CStepParams;
}

class CQvBaseBusinessProcess : public CExtensibleFactoryEntity,
                               public qv::alerts::CBaseAlertAndFollowUpManager,
                               public ILinkableEntity {
 public:
  static constexpr LONG kTypeCode = 10;
  static constexpr LONG kTestInstanceType = 12;

  // project and link: the ones the making factory is bound to.
  CQvBaseBusinessProcess(std::shared_ptr<CItemBinding> binding, RefPtr<CProjectData> project,
                         CRemApiLinkXPtr link);

  // Attaches the test to the folder whose tests its factory serves (-1:
  // none). A new test gets the folder (when there is one), no steps and
  // the connected user as its designer; a test on the server only learns
  // its folder id.
  HRESULT AttachToOwner(LONG folderId);
  // Event 9 of the folder a new test was made in: the folder got its
  // server id (the text names it), which the test's create must name in
  // place of the folder's temporary one. A stored test keeps its folder.
  void TakeCreatedFolder(const CBstr& text);
  LONG SubjectId();
  const RefPtr<CProjectData>& Project() const { return project_; }

  // The hidden data of user groups: once set, every read of the test asks
  // the server to ignore it. Rights are the caller's to check.
  bool IgnoreDataHiding();
  void SetIgnoreDataHiding(bool ignore);

  // Reads the column as a number, adds delta and keeps the sum (not below
  // 0) as a loaded value; the read's result.
  HRESULT AddToLongField(const CBstr& column, LONG delta);
  // "TS_VC_VERSION_NUMBER" as a number; a failed read is returned.
  HRESULT GetVersionNumber(LONG* number);
  // The test read again: its step parameters dropped, the project's cached
  // design steps dropped, every value forgotten (the cached record too)
  // and its alerts to be loaded again.
  HRESULT RefreshEx();
  // The last number of covered requirements the test heard of; -1 unknown.
  LONG CoverCount();

  // ---- the test's files (test_storage.cpp) --------------------------------
  // TS_PATH, a relative one below the project's test repository (or the
  // history or baseline folder of the version the entity shows).
  HRESULT GetFullPath(CBstr& path);
  // The full path below the repository when still relative; the
  // repository itself for none.
  HRESULT GetRepositoryFolder(CBstr& folder);
  // The test's folder in the local cache, as the asset library places it
  // (REGDB_E_CLASSNOTREG until it is installed).
  HRESULT GetClientStoragePath(CBstr& path);
  // A storage between the repository folder and the cache folder, bound to
  // the automation object.
  HRESULT GetExtendedStorage(IDispatch** storage, IDispatch* wrapper);

  // ---- what the test hands out beside its columns (test_related.cpp) -------
  // TEST_ORG_FULL_PATH when original, else TS_PATH; a relative one below
  // the test repository (no version or baseline folder).
  HRESULT GetFullPathEx(bool original, CBstr& path);
  // The repository folder followed by the test's id, no separator added.
  HRESULT GetServerRepositoryPath(CBstr& path);
  // TS_PATH when the project is under version control and the test is in
  // it and checked out; else found is false.
  HRESULT GetCheckoutPathIfExist(CBstr& path, bool& found);
  // The folder of a checked-out copy of the test below a path: the path up
  // to and including "Ck_Out\Test_<id>" when it holds that folder, else
  // the path's parent folder (no final backslash).
  CBstr GetCheckoutFolder(const CBstr& path);
  // What the test's attachment factory is given: its check-out folder and
  // -1 while the test is checked out in a project under version control,
  // else an empty folder and 0.
  HRESULT GetAttachmentsFolder(CBstr& folder, LONG& flag);
  // The date and time of the last execution (TEST_EXEC_DATE and
  // TEST_EXEC_TIME); S_FALSE and 0 when the test never ran.
  HRESULT GetExecDate(DATE* date);
  // TS_TEMPLATE as given; nothing is stored when it already holds it.
  HRESULT PutTemplateTest(bool value);
  // TEST_COVER_COUNT above 0; the count is kept.
  HRESULT HasCoverage(bool& covered);
  // The requirements the test covers, read past the list cache through
  // the connection's requirement factory; the count is kept.
  HRESULT GetCoverList(IList** list);
  // The completed baselines that hold the test.
  HRESULT GetBaselines(IList** list);
  // The last run of the test, through the connection's run factory; none
  // (S_FALSE) when it never ran.
  HRESULT GetLastRun(IDispatch** run);
  // The test's step parameters (kept once made), loaded from the test's
  // TS_STEP_PARAMS_DATA or, when it holds none, from the server.
  HRESULT GetParams(IDispatch** params);
  void SetCoverCount(LONG count);

  // ---- what the test's later parts keep with it (test_part_values.cpp) ---
  // One object per slot, shared by every face over the entity and released
  // with it, so that nothing a part keeps outlives the test (and with it
  // its project and connection). Under the leaf lock "test part values",
  // held only to find, keep or drop; a value let go is released after it.
  CComPtr<IUnknown> PartValue(TestPartSlot slot);
  // Keeps value unless the slot holds one; the one the slot then holds.
  CComPtr<IUnknown> KeepPartValue(TestPartSlot slot, IUnknown* value);
  // Empties the slot when it holds only (whatever it holds for null).
  void DropPartValue(TestPartSlot slot, IUnknown* only = nullptr);

  // ---- entity base ------------------------------------------------------
  HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                        PutOrigin origin = PutOrigin::kClient) override;
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  void DebugDump() override;
  // A flow test is locked and unlocked together with the component that
  // stands for it in other flows (the business-process part forwards the
  // request first; its failure leaves the test as it was).
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;

  // ---- ILinkableEntity ----------------------------------------------------
  // The defect links, made on first request and kept.
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;

 protected:
  // A new test's creation record: SUBJECT, TYPE, NAME and TESTER ahead of
  // the base's, the three columns then left out of NEW_VALUES.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  // Notes a posted rename for the test instances.
  HRESULT OfferPostAnswer(const CBstr& answer, IDispatch* wrapper, bool& handled) override;
  // Tells the test instances the new name (event 12) once the post let
  // the entity's lock go.
  HRESULT OnPostedUnlocked(HRESULT result) override;
  // Tells the test instances of a posted rename; the post's result, or the
  // telling's failure.
  HRESULT TellRename(HRESULT result);
  // The alerts delivered with the test's fields ("ALERT_DATA").
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override;

 private:
  // The events of the test's own (test_entity_events.cpp): handled is
  // false for the ones the base handles alone.
  LONG OnTestEvent(LONG code, CBstr& text, bool& handled);
  LONG AfterBaseNotify(LONG& code, CBstr& text, void* argument);
  // "TS_STEPS" changed by n design steps; the test instances are told when
  // the test got its first steps or lost its last.
  LONG OnStepsChanged(LONG delta, LONG code, const CBstr& sent);
  HRESULT CheckedPath(const CBstr& given, CBstr& path);
  CBstr KeyOrIdText();

  const RefPtr<CProjectData> project_;
  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  LONG subjectId_ = -1;
  LONG coverCount_ = -1;
  bool ignoreDataHiding_ = false;
  // The rename a post left to tell; under the entity's lock.
  bool renamePending_ = false;
  CBstr renamedTo_;
  // The step parameters once made, under the entity's lock.
  CComPtr<IDispatch> stepParams_;
  qv::test_plan::CStepParams* stepParamsObject_ = nullptr;
  // Under the part values' lock.
  std::array<CComPtr<IUnknown>, kTestPartSlots> partValues_;
};

// A test by its id, through the connection's test factory that the link
// keeps (its Item); what the factory answers.
HRESULT GetFactoryItemById(LONG id, IDispatch** item, const CRemApiLinkXPtr& link);

// The test entity behind an entity of the object model; null for any
// other entity.
CQvBaseBusinessProcess* TestEntityOf(CQvBaseField* entity);
