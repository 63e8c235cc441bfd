#pragma once
// CBPStepParamFactory ("BP_STEP_PARAM", 30): the step parameters of one
// run (owner type 8) or of one run step (owner type 9). The factory keeps
// the run's id and the step's (-1 when none; a step's run is asked of the
// step). Parameters are made only under a step, on the client (AddItem
// with Null), and reach the server with their first post. Lists go
// through GetBPStepParamValue, filtered by the run and the step known.
// The server has no removal of step parameters: a stored one is refused
// (E_NOTIMPL) rather than dropped on the client while its row stays.
//
// Locks: the factory's, then an entity's. The step is asked for its run
// with no lock held (its answer comes through the project's registry).
#include "client/framework/factory_template/qv_base_factory.h"

class CBPStepParamFactory : public CQvBaseFactory<IBaseFactory> {
 public:
  using CQvBaseFactory<IBaseFactory>::InitializeFactory;

  LONG RunId();
  LONG StepId();

  // ---- IBaseFactory -------------------------------------------------------
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

  // ---- CBaseFactory -------------------------------------------------------
  // Bound to a run (8) or a run step (9); the key is a number (VT_I4) or a
  // key text.
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  HRESULT FetchList(FetchListParams& params) override;
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // 9: a step known only on the client got its id; then as the base.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 protected:
  explicit CBPStepParamFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  // The request filter narrowed to the run and the step known.
  HRESULT NarrowedFilter(const CBstr& filter, CBstr& narrowed);

  // Under the factory's lock.
  LONG ownerType_ = -1;
  LONG runId_ = -1;
  LONG stepId_ = -1;
};

// Makes the class's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterBPStepParamFactory();
void UnregisterBPStepParamFactory();
