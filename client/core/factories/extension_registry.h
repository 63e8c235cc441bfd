#pragma once
// The extensions the connected project has enabled, loaded by the connect
// road and consulted by the entity framework while it runs extension
// handlers. The registry itself only keeps what was loaded.
#include <map>
#include <vector>

#include "client/idl/fields.h"
#include "platform/automation/types.h"
#include "platform/automation/unknown.h"
#include "platform/com/com_ptr.h"

class CExtensionRegistry {
 public:
  // Set once the project's extensions are loaded and in use.
  BYTE enabled = 0;

  // The loaded extension objects, in load order.
  const std::vector<CComPtr<IUnknown>>& Extensions() const { return extensions_; }
  void AddExtension(IUnknown* extension) { extensions_.emplace_back(extension); }

  // The field-metadata handlers of the extensions: one list per entity
  // type code an extension names, and one list of all, each in the order
  // the handlers were registered.
  using SystemFieldsHandlers = std::vector<CComPtr<ISystemFieldsExtension>>;
  void AddSystemFieldsHandler(ISystemFieldsExtension* handler, const std::vector<LONG>& typeCodes) {
    allSystemFieldsHandlers_.emplace_back(handler);
    for (LONG code : typeCodes) systemFieldsHandlers_[code].emplace_back(handler);
  }
  // Empty when no handler names the code.
  const SystemFieldsHandlers& SystemFieldsHandlersOf(LONG typeCode) const {
    static const SystemFieldsHandlers none;
    const auto found = systemFieldsHandlers_.find(typeCode);
    return found == systemFieldsHandlers_.end() ? none : found->second;
  }
  const SystemFieldsHandlers& AllSystemFieldsHandlers() const { return allSystemFieldsHandlers_; }

  // Drops every loaded extension and handler and leaves the registry
  // disabled.
  void Clear() {
    enabled = 0;
    extensions_.clear();
    systemFieldsHandlers_.clear();
    allSystemFieldsHandlers_.clear();
  }

 private:
  std::vector<CComPtr<IUnknown>> extensions_;
  std::map<LONG, SystemFieldsHandlers> systemFieldsHandlers_;
  SystemFieldsHandlers allSystemFieldsHandlers_;
};
