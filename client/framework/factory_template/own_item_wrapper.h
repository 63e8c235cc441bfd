#pragma once
// CreateItemCOMWrapper of a class whose items are an automation class of
// their own (built on CQvSimpleKeyField): the same steps as the template's
// generic items, with the class's item class in their place.
#include <memory>
#include <new>
#include <utility>

#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory_template/factory_template_core.h"

// A new object of W (made with args) over the entity and the factory's
// link, its IDispatch into item. A null item is E_POINTER with nothing
// made; a null entity E_INVALIDARG; running out of memory anywhere on the
// way (the trace record included) E_OUTOFMEMORY, with nothing handed out.
template <class W, class... Args>
HRESULT WrapItemAs(CFactoryTemplateCore& factory, const std::shared_ptr<CQvBaseField>& entity, IDispatch** item,
                   Args&&... args) {
  try {
    const CLogRecord trace = WrapperTrace("CreateItemCOMWrapper", &factory);
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!entity) return E_INVALIDARG;
    return MakeAttachedWrapper<W>(factory.Link(), entity, item, std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    if (item) *item = nullptr;
    return E_OUTOFMEMORY;
  }
}
