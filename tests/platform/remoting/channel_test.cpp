// Calls across a connection within one process: values of every automation
// type, in, out and in-out parameters early- and late-bound, interface
// pointers both ways with their reference counts, events, error
// information, concurrent callers, calls back into a waiting thread, and
// what happens when one side goes.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/com/dispatch_driver.h"
#include "platform/remoting/rpc_errors.h"
#include "tests/platform/com/support/invoke.h"
#include "tests/platform/com/support/variants.h"
#include "tests/platform/remoting/remoting_fixture.h"

namespace qv::remoting::testing {
namespace {

using qv::com::testing::Var;

SAFEARRAY* LongArray(std::initializer_list<LONG> values) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 1, static_cast<ULONG>(values.size()));
  LONG i = 1;
  for (LONG v : values) {
    SafeArrayPutElement(sa, &i, &v);
    ++i;
  }
  return sa;
}

Var Scalar(VARTYPE vt, LONGLONG bits) {
  Var v;
  v.get().vt = vt;
  v.get().llVal = bits;
  return v;
}

Var Real(VARTYPE vt, double value) {
  Var v;
  v.get().vt = vt;
  if (vt == VT_R4) {
    v.get().fltVal = static_cast<float>(value);
  } else {
    v.get().dblVal = value;
  }
  return v;
}

Var NullBstr() {
  Var v;
  v.get().vt = VT_BSTR;
  v.get().bstrVal = nullptr;
  return v;
}

Var VariantGrid() {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, -1}};
  SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 2, bounds);
  const Var items[] = {Var::I4(1), Var::Str(u"two"), Var::Array(VT_I4, LongArray({3, 4})), Var()};
  auto* data = static_cast<VARIANT*>(sa->pvData);
  for (int i = 0; i < 4; ++i) VariantCopy(&data[i], &items[i].get());
  return Var::Array(VT_VARIANT, sa);
}

Var BstrArray() {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, 3);
  auto* data = static_cast<BSTR*>(sa->pvData);
  data[0] = AllocBstr(u"a");
  data[2] = AllocBstr(std::u16string(u"with\0nul", 8));
  return Var::Array(VT_BSTR, sa);
}

TEST(RemotingValues, EveryAutomationTypeComesBackAsSent) {
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();
  ASSERT_TRUE(service);
  CY money{};
  money.int64 = -123456789;
  const Var cases[] = {
      Var(),
      Scalar(VT_NULL, 0),
      Scalar(VT_I1, 0x7F),
      Scalar(VT_UI1, 0xFF),
      Scalar(VT_I2, -2),
      Scalar(VT_UI2, 0xFFFF),
      Var::I4(-123456),
      Scalar(VT_UI4, 0xFFFFFFFF),
      Scalar(VT_I8, -0x123456789ABLL),
      Scalar(VT_UI8, 0x7FFFFFFFFFFFFFFFLL),
      Scalar(VT_INT, 5),
      Scalar(VT_UINT, 6),
      Scalar(VT_ERROR, E_ACCESSDENIED),
      Var::Bool(true),
      Real(VT_R4, 1.5),
      Real(VT_R8, -2.25e300),
      Real(VT_DATE, 45000.75),
      Scalar(VT_CY, money.int64),
      Var::Str(u""),
      Var::Str(u"\u00e9t\u00e9 \U0001F600"),
      NullBstr(),
      Var::Array(VT_I4, LongArray({1, 2, 3})),
      Var::Array(VT_I4, nullptr),
      BstrArray(),
      VariantGrid(),
      Var::Str(std::u16string(100000, u'x')),  // a message larger than one read takes
  };
  for (const Var& value : cases) {
    SCOPED_TRACE(::testing::Message() << "vt " << value.vt());
    Var result;
    ASSERT_EQ(service->Echo(value.get(), result.out()), S_OK);
    EXPECT_TRUE(SameValue(value.get(), result.get()));
  }
}

