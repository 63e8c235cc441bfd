#pragma once
// A connection as the server link sees it: fixed version numbers, item
// events and progress totals written down, a veto that can be set.
#include <string>
#include <vector>

#include "client/core/link/owner_connection.h"

namespace qv::testing {

class FakeOwner final : public IOwnerConnection {
 public:
  ~FakeOwner() { DetachOwner(); }

  HRESULT GetProductVersion(LONG* major, LONG* minor, LONG* sub, LONG* build) override {
    if (FAILED(versionResult)) return versionResult;
    *major = 12;
    *minor = 5;
    *sub = 3;
    *build = 4711;
    return S_OK;
  }
  VARIANT_BOOL FireOnAddingItem(const CBstr& objectType, const VARIANT&) override {
    events.push_back(u"adding " + objectType.Str());
    return vetoAdding ? VARIANT_FALSE : VARIANT_TRUE;
  }
  void FireOnAddItem(const CBstr& objectType, const VARIANT&) override { events.push_back(u"add " + objectType.Str()); }
  void FireOnUpdateItem(const CBstr& objectType, const VARIANT&) override {
    events.push_back(u"update " + objectType.Str());
  }
  void SetProgressTotal(LONG total) override { totals.push_back(total); }
  LONG ProgressValue() override { return progressValue; }
  HRESULT GetConnectionObject(IDispatch** connection) override {
    *connection = nullptr;
    return E_NOTIMPL;
  }

  HRESULT versionResult = S_OK;
  bool vetoAdding = false;
  std::vector<std::u16string> events;
  std::vector<LONG> totals;
  LONG progressValue = 0;
};

}  // namespace qv::testing
