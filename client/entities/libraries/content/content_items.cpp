/*
 * Implements the members of content definitions and roots that need more than a one-line column
 * read or write. Calls go to the inner entity, and the members that reach for it themselves answer
 * kNotAttached when there is none. A definition also makes factories for its parts and roots, both
 * through OwnedFactory, which passes on the definition's key and server link.
 */
#include "client/entities/libraries/content/content_items.h"

#include "client/framework/factory_template/owned_child_factory.h"

namespace {

// The content definitions' type code: the owner code of the factories a
// definition makes.
constexpr LONG kContentDefinitionType = 95;

}  // namespace

// The member name serves the trace alone, while factoryClass picks what is made; it has to be a
// name that RegisterContentFactories installs.
HRESULT CContentDefinition::OwnedFactory(const char* member, const char16_t* factoryClass, IDispatch** factory) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CQvBaseContentDefinition* entity = InnerEntity();
  if (!entity) return kNotAttached;
  // The new factory is told whether its owner is virtual, along with the owner's key.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  entity->get_Virtual(&isVirtual);
  // Made anew at every call and never kept: each caller's factory is its
  // own, bound to the definition's key as it is now.
  return CreateOwnedChildFactory(factoryClass, kContentDefinitionType, entity->GetKeyText(),
                                 isVirtual != VARIANT_FALSE, ServerLink(), factory);
}

HRESULT CContentDefinition::get_ContentPartFactory(IDispatch** pVal) {
  return OwnedFactory("get_ContentPartFactory", u"CContentPartFactory", pVal);
}

HRESULT CContentDefinition::get_ContentRootFactory(IDispatch** pVal) {
  return OwnedFactory("get_ContentRootFactory", u"CContentRootFactory", pVal);
}

// The result is preset, so a failed read leaves AC_TYPE_NO_AUTOCOMPLETE beside the error code.
HRESULT CContentDefinition::get_AutoCompleteType(QvAPI_AUTOCOMPLETE_TYPE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = AC_TYPE_NO_AUTOCOMPLETE;
  LONG value = 0;
  const HRESULT hr = GetNumberProperty("get_AutoCompleteType", CBstr(u"COD_AUTOCOMPLETE_TYPE"), &value);
  // The column's number is cast without a range check, so a value outside the enumeration reaches
  // the caller unchanged.
  if (SUCCEEDED(hr)) *pVal = static_cast<QvAPI_AUTOCOMPLETE_TYPE>(value);
  return hr;
}

HRESULT CContentDefinition::put_AutoCompleteType(QvAPI_AUTOCOMPLETE_TYPE newVal) {
  const CLogRecord trace = WrapperTrace("put_AutoCompleteType", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"COD_AUTOCOMPLETE_TYPE"), static_cast<LONG>(newVal));
}

HRESULT CContentRoot::put_RootEntityId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_RootEntityId", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"CRT_ROOT_ENTITY_ID"), newVal);
}

// The result is cleared before the entity check, so an unattached root gives kNotAttached and a
// null parent.
HRESULT CContentRoot::get_Parent(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Parent", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetParentObject(pVal, AutomationObject(), ServerLink());
}
