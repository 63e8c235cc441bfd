// The members in which the classes built on the keyed factory templates
// differ from the template, each one body over the class's override row
// (factory_overrides): the guarded list cache and removal of dependent
// classes, the removal of keyed rows on the server, the name order of
// child and tree lists, and the search options and searchability.
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory_overrides/modify_guard.h"
#include "client/framework/factory_overrides/name_order.h"
#include "client/framework/factory_overrides/search_members.h"
#include "client/framework/factory_overrides/setup_entity.h"
#include "client/framework/factory_overrides/simple_key_delete.h"
#include "client/framework/factory_template/extensible_entity.h"
#include "client/framework/factory_template/factory_template_core.h"

HRESULT CFactoryTemplateCore::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  // The entity's extensions first: they are told how the entity was made
  // before anything is set on it.
  InitializeEntityExtensions(item, key, OwnerIsVirtual(), link);
  if (!overrides_ || !overrides_->Has(kSetsEntitiesUp)) return CBaseFactory::InitItemSubtype(item, key, link);
  return SetupEntity(*this, item, link);
}

HRESULT CFactoryTemplateCore::InvalidateListCache() {
  if (overrides_ && overrides_->Has(kGuardsListCache) && !IsModifyGranted(*this)) {
    return RefuseWithoutGrant(*this, kListCacheRefused);
  }
  return CBaseFactory::InvalidateListCache();
}

HRESULT CFactoryTemplateCore::BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) {
  if (!overrides_ || !overrides_->Has(kDeletesByKey)) return CBaseFactory::BeforeRemoveItems(ids, text, request);
  CBstr removed;
  return DeleteSimpleKeyEntity(*this, ids, removed, request);
}

HRESULT CFactoryTemplateCore::RemoveItemBody(const VARIANT& key) {
  if (overrides_ && overrides_->Has(kGuardsRemoval) && !IsModifyGranted(*this)) {
    return RefuseWithoutGrant(*this, kRemovalRefused);
  }
  return RemoveItems(key, true);
}

HRESULT CFactoryTemplateCore::OwnNewListBody(const CBstr& filter, IList** list) {
  if (!overrides_ || !overrides_->Has(kOrdersByName)) return NewListBody(filter, list);
  try {
    CBstr text = filter;
    // The filter's failure to sort leaves the text as the caller gave it.
    OrderByNameColumn(*this, overrides_->nameOrder, text);
    return NewListBody(text, list);
  } catch (...) {
    return Fail(5000, u"Unknown error");
  }
}

HRESULT CFactoryTemplateCore::CreateSearchOptionsBody(IDispatch** options) { return CreateSearchOptionsObject(options); }

HRESULT CFactoryTemplateCore::IsSearchableBody(VARIANT_BOOL* searchable) {
  return IsSearchableTable(Link(), TableName(), searchable);
}
