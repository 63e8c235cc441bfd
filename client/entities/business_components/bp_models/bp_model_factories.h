#pragma once
// The factories of business-process models, each a keyed factory of its
// class's entity and automation object:
//   CBPModelFolderFactory  the folders; Root is folder 1; the sub-folders
//                          of a folder through a filter
//                          (ISupportHierarchicalFilter), the given
//                          filter's text unchanged afterwards; mails
//   CBPModelFactory        the models; the names of their network links;
//                          "BPMM_" the prefix of their version columns
//   CBPModelPathFactory, CBPModelElementFactory
//                          nothing of their own
//   CBPMLinkFactory        nothing of its own
// The models', paths' and elements' lists and fetches ask for their alerts
// (ALERT_DATA) with their own fields.
#include "client/entities/business_components/bp_models/bp_model_wrappers.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/idl/hierarchical_filter.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
// A keyed factory whose items carry alerts: ALERT_DATA joins the fields
// every list and fetch asks for, once the table's own are filled.
template <class IFactory, class Entity, class Item>
class CBPMAlertingFactory : public CKeyedFactory<IFactory, Entity, Item> {
  using Keyed = CKeyedFactory<IFactory, Entity, Item>;

 public:
  HRESULT FillQvFields() override {
    const typename Keyed::ScopedLock guard(this);
    const HRESULT hr = Keyed::FillQvFields();
    if (FAILED(hr)) return hr;
    return this->SetFieldGroupOfField(CBstr(u"ALERT_DATA"), 0);
  }

 protected:
  using Keyed::Keyed;
};

class CBPModelFolderFactory : public CKeyedFactory<IBPModelFolderFactory, CBPModelFolderBase, CBPModelFolder>,
                              public IDispatchImpl<ISupportHierarchicalFilter> {
  using Keyed = CKeyedFactory<IBPModelFolderFactory, CBPModelFolderBase, CBPModelFolder>;

 public:
  // The hierarchical filter's face, and the mail face the class row does
  // not list (it comes after the filter's for late-bound clients).
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT GetFilteredChildren(LONG FatherID, IDispatch* Filter, IList** pList) override;

 protected:
  explicit CBPModelFolderFactory(const FactoryClass& row);
};

class CBPModelFactory : public CBPMAlertingFactory<IBPModelFactory, CBPModelBase, CBPModel> {
  using Alerting = CBPMAlertingFactory<IBPModelFactory, CBPModelBase, CBPModel>;

 public:
  // The pieces of the answer of "GetBPModelNetworkLinks" between commas,
  // empty ones kept but for a trailing one.
  HRESULT get_BPModelNetworkLinks(IList** pVal) override;
  HRESULT GetColumnPrefix(CBstr& prefix) override;

 protected:
  using Alerting::Alerting;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

class CBPModelPathFactory : public CBPMAlertingFactory<IBaseFactoryEx, CQvBaseBPModelPath, CBPModelPath> {
 protected:
  using CBPMAlertingFactory::CBPMAlertingFactory;
};

class CBPModelElementFactory : public CBPMAlertingFactory<IBaseFactoryEx, CQvBaseBPModelElement, CBPModelElement> {
 protected:
  using CBPMAlertingFactory::CBPMAlertingFactory;
};

class CBPMLinkFactory : public CKeyedFactory<IBaseFactoryEx, CQvBaseBPMLink, CBPMLink> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

// The five classes in place of the template's, and back.
void RegisterBPModelFactories();
void UnregisterBPModelFactories();
