#pragma once
// The automation faces of a field's transition rules for one group
// (ICustomizationTransitionRules) and of one rule
// (ICustomizationTransitionRule), over the rule sets the permissions
// object keeps. A face holds its set or rule, which stays valid after it
// left its set.
#include <memory>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/permissions/transition_rules.h"
#include "client/idl/customization_permissions.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

class CTransitionRuleObject : public CComObjectRootEx<CComMultiThreadModel>,
                              public IDispatchImpl<ICustomizationTransitionRule>,
                              public ISupportErrorInfoImpl<&IID_ICustomizationTransitionRule> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTransitionRuleObject)
    QV_INTERFACE(ICustomizationTransitionRule)
    QV_INTERFACE_AS(IDispatch, ICustomizationTransitionRule)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(std::shared_ptr<CTransitionRule> rule, IDispatch** object);

  HRESULT get_SourceValue(BSTR* pVal) override;
  HRESULT put_SourceValue(BSTR newVal) override;
  HRESULT get_DestinationValue(BSTR* pVal) override;
  HRESULT put_DestinationValue(BSTR newVal) override;
  HRESULT get_IsAllowed(VARIANT_BOOL* pVal) override;
  HRESULT put_IsAllowed(VARIANT_BOOL newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;

 private:
  std::shared_ptr<CTransitionRule> rule_;
};

class CTransitionRulesObject : public CComObjectRootEx<CComMultiThreadModel>,
                               public IDispatchImpl<ICustomizationTransitionRules>,
                               public ISupportErrorInfoImpl<&IID_ICustomizationTransitionRules> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTransitionRulesObject)
    QV_INTERFACE(ICustomizationTransitionRules)
    QV_INTERFACE_AS(IDispatch, ICustomizationTransitionRules)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // section: the permissions object, whose link finds the project's
  // customization for Field and Group.
  static HRESULT Create(std::shared_ptr<CTransitionRules> rules, std::weak_ptr<CCustomizationSection> section,
                        IDispatch** object);

  HRESULT get_Count(LONG* pVal) override;
  // E_INVALIDARG outside 1..Count.
  HRESULT get_TransitionRule(LONG Position, IDispatch** pVal) override;
  HRESULT AddTransitionRule(IDispatch** pVal) override;
  // A rule object: the first rule of equal values (texts with case) goes;
  // a position: that rule (E_INVALIDARG outside 1..Count); anything else
  // removes nothing. The set is updated whenever nothing failed.
  HRESULT RemoveTransitionRule(VARIANT Rule) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  // The customization's field of the set's table and field.
  HRESULT get_Field(IDispatch** pVal) override;
  // The group of the set's id; 1480 when the project has none of it.
  HRESULT get_Group(IDispatch** pVal) override;
  HRESULT get_EntityName(BSTR* pVal) override;

 private:
  std::shared_ptr<CTransitionRules> rules_;
  std::weak_ptr<CCustomizationSection> section_;
};

}  // namespace qv::customization
