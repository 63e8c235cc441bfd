// What the server class adds around its requests: passwords kept out of the
// log, and the client's sinks advised on the class's connection points.
#include <atomic>
#include <utility>
#include <vector>

#include "platform/text/utf.h"
#include "shared/log/secret_mask.h"
#include "tests/transport/api/api_fixture.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;

// Each test here works on the api_ object supplied by the fixture. The password test hands a fresh
// password to seven credential-taking calls and probes shared::MaskSecrets before and after each
// one, so it checks what the masker has learnt and not the log output. The two sink tests advise a
// sink on connection points, serve a GetBugValue answer and count the callbacks the call produces.
// The sinks live on the test's stack, so both tests unadvise, release the point and container, and
// then require a reference count of zero.
class LinkFace : public ServerApiTest {};

TEST_F(LinkFace, PasswordsHandedToTheLinkNeverReachTheLog) {
  Open();
  struct Case {
    const char* label;
    std::u16string password;
    // The three setters return their own HRESULT. The other four evaluate the call, drop its
    // result with the comma operator and yield S_OK, so the shared S_OK check below says something
    // only about the setters.
    std::function<HRESULT(IQvServerApi4*, BSTR)> call;
  };
  const Case cases[] = {
      {"SetServerCredentials", u"srv-Pa55word",
       [](IQvServerApi4* a, BSTR p) { return a->SetServerCredentials(Bstr(u"web").get(), p); }},
      {"SetProxyCredentials", u"proxy-Pa55word",
       [](IQvServerApi4* a, BSTR p) {
         // The temporary Bstr objects live until the end of the full expression, so the pointers
         // from get() stay valid for the whole call.
         return a->SetProxyCredentials(Bstr(u"proxy.local").get(), 8080, Bstr(u"pu").get(), p);
       }},
      {"SetProxyCredentialsEx", u"proxyEx-Pa55word",
       [](IQvServerApi4* a, BSTR p) { return a->SetProxyCredentialsEx(Bstr(u"pu").get(), p); }},
      // Sent while no session is open, so they fail; the password is known
      // to the log before anything can write it.
      {"ConnectAsAdmin", u"admin-Pa55word", [](IQvServerApi4* a, BSTR p) { return a->ConnectAsAdmin(p), S_OK; }},
      {"ChangeAdminPassword", u"new-Pa55word",
       [](IQvServerApi4* a, BSTR p) { return a->ChangeAdminPassword(p), S_OK; }},
      {"CreateDatabase", u"db-Pa55word",
       [](IQvServerApi4* a, BSTR p) {
         return a->CreateDatabase(Bstr(u"D").get(), 1, Bstr(u"N").get(), Bstr(u"").get(), Bstr(u"sa").get(), p), S_OK;
       }},
      {"RemoveDatabase", u"rm-Pa55word",
       [](IQvServerApi4* a, BSTR p) {
         return a->RemoveDatabase(Bstr(u"D").get(), Bstr(u"N").get(), Bstr(u"sa").get(), p), S_OK;
       }},
  };
  // The masked secrets are the process's: each run (--gtest_repeat) brings
  // passwords the log has not learnt yet.
  static int run = 0;
  // The counter is static and so survives repeated runs in one process: the first run uses
  // srv-Pa55word-1, the second srv-Pa55word-2.
  const std::u16string suffix = u"-" + text::Utf8ToUtf16(std::to_string(++run));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::u16string fresh = c.password + suffix;
    const std::string clear = text::Utf16ToUtf8(fresh);
    // The password has to pass through unmasked first. If it were already masked, the check after
    // the call would succeed whatever the call did.
    ASSERT_NE(shared::MaskSecrets("line " + clear).find(clear), std::string::npos) << "known before the call";
    Bstr password(fresh);
    EXPECT_EQ(c.call(api_, password.get()), S_OK);
    // The same probe must now come back without the clear text; what replaces it is not checked.
    EXPECT_EQ(shared::MaskSecrets("line " + clear).find(clear), std::string::npos);
  }
}

// A client's progress sink, as the client core advises itself.
class ProgressSink final : public IQvProgressNotify {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IQvProgressNotify::kIid) {
      *ppv = static_cast<IQvProgressNotify*>(this);
      // COM hands out a counted reference with each successful query, which the caller gives back
      // through Release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at zero because the stack, not a reference, owns the sink. Zero at the end
  // therefore means that each AddRef was matched by a Release.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  // The comma operator counts the call and then returns S_OK.
  HRESULT OnProgress(LONG, LONG, BSTR) override { return ++progress, S_OK; }
  HRESULT OnDataAvailable(ULONG) override { return ++finished, S_OK; }
  HRESULT OnServerProgress(LONG, BSTR) override { return S_OK; }
  HRESULT OnMessage(BSTR) override { return S_OK; }

