// The extension face of entity objects: the host their controlling object
// answers through the extensions aggregated into it, and the copy of their
// extension list a caller is handed.
#include "client/framework/template_support/extensible_entity.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

struct IExtensionHostFace : public IUnknown {
  static constexpr IID kIid = kExtensionHostIid;
};

// A controlling object that answers the host, or fails its query with a
// code of its own.
class Controlling final : public CountedObject<IExtensionHostFace> {
 public:
  explicit Controlling(HRESULT refusal = S_OK) : CountedObject(1), refusal_(refusal) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == kExtensionHostIid && refusal_ != S_OK) {
      *object = reinterpret_cast<void*>(0x1);  // left behind by a careless object
      return refusal_;
    }
    return CountedObject::QueryInterface(riid, object);
  }
  ULONG Count() {
    AddRef();
    return Release();
  }

 private:
  HRESULT refusal_;
};

class Aggregator final : public EntityBaseExtensionsAggregator {
 public:
  explicit Aggregator(IUnknown* controlling) : controlling_(controlling) {}
  IUnknown* GetControllingUnknown() override { return controlling_; }

 private:
  IUnknown* controlling_;
};

TEST(ExtensibleEntity, TheHostIsWhatTheControllingObjectAnswers) {
  Controlling* host = new Controlling();
  Controlling* refusing = new Controlling(E_NOINTERFACE);
  struct Case {
    const char* what;
    IUnknown* controlling;
    HRESULT result;
    bool found;
  };
  const Case cases[] = {
      {"answered", host, S_OK, true},
      {"refused", refusing, E_NOINTERFACE, false},
      {"extensions not aggregated", nullptr, E_NOINTERFACE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Aggregator extensions(c.controlling);
    CExtensibleEntityBase entity(extensions);
    EXPECT_TRUE(entity.SupportsExtensions());
    IUnknown* found = reinterpret_cast<IUnknown*>(0x2);
    EXPECT_EQ(entity.GetExtensionHost(&found), c.result);
    EXPECT_EQ(found != nullptr, c.found);
    if (found) {
      EXPECT_EQ(found, static_cast<IUnknown*>(host));
      EXPECT_EQ(host->Count(), 2u);  // the caller's reference
      found->Release();
    }
    EXPECT_EQ(entity.GetExtensionHost(nullptr), E_POINTER);
  }
  EXPECT_EQ(host->Count(), 1u);
  host->Release();
  refusing->Release();
}

TEST(ExtensibleEntity, TheCallersListIsReplacedAndWhatItHeldLetGo) {
  Controlling* held = new Controlling();
  Aggregator extensions(nullptr);
  CExtensibleEntityBase entity(extensions);
  CEmptyExtensibleEntityBase none;
  for (IExtensibleEntityBase* face : {static_cast<IExtensibleEntityBase*>(&entity),
                                      static_cast<IExtensibleEntityBase*>(&none)}) {
    std::vector<CComPtr<IUnknown>> list{CComPtr<IUnknown>(static_cast<IUnknown*>(held))};
    EXPECT_EQ(held->Count(), 2u);
    EXPECT_EQ(face->GetExtensions(list), S_OK);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(held->Count(), 1u);
  }
  // An entity without extensions has no host either.
  EXPECT_FALSE(none.SupportsExtensions());
  IUnknown* host = reinterpret_cast<IUnknown*>(0x2);
  EXPECT_EQ(none.GetExtensionHost(&host), E_NOINTERFACE);
  EXPECT_EQ(host, nullptr);
  held->Release();
}

}  // namespace
}  // namespace qv::testing
