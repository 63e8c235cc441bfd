/*
 * Finds the program identifier of a class through a replaceable function, or through the class
 * registration when none is set. One process-wide resolver is shared by all callers, and
 * ResolverLock guards each read and swap of it.
 */
#include "client/core/errors/progid_lookup.h"

#include <mutex>

#include "platform/automation/taskmem.h"
#include "platform/com/progid.h"
#include "platform/locks/ranked.h"

namespace qv::core {
namespace {

std::u16string RegisteredProgId(REFCLSID clsid) {
  LPOLESTR progId = nullptr;
  if (FAILED(ProgIDFromCLSID(clsid, &progId)) || progId == nullptr) return {};
  std::u16string text(progId);
  CoTaskMemFree(progId);
  return text;
}

qv::locks::Mutex& ResolverLock() {
  static qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "class name resolver"};
  return lock;
}

ProgIdResolver& Resolver() {
  static ProgIdResolver resolver;
  return resolver;
}

}  // namespace

std::u16string ProgIdOf(REFCLSID clsid) {
  if (clsid == GUID_NULL) return {};
  // Works on a copy so that the lock is released before the resolver runs; a resolver may
  // therefore call SetProgIdResolver itself without deadlock.
  ProgIdResolver resolver;
  {
    std::lock_guard<qv::locks::Mutex> hold(ResolverLock());
    resolver = Resolver();
  }
  return resolver ? resolver(clsid) : RegisteredProgId(clsid);
}

ProgIdResolver SetProgIdResolver(ProgIdResolver resolver) {
  std::lock_guard<qv::locks::Mutex> hold(ResolverLock());
  std::swap(Resolver(), resolver);
  return resolver;
}

}  // namespace qv::core
