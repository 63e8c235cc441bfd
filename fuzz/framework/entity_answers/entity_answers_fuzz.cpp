// Reads arbitrary UTF-8 as the server's answer to an entity's fetch and to
// its lock. The fetch either fails or leaves the asked field readable (a
// field the answer lacks even when asked for alone stays unloaded and reads
// empty), and records for other entities wait in the cache; the lock is held, by us or
// by another user, after any answer, and fails exactly when it is not ours.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "client/framework/entity_server/entity_fetch_lock.h"
#include "platform/text/utf.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class AnsweringServer final : public IEntityServer {
 public:
  explicit AnsweringServer(CBstr answer) : answer_(std::move(answer)) {}
  bool TakeCachedRecord(const CBstr& table, const CBstr& key, CBstr& record) override {
    const auto found = cache_.find(table.Str() + u"/" + key.Str());
    if (found == cache_.end() || found->second.IsEmpty()) return false;
    record = found->second;
    cache_.erase(found);
    return true;
  }
  void StoreCachedRecord(const CBstr& table, const CBstr& key, const CBstr& record) override {
    cache_[table.Str() + u"/" + key.Str()] = record;
  }
  void DropCachedRecord(const CBstr&, const CBstr&, LONG) override {}
  void StoreRelatedData(const CBstr&, const CBstr&) override {}
  void Fetch(const CBstr&, CBstr& answer) override { answer = answer_; }
  void Lock(LockCall, const CBstr&, CBstr& answer) override { answer = answer_; }
  void Post(const CBstr&, CBstr& answer) override { answer = answer_; }
  void Mail(const CBstr&, CBstr& answer) override { answer = answer_; }
  CBstr UserName() override { return u"alice"; }
  CBstr UserGroup() override { return u"TDAdmin"; }
  bool AsyncMailEnabled() override { return false; }

 private:
  CBstr answer_;
  std::map<std::u16string, CBstr> cache_;
};

class Services final : public qv::testing::FakeEntityServices {
 public:
  explicit Services(CEntityFetchAndLock& real) : real_(real) {}
  HRESULT LoadFieldGroup(CQvBaseField& entity, int group) override { return real_.LoadFieldGroup(entity, group); }

 private:
  CEntityFetchAndLock& real_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  AnsweringServer server{CBstr(qv::text::Utf8ToUtf16(bytes))};
  CEntityFetchAndLock fetch(server);
  Services services(fetch);
  EntityTypeInfo type;
  type.typeNumber = 1;
  type.tableName = u"BUG";
  type.versionStampColumn = u"BG_VTS";
  const std::vector<CBstr> group0{u"BG_STATUS", u"BG_VTS"};
  const std::vector<CBstr> page{u"7", u"8"};

  CQvBaseField entity(type, services);
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = 7;
  entity.InitializeState(false, false, false, id, false);
  entity.SetFieldGroup(&group0, 1, 0);
  entity.SetNeighborhood(&page, 0);
  if (SUCCEEDED(fetch.LoadFieldGroup(entity, 0))) {
    CBstr status;
    Check(SUCCEEDED(entity.GetFieldString(u"BG_STATUS", status)));
  }

  CLockable lock(GUID{});
  CBstr fresh;
  const HRESULT locked = lock.SendLock(server, u"BUG", u"7", u"{}", fresh);
  Check(lock.Locked());
  Check(SUCCEEDED(locked) != lock.LockedByOther());
  Check(SUCCEEDED(locked) || fresh.IsEmpty());
  return 0;
}
