#pragma once
// The factories of the rows under a flow row: CBPIterationFactory
// (BP_ITERATION), CBPParamFactory (BP_PARAM) and CBPIterationParamFactory
// (BP_ITER_PARAM). AddItem of Null makes an unposted row; of a value it
// creates the row on the server at once:
//   - an iteration at an order (BPI_ORDER, sent when 0 or more; 24005 for
//     an array of other than one element);
//   - a flow parameter of a component parameter (BPP_PARAM_ID, sent when 0
//     or more; 24006);
//   - an iteration's value of a flow parameter, with its text (BPIP_BPP_ID
//     and BPIP_VALUE, always sent; {id[, text]}, 24007 otherwise).
// The server makes the values of a new iteration itself.
#include "client/core/records/frec.h"
#include "client/entities/business_components/bp_params/bp_param_items.h"
#include "client/entities/business_components/flows/flow_factory.h"
#include "client/entities/business_components/flows/flow_rules.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
template <class IFactory, class Entity, class Item>
class CFlowChildFactory : public CFlowFactory<IFactory, Entity, Item> {
  using Flow = CFlowFactory<IFactory, Entity, Item>;

 public:
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override {
    const CLogRecord trace = WrapperTrace("AddItem", this);
    if (!pItem) return E_POINTER;
    *pItem = nullptr;
    try {
      const VARIANT& given = flows::Deref(ItemData);
      if (given.vt == VT_EMPTY) return E_INVALIDARG;
      if (given.vt == VT_NULL) return this->AddItemBody(given, pItem);
      HRESULT hr = this->MayAdd(given);
      if (FAILED(hr)) return hr;
      CFrec values;
      if (const flows::Refusal refusal = NewValues(given, values)) {
        return this->Fail(refusal.code, refusal.text.c_str());
      }
      CFrec request;
      request.Add(u"TABLE_NAME", this->TableName());
      request.AddLong(u"OWNER_ID", this->OwnerId());
      if (values.GetCount() > 0) request.Add(u"NEW_VALUES", values.WriteText());
      CFrec answer;
      return this->CreateOnServer(request, answer, pItem);
    } catch (...) {
      return this->FailCaught();
    }
  }

 protected:
  using Flow::Flow;
  // The NEW_VALUES of the value given (none to send: left empty).
  virtual flows::Refusal NewValues(const VARIANT& given, CFrec& values) = 0;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

class CBPIterationFactory : public CFlowChildFactory<IBPIterationFactory, CQvBaseBPIteration, CBPIteration> {
 protected:
  using CFlowChildFactory::CFlowChildFactory;
  flows::Refusal NewValues(const VARIANT& given, CFrec& values) override;
};

class CBPParamFactory : public CFlowChildFactory<IBPParamFactory, CQvBaseBPParameter, CBPParameter> {
 protected:
  using CFlowChildFactory::CFlowChildFactory;
  flows::Refusal NewValues(const VARIANT& given, CFrec& values) override;
};

class CBPIterationParamFactory
    : public CFlowChildFactory<IBPIterationParamFactory, CQvBaseBPIterationParam, CBPIterationParam> {
 protected:
  using CFlowChildFactory::CFlowChildFactory;
  flows::Refusal NewValues(const VARIANT& given, CFrec& values) override;
};

// The three classes made for their rows; Unregister gives the rows back.
void RegisterBPParamFactories();
void UnregisterBPParamFactories();
