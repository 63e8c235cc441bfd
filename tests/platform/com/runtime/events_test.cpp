// Connection points: advising, the error answers, raising events to
// several sinks with a veto, and sinks that change the list while an event
// is being raised.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "tests/platform/com/runtime/calc_object.h"
#include "tests/platform/com/support/variants.h"

namespace qv::com::testing {
namespace {

// A sink of _DCalcEvents written against the generated event interface.
class CSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<_DCalcEvents> {
 public:
  // IDispatch is answered with the _DCalcEvents base, so a caller that asks for plain IDispatch
  // still reaches the two handlers below.
  QV_INTERFACE_MAP_BEGIN(CSink)
    QV_INTERFACE(_DCalcEvents)
    QV_INTERFACE_AS(IDispatch, _DCalcEvents)
  QV_INTERFACE_MAP_END()

  HRESULT Computed(LONG value) override {
    // The value is stored before the callback runs, so a callback that unadvises this very sink
    // still leaves a record of the event that triggered it.
    computed.push_back(value);
    if (on_computed) on_computed();
    return S_OK;
  }
  HRESULT Closing(VARIANT_BOOL* cancel) override {
    // The argument goes in as well as out: it is read before the veto is written, so seen_cancel
    // holds what the caller or an earlier sink left there.
    seen_cancel = *cancel;
    if (veto) *cancel = VARIANT_TRUE;
    return S_OK;
  }

  std::vector<LONG> computed;
  // Empty unless a test sets it; an empty function tests false and Computed then just records.
  std::function<void()> on_computed;
  bool veto = false;
  VARIANT_BOOL seen_cancel = 0;
};

// A working COM object that lacks the event interface. Advise has to query for _DCalcEvents and
// refuse it, whatever else it implements.
class CNoEvents : public CComObjectRootEx<CComMultiThreadModel>, public IAlpha {
 public:
  QV_INTERFACE_MAP_BEGIN(CNoEvents)
    QV_INTERFACE(IAlpha)
  QV_INTERFACE_MAP_END()
  HRESULT Alpha(LONG* v) override { return *v = 0, S_OK; }
};

// A container whose one point takes a single sink.
class COneSink : public CComObjectRootEx<CComMultiThreadModel>, public ConnectionPointContainer {
 public:
  QV_INTERFACE_MAP_BEGIN(COneSink)
    QV_INTERFACE(IConnectionPointContainer)
  QV_INTERFACE_MAP_END()
  COneSink() { AddConnectionPoint(&point); }
  // The last argument is the limit on connections. The member is initialized before the
  // constructor's body runs, so AddConnectionPoint receives the address of a finished point.
  ConnectionPoint point{this, DIID__DCalcEvents, 1};
};

// Creates an object and hands the caller one reference, to be dropped with Release. CreateInstance
// leaves the count at zero, so without the AddRef the first balanced pair of calls elsewhere would
// destroy the object.
template <class T>
CComObject<T>* Make() {
  CComObject<T>* object = nullptr;
  EXPECT_EQ(CComObject<T>::CreateInstance(&object), S_OK);
  object->AddRef();
  return object;
}

// Gives each test a new CCalc and the connection point for its events. Both references are held
// until TearDown, so sinks a test leaves advised need no Unadvise of their own.
class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calc_ = Make<CCalc>();
    IConnectionPointContainer* container = calc_;
    ASSERT_EQ(container->FindConnectionPoint(DIID__DCalcEvents, &point_), S_OK);
  }
  void TearDown() override {
    point_->Release();
    calc_->Release();
  }
  // Connects the sink and returns the cookie that Unadvise needs. The point takes its own
  // reference, so the test still has to release the one it got from Make.
  DWORD Advise(CComObject<CSink>* sink) {
    DWORD cookie = 0;
    EXPECT_EQ(point_->Advise(static_cast<_DCalcEvents*>(sink), &cookie), S_OK);
    return cookie;
  }

  CComObject<CCalc>* calc_ = nullptr;
  IConnectionPoint* point_ = nullptr;
};

TEST_F(EventsTest, TheContainerFindsItsPoints) {
  IConnectionPointContainer* container = calc_;
  // A non-null start value, never dereferenced, lets the check below prove that the failed lookup
  // cleared the pointer.
  IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(8);
  EXPECT_EQ(container->FindConnectionPoint(IID_IAlpha, &none), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(none, nullptr);
  IID iid{};
  ASSERT_EQ(point_->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, DIID__DCalcEvents);
  IConnectionPointContainer* back = nullptr;
  ASSERT_EQ(point_->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back, container);
  back->Release();

  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* got[2] = {};
  ULONG fetched = 0;
  // Two are asked for and one exists, so the enumerator delivers one, reports it in fetched and
  // answers S_FALSE.
  EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], point_);
  got[0]->Release();
  points->Release();
}

