/*
 * Picks one of five wrapper types from the row's extension kind, batch-lock flag and name column,
 * then has it attached to the link and the entity.
 */
#include "client/framework/factory_template/factory_item.h"

#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"

HRESULT CreateFactoryItem(const FactoryClass& row, const CRemApiLinkXPtr& link,
                          const std::shared_ptr<CQvBaseField>& entity, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!entity) return E_INVALIDARG;
  // A kind of 0 or more goes first, so such a row gets no CNamedFactoryItem even with a name
  // column; a negative kind means no extensions.
  if (const LONG kind = WrapperExtensionKindOf(row); kind >= 0) {
    if (row.Has(kBatchLock)) {
      return MakeAttachedWrapper<CExtensibleFactoryItem<CLockingFactoryItem>>(link, entity, item, kind);
    }
    return MakeAttachedWrapper<CExtensibleFactoryItem<CFactoryItem>>(link, entity, item, kind);
  }
  // No class both locks its lists in one request and names its items.
  if (row.Has(kBatchLock)) return MakeAttachedWrapper<CLockingFactoryItem>(link, entity, item);
  if (row.nameColumn.empty()) return MakeAttachedWrapper<CFactoryItem>(link, entity, item);
  return MakeAttachedWrapper<CNamedFactoryItem>(link, entity, item, row.nameColumn);
}