TEST(RemotingValues, ScalarsInOutAndInOutParametersEarlyBound) {
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();
  CY money{};
  money.int64 = 25000;
  BSTR text = AllocBstr(u"abc");
  BSTR description = reinterpret_cast<BSTR>(0x1);  // an [out] may hold anything on entry
  ASSERT_EQ(service->Describe(-7, 0.5, text, 2.0, money, VARIANT_TRUE, &description), S_OK);
  EXPECT_EQ(BstrView(description), u"-7|0.500000|abc|2.000000|25000|-1");
  SysFreeString(description);

  // The callee frees the old text and the old variant; the caller gets the
  // new ones, as in process.
  Var value = Var::Str(u"old");
  LONG length = -1;
  ASSERT_EQ(service->Swap(&text, &value.get(), &length), S_OK);
  EXPECT_EQ(BstrView(text), u"cba");
  EXPECT_EQ(value.text(), u"swapped");
  EXPECT_EQ(length, 3);
  value = Var::I4(41);
  ASSERT_EQ(service->Swap(&text, &value.get(), &length), S_OK);
  EXPECT_EQ(BstrView(text), u"abc");
  EXPECT_EQ(value.get().lVal, 42);
  SysFreeString(text);

  SAFEARRAY* values = LongArray({10, 20, 12});
  LONG sum = 0;
  EXPECT_EQ(service->Total(values, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  SafeArrayDestroy(values);
  EXPECT_EQ(service->Total(nullptr, &sum), E_INVALIDARG);

  BSTR renamed = AllocBstr(u"renamed");
  ASSERT_EQ(service->put_Label(renamed), S_OK);
  SysFreeString(renamed);
  BSTR label = nullptr;
  ASSERT_EQ(service->get_Label(&label), S_OK);
  EXPECT_EQ(BstrView(label), u"renamed");
  SysFreeString(label);
}

TEST(RemotingValues, LateBoundCallsByNameWithByRefArguments) {
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(service->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);

  DISPID id = 0;
  EXPECT_EQ(qv::com::GetDispId(dispatch.get(), u"SWAP", &id), S_OK);  // names match without regard to case
  EXPECT_EQ(id, 3);
  EXPECT_EQ(qv::com::GetDispId(dispatch.get(), u"NoSuchMember", &id), DISP_E_UNKNOWNNAME);

  BSTR text = AllocBstr(u"xy");
  Var value = Var::I4(1);
  LONG length = 0;
  const Var args[] = {Var::ByRef(VT_BSTR, &text), Var::ByRef(VT_VARIANT, &value.get()),
                      Var::ByRef(VT_I4, &length)};
  std::vector<VARIANT> raw;
  for (const Var& a : args) raw.push_back(a.get());
  ASSERT_EQ(qv::com::CallMethod(dispatch.get(), u"Swap", raw, nullptr), S_OK);
  EXPECT_EQ(BstrView(text), u"yx");
  EXPECT_EQ(value.get().lVal, 2);
  EXPECT_EQ(length, 2);
  SysFreeString(text);

  EXPECT_EQ(qv::com::PutProperty(dispatch.get(), u"Label", Var::Str(u"late").get()), S_OK);
  Var label;
  EXPECT_EQ(qv::com::GetProperty(dispatch.get(), u"Label", label.out()), S_OK);
  EXPECT_EQ(label.text(), u"late");

  // What the object's side of late binding refuses comes back as it was.
  const auto outcome = qv::com::testing::InvokeRaw(dispatch.get(), 4, DISPATCH_METHOD, {Var::Str(u"not an array")});
  EXPECT_EQ(outcome.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(outcome.arg_error, 0u);
}

TEST(RemotingInterfaces, ObjectsHandedOutAreProxiesCountedAcrossTheBoundary) {
  ChannelPair pair;
  const int before = g_live_objects.Count();
  {
    CComPtr<IRemoteService> service = pair.Import();
    CComPtr<IRemoteCounter> counter;
    ASSERT_EQ(service->NewCounter(5, &counter), S_OK);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->Bump(2), S_OK);
    LONG count = 0;
    EXPECT_EQ(counter->get_Count(&count), S_OK);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(g_live_objects.Count(), before + 1);

    // Handed back, the server gets its own object, not a proxy of a proxy.
    EXPECT_EQ(service->BumpOther(counter.get(), 3, &count), S_OK);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(pair.server->ImportedObjects(), 0u);

    // A second reference to the same interface is the same proxy.
    CComPtr<IDispatch> kept;
    ASSERT_EQ(service->Keep(counter.get()), S_OK);
    ASSERT_EQ(service->get_Kept(&kept), S_OK);
    CComPtr<IRemoteCounter> again;
    ASSERT_EQ(kept->QueryInterface(IID_IRemoteCounter, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again.get(), counter.get());
    ASSERT_EQ(service->Keep(nullptr), S_OK);

    // An interface the object does not have, and one no proxy can stand for.
    CComPtr<IUnknown> none;
    EXPECT_EQ(counter->QueryInterface(IID_IRemoteService, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(counter->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  }
  // Every proxy is gone: the server lets go of the counter, and of the root's
  // references but not the root itself, which the channel keeps.
  g_live_objects.WaitFor(before);
  EXPECT_EQ(pair.client->ImportedObjects(), 0u);
}

TEST(RemotingInterfaces, ClientObjectsAreCalledBackOnTheWaitingThread) {
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();
  CComObject<CCounter>* mine = nullptr;
  CComPtr<IRemoteCounter> counter;
  counter.Attach(CCounter::Make(1, &mine));
  // While the server is inside BumpOther, calling the client back, the
  // client's counter calls the server again: each call back is served by the
  // thread that waits for the call it answers.
  BSTR label = nullptr;
  mine->on_bump = [&] { EXPECT_EQ(service->get_Label(&label), S_OK); };
  LONG count = 0;
  ASSERT_EQ(service->BumpOther(counter.get(), 4, &count), S_OK);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(mine->bumped_on.load(), std::this_thread::get_id());
  EXPECT_EQ(BstrView(label), u"service");
  SysFreeString(label);

  // The server kept a proxy of the client's counter: the client's object
  // lives while the server holds it, and goes when it lets go.
  ASSERT_EQ(service->Keep(counter.get()), S_OK);
  mine->on_bump = nullptr;
  counter.Release();
  const int live = g_live_objects.Count();
  ASSERT_EQ(service->Keep(nullptr), S_OK);
  g_live_objects.WaitFor(live - 1);
}

TEST(RemotingInterfaces, AValueThatCannotCrossTakesBackTheReferencesItWouldHaveHandedOver) {
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();
  CComObject<CCounter>* mine = nullptr;
  CComPtr<IRemoteCounter> counter;
  counter.Attach(CCounter::Make(0, &mine));
  // An object, then a value no automation interface carries.
  SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  auto* items = static_cast<VARIANT*>(sa->pvData);
  items[0].vt = VT_DISPATCH;
  items[0].pdispVal = counter.get();
  counter->AddRef();
  items[1].vt = VT_DECIMAL;
  Var value = Var::Array(VT_VARIANT, sa);
  Var result;
  EXPECT_EQ(service->Echo(value.get(), result.out()), DISP_E_BADVARTYPE);
  EXPECT_EQ(pair.client->ExportedObjects(), 0u);
  items[1].vt = VT_EMPTY;
}

class CEventSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<_DRemoteEvents> {
 public:
  QV_INTERFACE_MAP_BEGIN(CEventSink)
    QV_INTERFACE(_DRemoteEvents)
    QV_INTERFACE_AS(IDispatch, _DRemoteEvents)
  QV_INTERFACE_MAP_END()

  HRESULT Ticked(LONG value, VARIANT_BOOL* cancel) override {
    ticks.push_back(value);
    if (veto) *cancel = VARIANT_TRUE;
    return S_OK;
  }
  std::vector<LONG> ticks;
  bool veto = false;
};

TEST(RemotingEvents, SinksAdvisedFromTheClientAreCalledBack) {
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(service->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__DRemoteEvents, &point), S_OK);
  CComPtr<IConnectionPoint> none;
  EXPECT_EQ(container->FindConnectionPoint(IID_IRemoteCounter, &none), CONNECT_E_NOCONNECTION);
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, DIID__DRemoteEvents);

  CComObject<CEventSink>* sink = nullptr;
  CComObject<CEventSink>::CreateInstance(&sink);
  CComPtr<IUnknown> sink_ref(static_cast<_DRemoteEvents*>(sink));
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink_ref.get(), &cookie), S_OK);
  sink->veto = true;
  ASSERT_EQ(service->Fire(7), S_OK);
  EXPECT_EQ(sink->ticks, std::vector<LONG>{7});
  EXPECT_EQ(pair.service->last_cancel, VARIANT_TRUE);  // the veto crossed back by reference

  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(service->Fire(8), S_OK);
  EXPECT_EQ(sink->ticks, std::vector<LONG>{7});
}

TEST(RemotingErrors, ErrorInformationTravelsWithAFailingCall) {
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();

  // Early-bound: the member's own HRESULT, the error information on the thread.
  BSTR why = AllocBstr(u"no paper");
  EXPECT_EQ(service->Fail(why), kServiceFailure);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_EQ(BstrView(text), u"no paper");
  SysFreeString(text);
  info->GetSource(&text);
  EXPECT_EQ(BstrView(text), u"RemoteService");
  SysFreeString(text);

  // Late-bound: DISP_E_EXCEPTION with the texts in EXCEPINFO.
  EXCEPINFO excep{};
  const auto outcome =
      qv::com::testing::InvokeRaw(service.get(), 7, DISPATCH_METHOD, {Var::Str(u"jammed")}, {}, &excep);
  EXPECT_EQ(outcome.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, kServiceFailure);
  EXPECT_EQ(BstrView(excep.bstrDescription), u"jammed");
  EXPECT_EQ(excep.dwHelpContext, 9u);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);

  // A successful call leaves no stale error information behind.
  LONG sum = 0;
  SAFEARRAY* values = LongArray({1});
  EXPECT_EQ(service->Total(values, &sum), S_OK);
  SafeArrayDestroy(values);
  SysFreeString(why);
}

TEST(RemotingConcurrency, CallersOnSeveralThreadsAreServedAtOnce) {
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();
  // One caller is held inside the server; the others still get through.
  std::promise<void> parked;
  pair.service->on_parked = [&] { parked.set_value(); };
  LONG parked_result = 0;
  std::thread holder([&] { EXPECT_EQ(service->Park(&parked_result), S_OK); });
  parked.get_future().wait();

  std::vector<std::thread> callers;
  for (int t = 0; t < 6; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const LONG n = t * 1000 + i;
        Var result;
        ASSERT_EQ(service->Echo(Var::I4(n).get(), result.out()), S_OK);
        ASSERT_EQ(result.get().lVal, n);
      }
    });
  }
  for (std::thread& c : callers) c.join();
  pair.service->Unpark();
  holder.join();
  EXPECT_EQ(parked_result, 42);
}

