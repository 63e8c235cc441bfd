#pragma once
// CQvBaseTSTest: a test instance, one appearance of a planning test in a
// test set, a row of "TESTCYCL" (type 12). Beside the entity base (and the
// kind-12 extensions, the alerts and the links) it keeps its test set, its
// test, its instance number and its configuration; it may be asked for by
// its test and instance number inside its test set ("12~3"), before it
// knows its own ID, and then reads itself by those; a new (virtual)
// instance is identified by its test until its post. Its reads, lock and
// post name its test set and test to the server. It listens to its
// planning test (steps added and removed, the name) once it has one.
//
// Locks: the entity's own (the base's) for every operation; the cached ids
// are atomics, read and filled by the automation object without it.
#include <atomic>
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/project/subscription_registry.h"
#include "client/core/text/cbstr.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/framework/automation_wrappers/entity_parts.h"
#include "client/framework/factory_template/extensible_entity.h"

class CPlanningTestWatch;

class CQvBaseTSTest final : public CExtensibleFactoryEntity,
                            public qv::alerts::CBaseAlertAndFollowUpManager,
                            public ILinkableEntity {
 public:
  static constexpr LONG kTypeCode = 12;
  static constexpr LONG kTestType = 10;

  CQvBaseTSTest(std::shared_ptr<CItemBinding> binding, LONG kind, CRemApiLinkXPtr link);
  ~CQvBaseTSTest() override;

  // ---- set up by the factory --------------------------------------------
  // The key the instance was asked for by, before it is cached: a
  // composite text ("12~3": test and instance number; "5~12~40": test set,
  // test and ID). Sets the ids it names; other keys set nothing.
  void TakeKey(const CBstr& keyText);
  // Binds the instance to its test set (the factory's, -1 for none). An
  // instance asked for by its test and number reads itself at once, so it
  // learns its ID; a new one takes the defaults of a new instance.
  HRESULT AttachToOwner(LONG testSetId);
  // While the instance has no ID: the composite text it was asked by,
  // which keys it in the caches; afterwards the base's key text.
  CBstr GetKeyText() override;

  // ---- cached ids ----------------------------------------------------------
  // Copies of TC_CYCLE_ID, TC_TEST_ID and TC_TEST_CONFIG_ID, -1 until read.
  std::atomic<LONG>& CachedTestSetId() { return testSetId_; }
  std::atomic<LONG>& CachedTestId() { return testId_; }
  std::atomic<LONG>& CachedTestConfigId() { return testConfigId_; }
  // The copy, read from its column first while it is negative; the read's
  // failure. The test set id is read from the server once more when the
  // loaded value says -1.
  HRESULT EnsureTestSetId(LONG& id);
  HRESULT EnsureTestId(LONG& id);
  HRESULT EnsureTestConfigId(LONG& id);
  // The composite text the instance was asked by; empty for none.
  CBstr CompositeKey();

  // ---- fields ---------------------------------------------------------
  // TSC_NAME reads as "[" instance number "]" and the configuration's
  // name; every other column as the base reads it.
  HRESULT get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) override;
  // Columns of the planning test and the test set ("TS", "CY") are read
  // only here (11112, naming the field), but TS_STEPSNOTIFY, the test's
  // count of steps, shows as TS_STEPS; TC_HOST_NAME takes a host object's
  // HO_NAME; a new instance's test, configuration and number are checked
  // and kept as loaded (6001, 411 for a value that is not positive).
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  using CQvBaseField::get_Field;
  using CQvBaseField::put_Field;
  // The composed TSC_NAME.
  HRESULT GetName(CBstr& name);
  // The ID as its decimal text.
  HRESULT GetIdText(VARIANT* id);

  // ---- objects of the instance (test_instance_objects.cpp) -----------------
  // 6020 for a new instance; else a new run factory bound to the instance.
  HRESULT GetRunFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  // The run factory's last run of the instance; S_FALSE and none without.
  HRESULT GetLastRun(IDispatch** run, const CRemApiLinkXPtr& link);
  HRESULT GetTestSet(IDispatch** testSet, const CRemApiLinkXPtr& link);
  // The entity of the id in the table (TEST or TEST_CONFIGS), as the test
  // set's pinned baseline holds it when it has one.
  HRESULT GetRelatedEntity(LONG id, const CBstr& table, IDispatch** entity, const CRemApiLinkXPtr& link);
  HRESULT GetParams(IDispatch** params, const CRemApiLinkXPtr& link);
  HRESULT GetExecutionSettings(IDispatch** settings, const CRemApiLinkXPtr& link);
  HRESULT GetParameterValueFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  // TEST_INSTANCE_COVER_COUNT at least 1.
  HRESULT GetHasCoverage(VARIANT_BOOL* covered);
  // The planning test's folder; the value is left as it was while
  // TS_SUBJECT is not loaded.
  HRESULT GetSubjectId(LONG* id);
  HRESULT GenerateXMLDescription(bool showDesignSteps, CBstr& xml, const CRemApiLinkXPtr& link);
  HRESULT GenerateTestConfiguration(const CBstr& name, LONG* id, const CRemApiLinkXPtr& link);

  // ---- ILinkableEntity ----------------------------------------------------
  // The defect links: a new factory on every request.
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;
  HRESULT get_BugLinkFactory(IDispatch** factory) override;

  // ---- entity base (test_instance_server.cpp) -----------------------------
  // The read names the test set, and an instance without an ID its test
  // and number; the ID it then learns keys it from then on.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  // TESTSET, TESTID and TEST_INSTANCE (the ID), with the related data.
  HRESULT AddLockRequestEntries(CFrec& request) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 protected:
  // TESTSET, TESTID, TESTCONFIGID (and TEST_INSTANCE, the ID, of a posted
  // one) ahead of the base's record; 1307 (412) for a new instance without
  // a test (or configuration) or test set.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  // A created instance takes its test and configuration from the answer.
  HRESULT OnAfterCreate(const CFrec& answer) override;
  // Once created: listens to its planning test.
  HRESULT OnPostedUnlocked(HRESULT result) override;
  // The alerts delivered with the instance's fields ("ALERT_DATA").
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override;

 private:
  // An error of the instance's type with a string of the table.
  HRESULT FailWith(LONG code, UINT messageId) const;
  // Listens to the planning test's events (once; a later test replaces
  // the earlier). Called without the entity's lock.
  void WatchPlanningTest();
  void StopWatching();
  // Under the entity's lock: the ID as a number, -1 for none.
  LONG IdNumber();
  HRESULT PutNewInstanceId(const CBstr& column, const VARIANT& value, bool lookUpTest);
  // The project map of composite keys: the text, prefixed by the test set.
  void MapCompositeKey(const CBstr& keyText);

  const CRemApiLinkXPtr link_;
  std::atomic<LONG> testSetId_{-1};
  std::atomic<LONG> testId_{-1};
  std::atomic<LONG> testConfigId_{-1};
  // Under the entity's lock.
  LONG instance_ = 1;
  CBstr compositeKey_;
  // The full composite text this instance entered in the project's map.
  CBstr mappedKey_;
  bool created_ = false;
  std::shared_ptr<CPlanningTestWatch> watch_;
  CKeyedText watchKey_;
  RefPtr<CProjectData> watchProject_;
};

// The test instance behind an entity of the object model; null for any
// other entity.
CQvBaseTSTest* TestInstanceOf(CQvBaseField* entity);