TEST_F(EventsTest, AdviseAndUnadviseAnswers) {
  auto* sink = Make<CSink>();
  auto* stranger = Make<CNoEvents>();
  // Starts at 99 so that the zero seen afterwards must have been written by the failing Advise.
  DWORD cookie = 99;
  EXPECT_EQ(point_->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point_->Advise(static_cast<_DCalcEvents*>(sink), nullptr), E_POINTER);
  cookie = 99;
  EXPECT_EQ(point_->Advise(static_cast<IAlpha*>(stranger), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);

  const DWORD first = Advise(sink);
  // The same sink may be connected twice; the two connections are separate and are told apart by
  // their cookies alone.
  const DWORD second = Advise(sink);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(point_->Unadvise(first), S_OK);
  EXPECT_EQ(point_->Unadvise(first), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point_->Unadvise(12345), CONNECT_E_NOCONNECTION);

  IEnumConnections* connections = nullptr;
  ASSERT_EQ(point_->EnumConnections(&connections), S_OK);
  CONNECTDATA data[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data[0].dwCookie, second);
  // Next handed out a counted pointer. Kept, it would stop the sink's count from reaching zero at
  // the end of the test.
  data[0].pUnk->Release();
  connections->Release();
  EXPECT_EQ(point_->Unadvise(second), S_OK);

  auto* limited = Make<COneSink>();
  DWORD only = 0;
  EXPECT_EQ(limited->point.Advise(static_cast<_DCalcEvents*>(sink), &only), S_OK);
  cookie = 99;
  EXPECT_EQ(limited->point.Advise(static_cast<_DCalcEvents*>(sink), &cookie), CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(cookie, 0u);
  limited->Release();  // releases the sink still advised
  stranger->Release();
  EXPECT_EQ(sink->Release(), 0u);  // nobody else holds it
}

TEST_F(EventsTest, EventsReachEverySinkAndALaterSinkSeesAnEarlierAnswer) {
  auto* first = Make<CSink>();
  auto* second = Make<CSink>();
  second->veto = true;
  Advise(first);
  Advise(second);

  // Id 1 reaches Computed. The temporary Var lives until the end of the full expression, so its
  // value outlasts the whole call.
  calc_->events.Raise(1, std::vector<VARIANT>{Var::I4(42).get()});
  EXPECT_EQ(first->computed, std::vector<LONG>{42});
  EXPECT_EQ(second->computed, std::vector<LONG>{42});

  VARIANT_BOOL cancel = VARIANT_FALSE;
  // The variant carries the address of cancel, so what a sink writes lands in this local and is
  // visible to the next sink.
  const Var by_ref = Var::ByRef(VT_BOOL, &cancel);
  calc_->events.Raise(2, std::vector<VARIANT>{by_ref.get()});
  EXPECT_EQ(first->seen_cancel, VARIANT_FALSE);
  EXPECT_EQ(cancel, VARIANT_TRUE);  // the second sink vetoed

  // The veto stands for sinks after it.
  auto* third = Make<CSink>();
  Advise(third);
  // The last raise left it true. by_ref still points here, so resetting the local is enough to use
  // the variant again.
  cancel = VARIANT_FALSE;
  calc_->events.Raise(2, std::vector<VARIANT>{by_ref.get()});
  EXPECT_EQ(third->seen_cancel, VARIANT_TRUE);
  first->Release();
  second->Release();
  third->Release();
}

TEST_F(EventsTest, ASinkMayUnadviseFromInsideAnEvent) {
  auto* quitter = Make<CSink>();
  auto* stayer = Make<CSink>();
  const DWORD cookie = Advise(quitter);
  Advise(stayer);
  // Unadvise re-enters the point on the same thread while Raise is still going through its sinks.
  // The reference held by the test keeps the quitter alive after the point has let go of it.
  quitter->on_computed = [&] { EXPECT_EQ(point_->Unadvise(cookie), S_OK); };

  // The first raise gives 1 to both sinks although one leaves during it; the second gives 2 to the
  // stayer alone.
  calc_->events.Raise(1, std::vector<VARIANT>{Var::I4(1).get()});
  calc_->events.Raise(1, std::vector<VARIANT>{Var::I4(2).get()});
  EXPECT_EQ(quitter->computed, std::vector<LONG>{1});
  EXPECT_EQ((stayer->computed), (std::vector<LONG>{1, 2}));
  quitter->Release();
  stayer->Release();
}

TEST_F(EventsTest, RaisingWhileOtherThreadsAdviseAndUnadvise) {
  auto* steady = Make<CSink>();
  Advise(steady);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      auto* sink = Make<CSink>();
      while (!stop) {
        DWORD cookie = 0;
        // A successful Advise is undone at once, so each thread ends with its sink disconnected
        // and the list keeps changing under the raisers.
        if (point_->Advise(static_cast<_DCalcEvents*>(sink), &cookie) == S_OK) point_->Unadvise(cookie);
      }
      sink->Release();
    });
  }
  std::vector<std::thread> raisers;
  for (int t = 0; t < 4; ++t) {
    raisers.emplace_back([&] {
      // Since no handler runs, the four threads never push into the sinks' unguarded vectors, and
      // steady has recorded nothing before the last raise.
      for (int i = 0; i < 500; ++i) calc_->events.Raise(3, {});  // an id the sinks do not have
    });
  }
  // The raisers are joined before stop is set, so the list keeps changing for as long as events
  // are being raised.
  for (auto& t : raisers) t.join();
  stop = true;
  for (auto& t : threads) t.join();
  calc_->events.Raise(1, std::vector<VARIANT>{Var::I4(7).get()});
  EXPECT_EQ(steady->computed, std::vector<LONG>{7});
  steady->Release();
}

}  // namespace
}  // namespace qv::com::testing
