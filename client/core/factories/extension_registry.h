#pragma once
// The extensions the connected project has enabled, loaded by the connect
// road and consulted by the entity framework while it runs extension
// handlers. The registry itself only keeps what was loaded; the entity
// framework fills it through the loader it installs (extension_services.h).
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/idl/fields.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/unknown.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

class CExtensionRegistry {
 public:
  // Set once a load completed; a registry not loaded counts as absent.
  BYTE enabled = 0;

  // One extension: the object describing it and its data provider.
  struct Extension {
    CComPtr<IDispatch> data;
    CComPtr<IUnknown> provider;
  };
  // By the provider's name, compared exactly.
  using Extensions = std::map<std::u16string, Extension>;
  const Extensions& ExtensionsByName() const { return extensions_; }
  // A second extension of the same name replaces the first.
  void SetExtension(const CBstr& name, IDispatch* data, IUnknown* provider) {
    extensions_[name.Str()] = Extension{CComPtr<IDispatch>(data), CComPtr<IUnknown>(provider)};
  }
  const Extension* FindExtension(const CBstr& name) const {
    const auto found = extensions_.find(name.Str());
    return found == extensions_.end() ? nullptr : &found->second;
  }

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

  // What the last load met: its result (S_OK, or why it stopped and left
  // the registry not loaded) and the extensions it skipped, each with the
  // reason, so that a caller can tell "none enabled" from "none usable".
  HRESULT loadResult = S_OK;
  std::vector<CBstr> loadProblems;

  // The extension objects an owner could not make from what the registry
  // offered (the class, the kind, why), noted from whatever thread made
  // the owner, so that a missing extension is seen rather than silently
  // absent.
  void NoteCreationProblem(const CBstr& text) {
    const std::lock_guard guard(creationLock_);
    creationProblems_.push_back(text);
  }
  std::vector<CBstr> CreationProblems() const {
    const std::lock_guard guard(creationLock_);
    return creationProblems_;
  }

  // Drops every loaded extension, handler and load note and leaves the
  // registry not loaded.
  void Clear() {
    enabled = 0;
    extensions_.clear();
    systemFieldsHandlers_.clear();
    allSystemFieldsHandlers_.clear();
    loadResult = S_OK;
    loadProblems.clear();
    const std::lock_guard guard(creationLock_);
    creationProblems_.clear();
  }

 private:
  Extensions extensions_;
  std::map<LONG, SystemFieldsHandlers> systemFieldsHandlers_;
  SystemFieldsHandlers allSystemFieldsHandlers_;
  // A leaf: nothing is called while it is held.
  mutable qv::locks::Mutex creationLock_{qv::locks::Rank::kLeaf, "extension creation problems"};
  std::vector<CBstr> creationProblems_;
};
