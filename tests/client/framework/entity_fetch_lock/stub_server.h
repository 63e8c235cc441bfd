#pragma once
// A server that holds nothing: no cached records, fetches refused; lock
// calls are recorded and answered with the answer a test sets.
#include <string>
#include <vector>

#include "client/framework/entity_object/entity_server.h"
#include "platform/errors/com_error.h"

namespace qv::testing {

class StubServer final : public IEntityServer {
 public:
  bool TakeCachedRecord(const CBstr&, const CBstr&, CBstr&) override { return false; }
  void StoreCachedRecord(const CBstr&, const CBstr&, const CBstr&) override {}
  void DropCachedRecord(const CBstr& table, const CBstr& key, LONG) override { dropped.push_back(table + u"/" + key); }
  void StoreRelatedData(const CBstr& key, const CBstr& related) override {
    relatedData.push_back(key.Str() + u"/" + related.Str());
  }
  void Fetch(const CBstr&, CBstr&) override { throw qv::ComError(E_FAIL); }
  void Lock(LockCall call, const CBstr& request, CBstr& answer) override {
    calls.push_back({call, request.Str()});
    answer = CBstr(lockAnswer);
  }
  void Post(const CBstr&, CBstr&) override { throw qv::ComError(E_FAIL); }
  void Mail(const CBstr&, CBstr&) override { throw qv::ComError(E_FAIL); }
  CBstr UserGroup() override { return u"0"; }
  bool AsyncMailEnabled() override { return false; }
  CBstr UserName() override {
    if (!session) throw qv::ComError(static_cast<HRESULT>(0x800403FD));
    return u"alice";
  }

  struct Sent {
    LockCall call;
    std::u16string request;
  };
  std::vector<Sent> calls;
  std::vector<CBstr> dropped;
  // key + "/" + the RELATED_DATA value kept for it.
  std::vector<std::u16string> relatedData;
  std::u16string lockAnswer;
  bool session = true;
};

}  // namespace qv::testing
