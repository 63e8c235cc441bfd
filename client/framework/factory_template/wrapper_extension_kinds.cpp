/*
 * Looks up the extension kind of a factory class by its name, and runs the closing step of an
 * item's wrapper extensions, which does work for components only. That step uses one process-wide
 * slot for the installed column maps. Installing and reading both reach the slot through the same
 * accessor and hold its lock while they touch the pointer.
 */
#include "client/framework/factory_template/wrapper_extension_kinds.h"

#include <mutex>
#include <string_view>
#include <utility>
#include "platform/locks/ranked.h"

namespace {

constexpr LONG kComponentKind = 19;

struct InstalledMaps {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "wrapper extension kinds"};
  std::shared_ptr<IComponentColumnMaps> maps;
};

// Function-local and never destroyed: the business-component subsystem
// installs the maps from a load-time constructor, before namespace-scope
// objects are built, and items may still ask while statics go at exit.
InstalledMaps& MapsSlot() {
  static InstalledMaps* const slot = new InstalledMaps;
  return *slot;
}

struct Kind {
  std::u16string_view className;
  LONG kind;
};
constexpr Kind kKinds[] = {{u"CReqFactory", 7},
                           {u"CRunFactory", 8},
                           {u"CTestFactory", 10},
                           {u"CTestSetFactory", 11},
                           {u"CTSTestFactory", 12},
                           {u"CComponentFactory", 19},
                           {u"CTestParameterFactory", 67}};

}  // namespace

LONG WrapperExtensionKindOf(const FactoryClass& row) {
  for (const Kind& kind : kKinds) {
    if (kind.className == row.name) return kind.kind;
  }
  return -1;
}

void SetComponentColumnMaps(std::shared_ptr<IComponentColumnMaps> maps) {
  InstalledMaps& slot = MapsSlot();
  const std::lock_guard guard(slot.lock);
  slot.maps = std::move(maps);
}

HRESULT FinishWrapperExtensions(LONG kind, const CRemApiLinkXPtr& link) {
  if (kind != kComponentKind) return S_OK;
  std::shared_ptr<IComponentColumnMaps> maps;
  {
    InstalledMaps& slot = MapsSlot();
    const std::lock_guard guard(slot.lock);
    // The shared pointer is copied out so that the update runs without the lock, and so that the
    // maps live until it returns even if another thread replaces them meanwhile.
    maps = slot.maps;
  }
  return maps ? maps->UpdateComponentResourceColumnMaps(link) : S_OK;
}
