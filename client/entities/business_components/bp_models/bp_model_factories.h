#pragma once
// The factories of business-process models, each a keyed factory of its
// class's entity and automation object:
//   CBPModelFolderFactory  the folders; Root is folder 1; the sub-folders
//                          of a folder through a filter
//                          (ISupportHierarchicalFilter), the given
//                          filter's text unchanged afterwards
//   CBPModelFactory        the models; the names of their network links
//   CBPModelPathFactory, CBPModelElementFactory, CBPMLinkFactory
//                          nothing of their own
#include "client/entities/business_components/bp_models/bp_model_wrappers.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/idl/hierarchical_filter.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CBPModelFolderFactory : public CKeyedFactory<IBPModelFolderFactory, CBPModelFolderBase, CBPModelFolder>,
                              public IDispatchImpl<ISupportHierarchicalFilter> {
  using Keyed = CKeyedFactory<IBPModelFolderFactory, CBPModelFolderBase, CBPModelFolder>;

 public:
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT GetFilteredChildren(LONG FatherID, IDispatch* Filter, IList** pList) override;

 protected:
  using Keyed::Keyed;
};

class CBPModelFactory : public CKeyedFactory<IBPModelFactory, CBPModelBase, CBPModel> {
  using Keyed = CKeyedFactory<IBPModelFactory, CBPModelBase, CBPModel>;

 public:
  // The pieces of the answer of "GetBPModelNetworkLinks" between commas,
  // empty ones kept but for a trailing one.
  HRESULT get_BPModelNetworkLinks(IList** pVal) override;

 protected:
  using Keyed::Keyed;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

class CBPModelPathFactory : public CKeyedFactory<IBaseFactoryEx, CQvBaseBPModelPath, CBPModelPath> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

class CBPModelElementFactory : public CKeyedFactory<IBaseFactoryEx, CQvBaseBPModelElement, CBPModelElement> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

class CBPMLinkFactory : public CKeyedFactory<IBaseFactoryEx, CQvBaseBPMLink, CBPMLink> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

// The five classes in place of the template's, and back.
void RegisterBPModelFactories();
void UnregisterBPModelFactories();
