#pragma once
// The parameter values of one owner entity (class StepParams): a design
// step, a test, a test instance, a run or a run step. Its owner fills it
// from the server or from the parameter data it carries; a client changes
// values, and Save writes the changed ones back to STEP_PARAMS (a run and
// its steps keep the post for the run to send).
//
// Save and the loads hold the object lock, the server calls included; the
// owner's event 20 is sent once the lock is let go, since the owner
// answers it by reading this collection again.
#include <string>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/test_plan/step_params/param_object_faces.h"
#include "client/entities/test_plan/step_params/step_param_records.h"
#include "client/idl/step_params.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::test_plan {

class CStepParams : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CStepParams, &CLSID_StepParams>,
                    public CParamObjectFaces<IStepParams, &CLSID_StepParams>,
                    public ISupportErrorInfoImpl<&IID_IStepParams> {
 public:
  QV_INTERFACE_MAP_BEGIN(CStepParams)
    QV_INTERFACE(IStepParams)
    QV_INTERFACE_AS(IDispatch, IStepParams)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // For the owner entities. Each replaces every entry.
  // The owner's data from the server ("GetHistStepParams" of the version
  // when versioned, else GetStepParams); a server failure leaves the
  // entries as they were.
  HRESULT RefreshFromServer(const StepParamOwner& owner, const CRemApiLinkXPtr& link, LONG version,
                            bool versioned);
  // The owner's data from a text it carries (key 3 becomes -1).
  HRESULT LoadFromText(LONG kind, LONG key1, LONG key2, const CRemApiLinkXPtr& link, const CBstr& data);
  // The post records a run's Save kept.
  CBstr GetPendingPostText();
  // The number before the first "~" of the entry's name; -1 without one.
  HRESULT GetParamOwnerTestId(const VARIANT& parameter, LONG* testId);

  // IStepParams beside the shared members.
  HRESULT put_ParamType(VARIANT vParam, BSTR newVal) override;
  HRESULT BaseValue(VARIANT vParam, VARIANT_BOOL* HasBaseValue, BSTR* pVal) override;
  HRESULT Save() override;
  HRESULT Refresh() override;
  HRESULT AddParam(BSTR ParamName, BSTR ParamType) override;
  HRESULT DeleteParam(BSTR ParamName) override;

 private:
  // Under the object lock.
  void Fetch(const StepParamOwner& owner, const CRemApiLinkXPtr& link, LONG version, bool versioned);
  void Load(const StepParamOwner& owner, const CRemApiLinkXPtr& link, const CBstr& data);
  // Sends what changed; true when the owner is to be told.
  bool SendChanges();
  // Event 20 to the owner entity, through the project's subscriptions.
  HRESULT TellOwner(const StepParamOwner& owner, const CRemApiLinkXPtr& link);

  // Under the object lock.
  StepParamOwner owner_;
  CRemApiLinkXPtr link_;
  CBstr pendingPost_;
};

}  // namespace qv::test_plan