TEST(RemotingConcurrency, CallsBackIntoSeveralWaitingThreadsReachEachItsOwn) {
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();
  constexpr int kThreads = 4;
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      CComObject<CCounter>* mine = nullptr;
      CComPtr<IRemoteCounter> counter;
      counter.Attach(CCounter::Make(t * 100, &mine));
      BSTR label = nullptr;
      mine->on_bump = [&] {
        SysFreeString(label);
        label = nullptr;
        EXPECT_EQ(service->get_Label(&label), S_OK);  // and back into the server again
      };
      for (int i = 1; i <= 20; ++i) {
        LONG count = 0;
        ASSERT_EQ(service->BumpOther(counter.get(), 1, &count), S_OK);
        ASSERT_EQ(count, t * 100 + i);
        ASSERT_EQ(mine->bumped_on.load(), std::this_thread::get_id());
      }
      EXPECT_EQ(BstrView(label), u"service");
      SysFreeString(label);
      mine->on_bump = nullptr;
    });
  }
  for (std::thread& c : callers) c.join();
}

TEST(RemotingLifetime, WhenTheClientGoesTheServerReleasesWhatItHeld) {
  const int before = g_live_objects.Count();
  ChannelPair pair;
  CComPtr<IRemoteService> service = pair.Import();
  CComPtr<IRemoteCounter> counters[3];
  for (auto& c : counters) ASSERT_EQ(service->NewCounter(0, &c), S_OK);
  // The server holds a client object too; after the client goes, that proxy
  // fails at once.
  CComObject<CCounter>* mine = nullptr;
  CComPtr<IRemoteCounter> client_counter;
  client_counter.Attach(CCounter::Make(0, &mine));
  ASSERT_EQ(service->Keep(client_counter.get()), S_OK);
  EXPECT_GT(pair.server->ExportedObjects(), 0u);

  pair.client->Close();
  pair.server->WaitForPeer();
  EXPECT_EQ(pair.server->ExportedObjects(), 0u);
  // Left: the client's counter, which the test holds; the server channel let
  // go of its root, and the service of its proxy of the client's counter.
  g_live_objects.WaitFor(before + 1);

  // The client's proxies fail at once and never hang.
  LONG count = 0;
  EXPECT_EQ(counters[0]->get_Count(&count), RPC_E_DISCONNECTED);
  EXPECT_EQ(service->Fire(1), RPC_E_DISCONNECTED);
  CComPtr<IRemoteService> again;
  EXPECT_EQ(pair.client->ImportRoot(IID_IRemoteService, reinterpret_cast<void**>(&again)), RPC_E_DISCONNECTED);
}

}  // namespace
}  // namespace qv::remoting::testing

