/*
 * Makes an entity's extension objects once, publishes their list, then tells them how the entity
 * was made.
 */
#include "client/framework/extensions/entity_object_extensions.h"

void CEntityObjectExtensions::Initialize(CRemApiLinkXPtr& link, LONG kind, bool isVirtual, bool isNew,
                                         bool hasVirtualFather, const VARIANT& id) {
  {
    const std::lock_guard guard(lock_);
    if (loaded_) return;
    // Set before loading, so a repeated call returns at once even while the first is still at
    // work.
    loaded_ = true;
  }
  // Only the first call gets here, and only it touches the list.
  aggregator_.LoadExtensions(link, kind);
  {
    const std::lock_guard guard(lock_);
    // Published before the notification, so an extension calling back meanwhile already finds the
    // list.
    made_ = aggregator_.Extensions();
  }
  aggregator_.NotifyExtensions(link, isVirtual, isNew, hasVirtualFather, id);
}

std::vector<CComPtr<IUnknown>> CEntityObjectExtensions::Extensions() {
  const std::lock_guard guard(lock_);
  return made_;
}
