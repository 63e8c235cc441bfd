#pragma once
// CComponentParamFactory: the factory of a component's parameters
// (FRAMEWORK_PARAM, 21), kept by the component (its key the owner) and by
// the connection (no owner, -1). Its lists and removals name the component
// as OWNER_ID (and the component's baseline or version), through the
// simple-key requests. In output-only mode (a flow's output parameters) it
// lists only output parameters, and the parameters it makes are the
// flow's.
//
// AddItem makes an unposted parameter only. Who may change tests may add
// parameters to a component that stands for a flow without the
// parameters' own add grant: the decision is made for that one call.
// RemoveItemAndAutoDeleteFromTestLevel also removes the parameters from
// the tests that use the component and answers the server's report.
#include <atomic>

#include "client/entities/business_components/component_parameters/component_param.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "platform/locks/ranked.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CComponentParamFactory : public CKeyedFactory<IComponentParamFactory2, CQvBaseComponentParam, CComponentParam> {
  using Keyed = CKeyedFactory<IComponentParamFactory2, CQvBaseComponentParam, CComponentParam>;

 public:
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;
  HRESULT UpdateExistingComponentParamFactory(LONG nParentCompId) override;
  HRESULT RemoveItemAndAutoDeleteFromTestLevel(VARIANT ItemKey, BSTR* pVal) override;

  using Keyed::InitializeFactory;
  // The owner component: the owner key's number (-1 for a text that is no
  // key).
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  // A flow's factory of its output parameters.
  void SetOutputOnly(bool outputOnly);
  LONG OwnerComponentId();

  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT FetchList(FetchListParams& params) override;
  HRESULT CheckCanAddItem() override;

 protected:
  using Keyed::Keyed;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;

 private:
  // Whether the owner component stands for a flow and the user may change
  // tests.
  HRESULT MayAddAsTestChange(bool* granted);
  HRESULT RemoveWith(const VARIANT& key, bool autoDelete, CBstr* report);

  qv::locks::Mutex stateLock_{qv::locks::Rank::kLeaf, "component parameter factory state"};
  LONG ownerComponentId_ = -1;
  bool outputOnly_ = false;
  bool autoDelete_ = false;
  CBstr autoDeletionResult_;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterComponentParamFactory();
void UnregisterComponentParamFactory();
