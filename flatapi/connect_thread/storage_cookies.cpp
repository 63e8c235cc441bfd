#include "flatapi/connect_thread/storage_cookies.h"

#include <mutex>
#include <unordered_set>

#include "flatapi/connect_thread/global_table.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {
namespace {

// Held only around the set: the table is called with it let go.
struct StorageCookies {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "flat API storage cookies"};
  std::unordered_set<DWORD> cookies;
};

StorageCookies& Cookies() {
  static StorageCookies cookies;
  return cookies;
}

bool Remember(DWORD cookie) noexcept {
  try {
    StorageCookies& all = Cookies();
    const std::lock_guard guard(all.lock);
    all.cookies.insert(cookie);
    return true;
  } catch (...) {
    return false;
  }
}

bool Known(DWORD cookie) noexcept {
  StorageCookies& all = Cookies();
  const std::lock_guard guard(all.lock);
  return all.cookies.count(cookie) != 0;
}

bool Forget(DWORD cookie) noexcept {
  StorageCookies& all = Cookies();
  const std::lock_guard guard(all.lock);
  return all.cookies.erase(cookie) != 0;
}

}  // namespace

DWORD RegisterStorage(IDispatch* storage) noexcept {
  const DWORD cookie = RegisterInTable(storage);
  if (cookie == 0) return 0;
  if (!Remember(cookie)) {
    RevokeFromTable(cookie);
    return 0;
  }
  return cookie;
}

CComPtr<IDispatch> FetchStorage(DWORD cookie) noexcept {
  if (cookie == 0 || !Known(cookie)) return CComPtr<IDispatch>();
  return FetchFromTable(cookie);
}

bool EndStorage(DWORD cookie) noexcept {
  // Only the caller that forgets the cookie revokes it: the second of two
  // is told false, and a cookie never handed out is not touched.
  if (cookie == 0 || !Forget(cookie)) return false;
  return RevokeFromTable(cookie);
}

}  // namespace qv::flatapi
