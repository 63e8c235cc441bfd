/*
 * Decides who may add or remove content items and installs the three factory classes by name.
 * Definitions depend on a user right asked for through MayManageContent, while roots and parts
 * depend only on which table owns the factory. In each class adding and removing share one check,
 * and a refusal is 1421 with the common permission text.
 */
#include "client/entities/libraries/content/content_factories.h"

#include "client/entities/libraries/content/content_rules.h"
#include "client/framework/factory_overrides/fetch_request_keys.h"

HRESULT CContentDefinitionFactory::RequireManageContent() {
  bool allowed = false;
  // A failure to ask keeps its own code, so the caller can tell it from a refusal.
  const HRESULT hr = MayManageContent(Link(), allowed);
  if (FAILED(hr)) return hr;
  return allowed ? S_OK : Fail(kCannotAdd, kNoPermissionText);
}

HRESULT CContentDefinitionFactory::CheckCanAddItem() { return RequireManageContent(); }

HRESULT CContentDefinitionFactory::CheckCanRemoveItem(IDispatch*, const CBstr&) { return RequireManageContent(); }

// The filter is not used: the owner's key text and type code go into the request through the
// kChild template.
HRESULT CContentRootFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  CBstr owner;
  GetOwnerKeyText(owner);
  AddFetchRequestKeys(KeyTemplate::kChild, owner, GetOwnerTypeCode(), request);
  return S_OK;
}

// No user right is asked here; an owner other than CONTENT_DEFINITIONS, compared without regard to
// case, is refused.
HRESULT CContentRootFactory::CheckCanAddItem() {
  return OwnerTable().EqualsNoCase(CBstr(kContentDefinitionsTable)) ? S_OK : Fail(kCannotAdd, kNoPermissionText);
}

HRESULT CContentRootFactory::CheckCanRemoveItem(IDispatch*, const CBstr&) { return CheckCanAddItem(); }

HRESULT CContentPartFactory::CheckCanAddItem() {
  return MayHoldContentParts(OwnerTable()) ? S_OK : Fail(kCannotAdd, kNoPermissionText);
}

HRESULT CContentPartFactory::CheckCanRemoveItem(IDispatch*, const CBstr&) { return CheckCanAddItem(); }

void RegisterContentFactories() {
  InstallKeyedFactory<CContentDefinitionFactory>(u"CContentDefinitionFactory");
  InstallKeyedFactory<CContentRootFactory>(u"CContentRootFactory");
  InstallKeyedFactory<CContentPartFactory>(u"CContentPartFactory");
}

void UnregisterContentFactories() {
  // These names must match the ones registered above, or a class stays installed.
  for (const char16_t* name : {u"CContentDefinitionFactory", u"CContentRootFactory", u"CContentPartFactory"}) {
    RemoveKeyedFactory(name);
  }
}
