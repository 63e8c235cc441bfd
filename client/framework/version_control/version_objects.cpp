/*
 * Holds two process-wide makers, one for control objects and one for data objects, behind a single
 * lock. The two public creation functions share Create and differ only in the member pointer that
 * picks the maker. Create copies that maker under the lock and calls the copy after the lock is
 * free, so a call in progress keeps the maker it copied.
 */
#include "client/framework/version_control/version_objects.h"

#include <mutex>
#include <utility>

#include "platform/automation/hresult.h"

namespace {

struct Creators {
  std::mutex lock;
  VersionObjectCreator control;
  VersionObjectCreator data;
};

// A function-local static: makers are installed from load-time code.
Creators& Installed() {
  static Creators creators;
  return creators;
}

HRESULT Create(VersionObjectCreator Creators::*which, const std::shared_ptr<CQvBaseField>& entity,
               const CBstr& keyText, const CRemApiLinkXPtr& link, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  VersionObjectCreator creator;
  {
    Creators& creators = Installed();
    const std::lock_guard guard(creators.lock);
    creator = creators.*which;
  }
  // Called outside the lock: a maker may call back into the entity.
  if (!creator) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = creator(entity, keyText, link, object);
  if (FAILED(hr)) {
    // An object stored by a maker that then failed is released, so the caller gets null with the
    // error and owns nothing.
    if (*object) (*object)->Release();
    *object = nullptr;
    return hr;
  }
  // Other success codes such as S_FALSE pass through unchanged when an object came with them;
  // success with a null object becomes E_OUTOFMEMORY.
  return *object ? hr : E_OUTOFMEMORY;
}

}  // namespace

void SetVersionControlCreator(VersionObjectCreator creator) {
  Creators& creators = Installed();
  const std::lock_guard guard(creators.lock);
  creators.control = std::move(creator);
}

void SetVersionDataCreator(VersionObjectCreator creator) {
  Creators& creators = Installed();
  const std::lock_guard guard(creators.lock);
  creators.data = std::move(creator);
}

HRESULT CreateVersionControl(const std::shared_ptr<CQvBaseField>& entity, const CBstr& keyText,
                             const CRemApiLinkXPtr& link, IDispatch** object) {
  return Create(&Creators::control, entity, keyText, link, object);
}

HRESULT CreateVersionData(const std::shared_ptr<CQvBaseField>& entity, const CBstr& keyText,
                          const CRemApiLinkXPtr& link, IDispatch** object) {
  return Create(&Creators::data, entity, keyText, link, object);
}
