/*
 * Wraps shared transition rules and rule sets in COM objects, so that automation clients edit the
 * very rules the client keeps. The set's face makes a new rule face for each rule it hands out or
 * adds, and both kinds are built by a Create that stores the shared pointer. The other members use
 * that pointer without a check, so an object must not be made any other way. The set's face also
 * keeps a weak link to its section, which it follows only to find the project's field and group.
 */
#include "client/entities/customization/permissions/transition_rules_object.h"

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/permissions/project_customization.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"

namespace qv::customization {
namespace {

constexpr LONG kUnexpected = 5000;
constexpr LONG kGroupNotFound = 1480;
constexpr UINT kGroupNotFoundMessage = 427;

// For use in a catch-all: whatever was thrown becomes error 5000 here, because a C++ exception
// must not cross the COM boundary.
HRESULT FailCaught() { return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL); }

CBstr TextOfBstr(BSTR text) { return CBstr(qv::BstrView(text)); }

}  // namespace

// ---- one rule ------------------------------------------------------------------

HRESULT CTransitionRuleObject::Create(std::shared_ptr<CTransitionRule> rule, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComObject<CTransitionRuleObject>* made = nullptr;
  // CreateInstance returns an object without a reference; the QueryInterface at the end takes the
  // first one, which then belongs to the caller.
  const HRESULT hr = CComObject<CTransitionRuleObject>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->rule_ = std::move(rule);
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

HRESULT CTransitionRuleObject::get_SourceValue(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(rule_->SourceValue(), pVal);
}

HRESULT CTransitionRuleObject::put_SourceValue(BSTR newVal) {
  try {
    rule_->SetSourceValue(TextOfBstr(newVal));
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTransitionRuleObject::get_DestinationValue(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(rule_->DestinationValue(), pVal);
}

HRESULT CTransitionRuleObject::put_DestinationValue(BSTR newVal) {
  try {
    rule_->SetDestinationValue(TextOfBstr(newVal));
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTransitionRuleObject::get_IsAllowed(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = rule_->IsAllowed() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTransitionRuleObject::put_IsAllowed(VARIANT_BOOL newVal) {
  // Compares with VARIANT_FALSE, so a client that passes 1 instead of VARIANT_TRUE (-1) still
  // allows the transition.
  rule_->SetIsAllowed(newVal != VARIANT_FALSE);
  return S_OK;
}

HRESULT CTransitionRuleObject::get_Updated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = rule_->Updated() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTransitionRuleObject::put_Updated(VARIANT_BOOL newVal) {
  rule_->SetUpdated(newVal != VARIANT_FALSE);
  return S_OK;
}

// ---- the set ---------------------------------------------------------------------

HRESULT CTransitionRulesObject::Create(std::shared_ptr<CTransitionRules> rules,
                                       std::weak_ptr<CCustomizationSection> section, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComObject<CTransitionRulesObject>* made = nullptr;
  const HRESULT hr = CComObject<CTransitionRulesObject>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->rules_ = std::move(rules);
  made->section_ = std::move(section);
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

HRESULT CTransitionRulesObject::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = rules_->Count();
  return S_OK;
}

HRESULT CTransitionRulesObject::get_TransitionRule(LONG Position, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Asking twice for position 1 makes two separate faces, so clients cannot compare rules by
  // object identity.
  auto rule = rules_->Rule(Position);
  if (!rule) return E_INVALIDARG;
  return CTransitionRuleObject::Create(std::move(rule), pVal);
}

HRESULT CTransitionRulesObject::AddTransitionRule(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // The rule is added before its face is made; the client then fills in its values through that
    // face.
    return CTransitionRuleObject::Create(rules_->AddRule(), pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTransitionRulesObject::RemoveTransitionRule(VARIANT Rule) {
  // Script clients may pass a variable as a reference to another VARIANT, so one such level is
  // unwrapped. This binds to the caller's value without copying it, so there is nothing to clear
  // afterwards.
  const VARIANT& given = Rule.vt == (VT_VARIANT | VT_BYREF) && Rule.pvarVal ? *Rule.pvarVal : Rule;
  switch (given.vt) {
    case VT_DISPATCH: {
      CComPtr<ICustomizationTransitionRule> rule;
      if (!given.pdispVal ||
          FAILED(given.pdispVal->QueryInterface(IID_ICustomizationTransitionRule, reinterpret_cast<void**>(&rule)))) {
        return E_INVALIDARG;
      }
      // Both texts start as null because the frees below also run after a failed getter, and
      // SysFreeString accepts null.
      BSTR source = nullptr;
      BSTR destination = nullptr;
      VARIANT_BOOL allowed = VARIANT_FALSE;
      HRESULT hr = rule->get_SourceValue(&source);
      if (SUCCEEDED(hr)) hr = rule->get_DestinationValue(&destination);
      if (SUCCEEDED(hr)) hr = rule->get_IsAllowed(&allowed);
      // The match goes by values, not by identity: a rule object taken from another set, say
      // "Open" to "Closed" and allowed, removes the first rule here with those same values.
      if (SUCCEEDED(hr)) rules_->RemoveMatching(TextOfBstr(source), TextOfBstr(destination), allowed != VARIANT_FALSE);
      SysFreeString(source);
      SysFreeString(destination);
      return hr;
    }
    case VT_I4:
      return rules_->RemoveAt(given.lVal);
    // VBScript passes small whole numbers as VT_I2, so both integer widths are taken as positions.
    case VT_I2:
      return rules_->RemoveAt(given.iVal);
    default:
      // Other types are not converted: the text "1" is no position, so it removes nothing, yet the
      // set is marked updated and the call succeeds.
      rules_->SetUpdated(true);
      return S_OK;
  }
}

HRESULT CTransitionRulesObject::get_Updated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = rules_->Updated() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTransitionRulesObject::put_Updated(VARIANT_BOOL newVal) {
  rules_->SetUpdated(newVal != VARIANT_FALSE);
  return S_OK;
}

HRESULT CTransitionRulesObject::get_Field(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const auto section = section_.lock();
    // The weak link does not keep the section alive; once it has gone there is no customization to
    // ask. While the lookup runs, the locked pointer holds it.
    if (!section) return E_FAIL;
    std::shared_ptr<ICustomizationService> customization;
    HRESULT hr = ProjectCustomizationOf(*section, customization);
    if (FAILED(hr)) return hr;
    return CustomizationFieldOf(*customization, rules_->EntityName(), rules_->FieldName(), pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTransitionRulesObject::get_Group(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const auto section = section_.lock();
    if (!section) return E_FAIL;
    std::shared_ptr<ICustomizationService> customization;
    const HRESULT hr = ProjectCustomizationOf(*section, customization);
    if (FAILED(hr)) return hr;
    // Only S_OK together with an object counts as found; S_FALSE or a null object both end in the
    // group error below.
    if (customization->GroupById(rules_->GroupId(), pVal) == S_OK && *pVal) return S_OK;
    // An object handed over with another result is released, so that the caller never gets an
    // error and a reference together.
    if (*pVal) (*pVal)->Release();
    *pVal = nullptr;
    return Global::MakeQvError(kGroupNotFound, kGroupNotFoundMessage, IID_NULL, IID_NULL);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTransitionRulesObject::get_EntityName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(rules_->EntityName(), pVal);
}

}  // namespace qv::customization
