#include "client/framework/version_control/test_vcs_maker.h"

#include <mutex>
#include <utility>

#include "platform/locks/ranked.h"

namespace {

struct Maker {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "test vcs maker"};
  TestVcsCreator creator;
};

// A function-local static: the maker is installed from load-time code.
Maker& Installed() {
  static Maker maker;
  return maker;
}

}  // namespace

void SetTestVcsCreator(TestVcsCreator creator) {
  Maker& maker = Installed();
  const std::lock_guard guard(maker.lock);
  maker.creator = std::move(creator);
}

HRESULT CreateTestVcs(const CRemApiLinkXPtr& link, const CBstr& keyText, const CBstr& vcsInfo, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  TestVcsCreator creator;
  {
    Maker& maker = Installed();
    const std::lock_guard guard(maker.lock);
    creator = maker.creator;
  }
  // Called outside the lock: the maker reads the project and the link.
  if (!creator) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = creator(link, keyText, vcsInfo, object);
  if (FAILED(hr)) {
    if (*object) (*object)->Release();
    *object = nullptr;
    return hr;
  }
  return *object ? hr : E_OUTOFMEMORY;
}