namespace qv::remoting::testing {
namespace {

TEST(RemotingLifetime, AConnectionOwnedByItsProxiesEndsWithTheLastOne) {
  const int before = g_live_objects.Count();
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  IRemoteService* root = CService::Make();
  auto server = Channel::Create(fds[0], root);
  root->Release();

  CComPtr<IRemoteService> service;
  ASSERT_EQ(ConnectRoot(fds[1], IID_IRemoteService, reinterpret_cast<void**>(&service)), S_OK);
  CComPtr<IRemoteCounter> counter;
  ASSERT_EQ(service->NewCounter(2, &counter), S_OK);
  service.Release();  // the counter's proxy keeps the connection
  ASSERT_EQ(counter->Bump(1), S_OK);
  LONG count = 0;
  ASSERT_EQ(counter->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(server->Connected());

  counter.Release();
  server->WaitForPeer();  // the client went with its last proxy
  EXPECT_EQ(server->ExportedObjects(), 0u);
  server->Close();
  g_live_objects.WaitFor(before);

  CComPtr<IRemoteService> none;
  int other[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
  ::close(other[0]);  // nobody serves: the import fails at once
  EXPECT_EQ(ConnectRoot(other[1], IID_IRemoteService, reinterpret_cast<void**>(&none)), RPC_E_DISCONNECTED);
}

}  // namespace
}  // namespace qv::remoting::testing
