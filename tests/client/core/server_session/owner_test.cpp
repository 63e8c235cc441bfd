// What the server link relays to the connection that owns its session.
#include <gtest/gtest.h>

#include <memory>

#include "client/core/factories/extension_services.h"
#include "tests/client/core/server_session/session_fixture.h"

namespace qv::testing {
namespace {

class Owner : public SessionFixture {};

TEST_F(Owner, ItemEventsReachTheOwnerAndTheVetoComesBack) {
  VARIANT item;
  VariantInit(&item);
  // Without a session there is nobody to ask: adding is allowed.
  EXPECT_EQ(link.NotifyAddingItem(CBstr(u"BUG"), item), VARIANT_TRUE);
  link.NotifyAddItem(CBstr(u"BUG"), item);

  CBstr answer;
  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  CRemApiLinkXPtr copy = link;
  EXPECT_EQ(copy.NotifyAddingItem(CBstr(u"BUG"), item), VARIANT_TRUE);
  owner.vetoAdding = true;
  EXPECT_EQ(copy.NotifyAddingItem(CBstr(u"TEST"), item), VARIANT_FALSE);
  copy.NotifyAddItem(CBstr(u"BUG"), item);
  copy.NotifyUpdateItem(CBstr(u"RUN"), item);
  const std::vector<std::u16string> expected = {u"adding BUG", u"adding TEST", u"add BUG", u"update RUN"};
  EXPECT_EQ(owner.events, expected);
}

// A link kept by an object the client still holds outlives its connection;
// it then behaves as if it had no owner.
TEST_F(Owner, ALinkOutlivingItsConnection) {
  auto gone = std::make_unique<FakeOwner>();
  CBstr answer;
  link.QvapiInitEx(CBstr(u"{}"), answer, gone.get());
  gone->vetoAdding = true;
  gone.reset();
  VARIANT item;
  VariantInit(&item);
  EXPECT_EQ(link.NotifyAddingItem(CBstr(u"BUG"), item), VARIANT_TRUE);
  link.NotifyUpdateItem(CBstr(u"BUG"), item);
  CBstr downloaded;
  QV_FAKE_SERVER_ON(fake, DownloadRepositoryFiles, [](BSTR, BSTR, BSTR* out) {
    *out = qv::AllocBstr(u"ok");
    return S_OK;
  });
  link.DownloadRepositoryFiles(CBstr(u"{}"), CBstr(u"f"), downloaded, 100);
  EXPECT_EQ(downloaded.Str(), u"ok");
}

// Downloads count progress against the expected size while they run; the
// other transfers against the transport's own totals.
TEST_F(Owner, ProgressTotalAroundTransfers) {
  CBstr answer;
  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  std::vector<LONG> seenDuringCall;
  QV_FAKE_SERVER_ON(fake, DownloadRepositoryFiles, [&](BSTR, BSTR, BSTR* out) {
    seenDuringCall = owner.totals;
    *out = qv::AllocBstr(u"");
    return S_OK;
  });
  QV_FAKE_SERVER_ON(fake, GetQueryResultByStream,
                    [](BSTR, BSTR, BSTR*) { return static_cast<HRESULT>(0x8004D001); });
  link.DownloadRepositoryFiles(CBstr(u"{}"), CBstr(u"f"), answer, 5000);
  EXPECT_EQ(seenDuringCall, std::vector<LONG>{5000});
  EXPECT_EQ(owner.totals, (std::vector<LONG>{5000, 0}));

  owner.totals.clear();
  EXPECT_ANY_THROW(link.GetQueryResultByStream(CBstr(u"{}"), CBstr(u"f"), answer));
  EXPECT_EQ(owner.totals, (std::vector<LONG>{0, 0}));  // reset also after a failure
}

// A fake provider that remembers the link it was made with.
class FakeProvider final : public IUnknown {
 public:
  explicit FakeProvider(const CRemApiLinkXPtr& link) : link(link) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  CRemApiLinkXPtr link;

 private:
  ULONG count_ = 0;
};

TEST_F(Owner, OneExtensionServiceProviderPerLink) {
  CBstr answer;
  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  int made = 0;
  HRESULT result = E_FAIL;
  SetExtensionServiceProviderCreator([&](const CRemApiLinkXPtr& from, IUnknown** out) {
    ++made;
    if (FAILED(result)) return result;
    *out = new FakeProvider(from);
    (*out)->AddRef();
    return S_OK;
  });
  CComPtr<IUnknown> provider;
  EXPECT_EQ(link.GetExtensionServiceProvider(&provider), E_FAIL);
  EXPECT_EQ(link.ExtensionServiceProvider(), nullptr);  // nothing kept after a failure

  result = S_OK;
  CRemApiLinkXPtr before = link;
  ASSERT_EQ(link.GetExtensionServiceProvider(&provider), S_OK);
  CRemApiLinkXPtr after = link;
  CComPtr<IUnknown> again, shared;
  ASSERT_EQ(link.GetExtensionServiceProvider(&again), S_OK);
  ASSERT_EQ(after.GetExtensionServiceProvider(&shared), S_OK);
  EXPECT_EQ(provider.get(), again.get());
  EXPECT_EQ(provider.get(), shared.get());
  EXPECT_EQ(static_cast<FakeProvider*>(provider.get())->link.Context(), link.Context());
  EXPECT_EQ(before.ExtensionServiceProvider(), nullptr);  // copied before it was made
  EXPECT_EQ(made, 2);
  EXPECT_EQ(link.GetExtensionServiceProvider(nullptr), E_POINTER);
  SetExtensionServiceProviderCreator(nullptr);
}

}  // namespace
}  // namespace qv::testing
