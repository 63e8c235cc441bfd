#pragma once
// CQvBaseBPStepParam: the value of one flow parameter kept for one step of
// a manual business-process run, a row of "BP_STEP_PARAM" (type 30) naming
// its run (BPSP_RUN_ID) and run step (BPSP_STEP_ID). It has no owner
// column of its own: the factory hands it both ids.
//   - A new parameter starts with its run's id, and its step's id when
//     the step has one, as loaded values; a post of a new parameter sends
//     them as changes, so that they travel in NEW_VALUES.
//   - A parameter of a step that exists only on the client may not be
//     posted until the step is made on the server (event 9, the step's new
//     key text), which also gives the parameter the step's id.
//   - It is read with GetBPStepParamValue and posted with PostBPStepParam
//     (TYPE "BP_STEP_PARAM" first); step and parameter records a post's
//     answer carries (STEPS_DATA, PARAMS_DATA) go to the project's cache.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/values/ref_ptr.h"
#include "client/framework/factory/factory_entity.h"

class CQvBaseBPStepParam : public CFactoryEntity {
 public:
  static constexpr LONG kTypeCode = 30;

  explicit CQvBaseBPStepParam(std::shared_ptr<CItemBinding> binding) : CFactoryEntity(std::move(binding)) {}

  // What the factory hands a parameter it gives out: its run's id, its
  // step's (-1: none) and the project whose cache takes the records of a
  // post's answer. A new parameter takes the ids as loaded values.
  HRESULT SetUp(LONG runId, LONG stepId, RefPtr<CProjectData> project);
  // The step's id as the factory or event 9 gave it; -1 when unknown.
  LONG KnownStepId();

  // 1 for "Y", 2 for "R" (exactly, case kept), else 0.
  HRESULT GetType(LONG* type);
  // 1 stores "Y", 2 "R", anything else "N".
  HRESULT PutType(LONG type);

  // 9: the step was made on the server.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 protected:
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  HRESULT OnPostAnswer(const CBstr& answer) override;

 private:
  // Under the entity's lock.
  LONG runId_ = -1;
  LONG stepId_ = -1;
  RefPtr<CProjectData> project_;
};

// The step parameter behind an entity; null for any other.
CQvBaseBPStepParam* BPStepParamOf(CQvBaseField* entity);

// 1 for "Y", 2 for "R", else 0; and back ("N" for any other kind).
LONG StepParamKindOf(const CBstr& text);
CBstr StepParamKindText(LONG kind);
