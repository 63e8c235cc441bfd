#pragma once
// The extensions the connected project has enabled, loaded by the connect
// road and consulted by the entity framework while it runs extension
// handlers. The registry itself only keeps what was loaded.
#include <vector>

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

  // Drops every loaded extension and leaves the registry disabled.
  void Clear() {
    enabled = 0;
    extensions_.clear();
  }

 private:
  std::vector<CComPtr<IUnknown>> extensions_;
};
