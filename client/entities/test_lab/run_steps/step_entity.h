#pragma once
// CQvBaseStep: one executed step of a run, a row of "STEP" (type 9)
// belonging to the run "ST_RUN_ID". A new step starts with the status
// "No Run", the path "<N/A>" and line 0; its post names the run (RUNKEY)
// and the creation mode (MODE), and a new step's texts travel as entries of
// their own beside NEW_VALUES. A status put stamps the execution date and
// time from the server's clock.
//
// The step keeps its business-process parameter factory and its defect
// link factory once made (under a leaf lock held only around keeping
// them). Locks: the entity's own (the base's); factories are made and the
// run is looked up with it let go, since their locks come first. The
// step's leaving the project's event table when it goes is the base's,
// made without the step's lock.
#include <memory>
#include <mutex>

#include "client/core/link/server_link.h"
#include "client/framework/automation_wrappers/entity_parts.h"
#include "client/framework/factory/factory_entity.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

class CQvBaseStep : public CFactoryEntity, public ILinkableEntity {
 public:
  static constexpr LONG kTypeCode = 9;
  static constexpr LONG kRunTypeCode = 8;

  CQvBaseStep(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);

  // Attaches the step to its run (the factory's run key). A new step gets
  // the run's id and the defaults of a new step as loaded values.
  HRESULT AttachToOwner(LONG runId);
  // The run's id: the one kept, else "ST_RUN_ID"; -1 for none.
  LONG RunId();

  // The creation mode a new step is posted with; S_FALSE and nothing kept
  // once the step is on the server.
  HRESULT PutCreationMode(SHORT mode);
  SHORT CreationMode();

  // The status, then (when it changed) the execution date and time of the
  // server's clock. A failure to read the clock leaves the status changed.
  HRESULT PutStatus(const VARIANT& value, IDispatch* wrapper);
  // The owning run's object.
  HRESULT GetRun(IDispatch** run);
  // Kept once made: the same object at every call.
  HRESULT GetBPStepParamFactory(IDispatch** factory);

  // ---- ILinkableEntity ------------------------------------------------------
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;

  // ---- entity base ------------------------------------------------------------
  // "ST_STATUS" in any case goes through PutStatus.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  using CQvBaseField::put_Field;
  // 9: the run got its server id (the text: its key text or id).
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // RUNKEY and HAS_LINKAGE through GetStepValue; test records the answer
  // carries go to the test factory, not into the step.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;

 protected:
  // RUNKEY and MODE; a new step's texts as entries of their own.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;

 private:
  // Under the entity's lock.
  HRESULT EnsureRunIdLocked();
  void KeyAndState(CBstr& key, bool& isNew);

  const CRemApiLinkXPtr link_;
  // Under the entity's lock.
  LONG runId_ = -1;
  SHORT creationMode_ = 0;
  // The kept factories, under their own leaf lock.
  qv::locks::Mutex factoriesLock_{qv::locks::Rank::kLeaf, "run step factories"};
  CComPtr<IDispatch> bpStepParams_;
  CComPtr<IDispatch> bugLinks_;
};

// The run step behind an entity of the object model; null for any other.
CQvBaseStep* StepOf(CQvBaseField* entity);

// The id a run key text or a plain number names; -1 for neither.
LONG RunIdOfText(const CBstr& text);

// Splits a step answer: the records holding embedded test records
// ("TEST") are taken out and their test records gathered, the others kept.
void SplitEmbeddedTests(const CBstr& answer, CBstr& steps, CBstr& tests);
// Hands test records to the link's test factory, which keeps their fields.
void KeepTestRecords(const CRemApiLinkXPtr& link, const CBstr& tests);
