/*
 * Keeps one process-wide maker of version data objects and calls it on request.
 * SetVersionDataCreator stores the maker under the lock; CreateVersionData copies it under the
 * same lock and calls the copy once the lock is free, so a call under way keeps the maker it
 * started with even if another is installed meanwhile.
 */
#include "client/framework/version_control/version_data_maker.h"

#include <mutex>
#include <utility>

#include "platform/automation/hresult.h"
#include "platform/locks/ranked.h"

namespace {

struct Maker {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "version data maker"};
  VersionObjectCreator data;
};

// A function-local static: the maker is installed from load-time code.
Maker& Installed() {
  static Maker creators;
  return creators;
}

}  // namespace

void SetVersionDataCreator(VersionObjectCreator creator) {
  Maker& creators = Installed();
  const std::lock_guard guard(creators.lock);
  creators.data = std::move(creator);
}

HRESULT CreateVersionData(const std::shared_ptr<CQvBaseField>& entity, const CBstr& columnPrefix,
                          const CRemApiLinkXPtr& link, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  VersionObjectCreator creator;
  {
    Maker& creators = Installed();
    const std::lock_guard guard(creators.lock);
    creator = creators.data;
  }
  // Called outside the lock: a maker may call back into the entity.
  if (!creator) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = creator(entity, columnPrefix, link, object);
  if (FAILED(hr)) {
    // A maker may store an object and still fail; that reference is released here, so a failure
    // leaves the caller with null and nothing to free.
    if (*object) (*object)->Release();
    *object = nullptr;
    return hr;
  }
  return *object ? hr : E_OUTOFMEMORY;
}