  // The counters are atomic so that callbacks arriving on another thread would still be counted
  // correctly.
  std::atomic<ULONG> refs{0};
  std::atomic<int> progress{0};
  std::atomic<int> finished{0};
};

TEST_F(LinkFace, SinksAdvisedOnTheConnectionPointHearTheCallsUntilUnadvised) {
  OpenAndLogin();
  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(api_->QueryInterface(IConnectionPointContainer::kIid, reinterpret_cast<void**>(&container)), S_OK);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(IQvProgressNotify::kIid, &point), S_OK);
  ProgressSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

  gateway_.Serve(u"GetBugValue", Answer().Text(u"bug"));
  Bstr request(u"{}"), out;
  ASSERT_EQ(api_->GetBugValue(request.get(), out.out()), S_OK);
  // The number of progress reports per call is left open, but the finished event must come exactly
  // once.
  EXPECT_GT(sink.progress.load(), 0);
  EXPECT_EQ(sink.finished.load(), 1);

  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  // The call still succeeds without a sink, and the finished count staying at 1 shows that the
  // sink was no longer told.
  ASSERT_EQ(api_->GetBugValue(request.get(), out.out()), S_OK);
  EXPECT_EQ(sink.finished.load(), 1);
  point->Release();
  container->Release();
  // Checked after the point and container are gone, since a reference still held now would soon
  // point into a dead stack frame.
  EXPECT_EQ(sink.refs.load(), 0u);
}

// A client sink that takes both kinds of event and is advised on both
// connection points.
class BothSink final : public IQvProgressNotify, public IRequestReporter {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Both bases carry their own IUnknown, at different addresses. Answering IUnknown with the
    // IQvProgressNotify one, whichever base was asked, gives the object the single identity COM
    // requires, by which two pointers can be recognised as one sink.
    if (riid == IID_IUnknown || riid == IQvProgressNotify::kIid) {
      *ppv = static_cast<IQvProgressNotify*>(this);
    } else if (riid == IRequestReporter::kIid) {
      *ppv = static_cast<IRequestReporter*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // One override serves both bases, so references taken through either interface share one count.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT OnProgress(LONG, LONG, BSTR) override { return S_OK; }
  HRESULT OnDataAvailable(ULONG) override { return ++finished, S_OK; }
  HRESULT OnServerProgress(LONG, BSTR) override { return S_OK; }
  HRESULT OnMessage(BSTR) override { return S_OK; }
  HRESULT OnSendingRequestToServer(LONG, LONG, BSTR, BSTR) override { return ++sending, S_OK; }
  HRESULT OnReceivedResponseFromServer(LONG, LONG, BSTR, BSTR) override { return ++received, S_OK; }
  HRESULT UpdateRequestPerformanceInfo(BSTR, BSTR) override { return S_OK; }

  std::atomic<ULONG> refs{0};
  std::atomic<int> finished{0};
  std::atomic<int> sending{0};
  std::atomic<int> received{0};
};

TEST_F(LinkFace, ASinkAdvisedOnBothPointsHearsEachEventOnce) {
  OpenAndLogin();
  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(api_->QueryInterface(IConnectionPointContainer::kIid, reinterpret_cast<void**>(&container)), S_OK);
  BothSink sink;
  // A cookie is handed back to the point that issued it, so the two are kept as a pair.
  std::vector<std::pair<IConnectionPoint*, DWORD>> advised;
  for (const IID& iid : {IQvProgressNotify::kIid, IRequestReporter::kIid}) {
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
    DWORD cookie = 0;
    // Advised through a different interface pointer of the same object.
    IUnknown* face = iid == IRequestReporter::kIid ? static_cast<IUnknown*>(static_cast<IRequestReporter*>(&sink))
                                                   : static_cast<IUnknown*>(static_cast<IQvProgressNotify*>(&sink));
    ASSERT_EQ(point->Advise(face, &cookie), S_OK);
    advised.emplace_back(point, cookie);
  }

  gateway_.Serve(u"GetBugValue", Answer().Text(u"bug"));
  Bstr request(u"{}"), out;
  ASSERT_EQ(api_->GetBugValue(request.get(), out.out()), S_OK);
  // The object is registered twice, so delivering each event once per registration would make
  // these counts 2.
  EXPECT_EQ(sink.finished.load(), 1);
  EXPECT_EQ(sink.sending.load(), 1);
  EXPECT_EQ(sink.received.load(), 1);

  for (auto& [point, cookie] : advised) {
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point->Release();
  }
  container->Release();
  EXPECT_EQ(sink.refs.load(), 0u);
}

}  // namespace
}  // namespace qv::transport::testing
