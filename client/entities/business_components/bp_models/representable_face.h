#pragma once
// IBPMRepresentable2 of models, paths and elements, written once. W is the
// automation class (built on CQvSimpleKeyField); its entity names the
// column of its representative requirement (RepReqColumn) and is
// `ofModel` when the link factory's owner is the model's own key.
#include "client/entities/business_components/bp_models/bp_model_support.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/idl/bp_models.h"
#include "platform/com/dispatch_impl.h"

template <class W, bool ofModel>
class CBPMRepresentableFace : public IDispatchImpl<IBPMRepresentable2> {
 public:
  HRESULT GetLinkedTests(VARIANT_BOOL IncludeIndirectLinkage, VARIANT_BOOL IncludeChildren, BSTR Filter,
                         IList** pList) override {
    const CLogRecord trace = WrapperTrace("GetLinkedTests", this);
    return Linked(IncludeIndirectLinkage, IncludeChildren, VARIANT_TRUE, Filter, pList);
  }
  HRESULT GetLinkedTestsEx(VARIANT_BOOL IncludeIndirectLinkage, VARIANT_BOOL IncludeChildren,
                           VARIANT_BOOL IncludeLinkage, BSTR Filter, IList** pList) override {
    const CLogRecord trace = WrapperTrace("GetLinkedTestsEx", this);
    return Linked(IncludeIndirectLinkage, IncludeChildren, IncludeLinkage, Filter, pList);
  }
  HRESULT get_BPMLinkFactory(IDispatch** pVal) override {
    const CLogRecord trace = WrapperTrace("get_BPMLinkFactory", this);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    W& self = static_cast<W&>(*this);
    if (!self.InnerEntity()) return W::kNotAttached;
    return qv::bp_models::MakeLinkFactory(*self.InnerEntity(), self.InnerEntity()->RepReqColumn(), ofModel,
                                          self.ServerLink(), pVal);
  }
  HRESULT get_HasBPMLinkage(VARIANT_BOOL* pVal) override {
    const CLogRecord trace = WrapperTrace("get_HasBPMLinkage", this);
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    W& self = static_cast<W&>(*this);
    if (!self.InnerEntity()) return W::kNotAttached;
    return qv::bp_models::HasLinkage(*self.InnerEntity(), pVal);
  }

 private:
  HRESULT Linked(VARIANT_BOOL indirect, VARIANT_BOOL children, VARIANT_BOOL linkage, BSTR filter, IList** list) {
    if (!list) return E_POINTER;
    *list = nullptr;
    W& self = static_cast<W&>(*this);
    if (!self.InnerEntity()) return W::kNotAttached;
    return qv::bp_models::LinkedTests(*self.InnerEntity(), self.InnerEntity()->RepReqColumn(), indirect, children,
                                      linkage, CBstr(filter), self.ServerLink(), list);
  }
};
