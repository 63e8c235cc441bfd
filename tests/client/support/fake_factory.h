#pragma once
// A factory for the tests of the factory cache and the connection's
// getters: it remembers its class, its entity-type record and the link it
// was bound with, binds with a result the test chooses, and answers an
// item per id, the same object for the same id.
#include <functional>
#include <map>
#include <string>

#include "client/core/factories/object_type_table.h"
#include "client/core/link/server_link.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/factory_object.h"

namespace qv::testing {

class FakeFactory final : public FactoryObject {
 public:
  FakeFactory(std::u16string cls, const EntityTypeInfo* record, HRESULT bindResult)
      : cls_(std::move(cls)), record_(record), bindResult_(bindResult) {}

  HRESULT get_Item(VARIANT key, IDispatch** item) override {
    if (key.vt != VT_I4) return E_INVALIDARG;
    CComPtr<IDispatch>& made = items_[key.lVal];
    if (!made) made = new FakeFactory(u"item", nullptr, S_OK);
    return made.CopyTo(item);
  }
  HRESULT InitializeFactoryEx(VARIANT link) override {
    // The link travels by address in an empty VARIANT; the factory keeps
    // its own copy, sharing the session.
    if (link.vt != VT_EMPTY || !link.byref) return E_INVALIDARG;
    boundTo = *static_cast<const CRemApiLinkXPtr*>(link.byref);
    if (whileBinding) whileBinding();
    return bindResult_;
  }

  const std::u16string& Class() const { return cls_; }
  const EntityTypeInfo* Record() const { return record_; }
  void SetRecord(const EntityTypeInfo* record) { record_ = record; }
  CRemApiLinkXPtr boundTo;
  // Runs as the factory is bound (a test's throw, for instance).
  std::function<void()> whileBinding;

 private:
  std::u16string cls_;
  const EntityTypeInfo* record_;
  HRESULT bindResult_;
  std::map<LONG, CComPtr<IDispatch>> items_;
};

// The field-type step of the server link's factory creation for fakes: a
// fake takes the entity type's record as the factory classes take theirs.
inline HRESULT GiveFakeFieldType(IUnknown* factory, const EntityTypeInfo* record) {
  auto* fake = dynamic_cast<FakeFactory*>(factory);
  if (!fake) return E_NOINTERFACE;
  fake->SetRecord(record);
  return S_OK;
}

inline FakeFactory* AsFake(IDispatch* factory) { return static_cast<FakeFactory*>(static_cast<IBaseFactory3*>(factory)); }

}  // namespace qv::testing
