// What the connection's clients hear while the transport reports on a
// server call: progress as a percentage of 100, the end of a call or a
// server error, server messages and each request.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/core/connection/connection.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/system/fake_clock.h"
#include "tests/client/connection/support/event_sink.h"

namespace {

using qv::testing::EventSink;
using qv::testing::ReceivedEvent;
using Args = std::vector<std::u16string>;

// Plays the transport's part against a real connection object and checks what its event sinks
// receive. Calls go in through the notify interface, or directly on the object for request
// reports; events come out at three sinks, one for each event interface, which record them for
// comparison. The switch for progress is set outside any one connection, so the fixture turns it
// on before and after each test. Tests that make the connection wait swap in a fake clock.
constexpr DISPID kOnProgress = 1;
constexpr DISPID kOnDataAvailable = 2;
constexpr DISPID kOnMessage = 4;
// Arrives at the zeph_ sink, while the three above arrive at progress_. Numbers are counted per
// interface: reporter_ has its own event 1.
constexpr DISPID kOnServerErrRecieved = 21;

class Progress : public ::testing::Test {
 protected:
  Progress() {
    CoInitializeEx(nullptr, 0);
    CComObject<CQvConnection>* object = nullptr;
    EXPECT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
    object_ = object;
    connection_ = CComPtr<IQvConnection13>(object);
    EXPECT_EQ(connection_->QueryInterface(IID_IQvProgressNotify, reinterpret_cast<void**>(&notify_)), S_OK);
    progress_.AdviseOn(connection_.get());
    zeph_.AdviseOn(connection_.get());
    reporter_.AdviseOn(connection_.get());
    SetUsingProgress(true);
  }
  // Progress is turned on again because a test may have left it off. Both interface pointers must
  // go before CoUninitialize, earlier than their own destructors would release them.
  ~Progress() override {
    SetUsingProgress(true);
    notify_.Release();
    connection_.Release();
    CoUninitialize();
  }

  HRESULT Report(LONG current, LONG total, const char16_t* message = u"m") {
    BSTR text = SysAllocString(message);
    const HRESULT hr = notify_->OnProgress(current, total, text);
    SysFreeString(text);
    return hr;
  }
  HRESULT ServerProgress(LONG time, const std::u16string& message) {
    BSTR text = qv::AllocBstr(message);
    const HRESULT hr = notify_->OnServerProgress(time, text);
    SysFreeString(text);
    return hr;
  }

  // Borrowed: connection_ holds the reference that keeps the object alive.
  CQvConnection* object_ = nullptr;
  CComPtr<IQvConnection13> connection_;
  CComPtr<IQvProgressNotify> notify_;
  EventSink progress_{DIID__DIProgressEvents};
  EventSink zeph_{DIID__DIZephEvents};
  EventSink reporter_{DIID__DIRequestReporterEvents};
};

TEST_F(Progress, ReportsBecomePercentages) {
  struct Case {
    LONG storedTotal;
    LONG current;
    LONG total;
    const char16_t* sent;
  };
  // A stored total wins over the passed one: 250 of 1000 gives 25 even when 5 is passed. A passed
  // total of 100 marks a value that is already a percentage, so 40 stays 40. With no total at all
  // the value is taken as it is, and negative values or those above 100 become 100.
  const Case cases[] = {
      {0, 50, 200, u"25"},  {0, 7, 0, u"7"},       {0, 300, 100, u"100"}, {0, -5, 0, u"100"},
      {0, -50, 200, u"100"}, {1000, 250, 0, u"25"}, {1000, 250, 5, u"25"},  {0, 250, 0, u"100"},
      // A percentage during a download stays one.
      {1000, 40, 100, u"40"}, {1000, 100, 100, u"100"},
  };
  for (const Case& c : cases) {
    // Set for each row, zero included, because the object is shared and would keep the previous
    // row's total.
    object_->SetProgressTotal(c.storedTotal);
    EXPECT_EQ(Report(c.current, c.total, u"step"), S_OK);
    // What objects transferring through the link read as the progress value.
    const std::string kept = std::to_string(object_->ProgressValue());
    EXPECT_EQ(std::u16string(kept.begin(), kept.end()), c.sent);
  }
  const std::vector<ReceivedEvent> events = progress_.Events();
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].id, kOnProgress);
    EXPECT_EQ(events[i].args, (Args{cases[i].sent, u"100", u"step"}));
  }
}

TEST_F(Progress, EndOfACallAndServerErrors) {
  EXPECT_EQ(notify_->OnDataAvailable(0), S_OK);
  EXPECT_EQ(notify_->OnDataAvailable(5), S_OK);
  EXPECT_EQ(notify_->OnDataAvailable(0x80040640), S_OK);
  ASSERT_EQ(progress_.Events().size(), 1u);
  EXPECT_EQ(progress_.Events()[0].id, kOnDataAvailable);
  EXPECT_EQ(progress_.Events()[0].args, Args{u"0"});
  const std::vector<ReceivedEvent> errors = zeph_.Events();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].id, kOnServerErrRecieved);
  EXPECT_EQ(errors[0].args, Args{u"5"});
  // Only the low 16 bits are sent: 0x80040640 becomes 0x0640, which is 1600.
  EXPECT_EQ(errors[1].args, Args{u"1600"});
}

TEST_F(Progress, WithProgressOffOnlyMessagesGoOut) {
  BSTR text = nullptr;
  // Starts as the opposite of the expected value, so a getter that writes nothing fails the check.
  VARIANT_BOOL on = VARIANT_TRUE;
  ASSERT_EQ(connection_->put_UsingProgress(VARIANT_FALSE), S_OK);
  ASSERT_EQ(connection_->get_UsingProgress(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  Report(1, 2);
  notify_->OnDataAvailable(7);
  ServerProgress(3, u"plain");
  text = SysAllocString(u"hello");
  EXPECT_EQ(notify_->OnMessage(text), S_OK);
  SysFreeString(text);
  EXPECT_TRUE(zeph_.Events().empty());
  ASSERT_EQ(progress_.Events().size(), 1u);
  EXPECT_EQ(progress_.Events()[0].id, kOnMessage);
  EXPECT_EQ(progress_.Events()[0].args, Args{u"hello"});
}

// Each sink still records the event it throws on, so the counts show that delivery was tried while
// the caller got S_OK.
TEST_F(Progress, AFailingSinkDoesNotReachTheTransport) {
  progress_.ThrowOn(kOnProgress);
  zeph_.ThrowOn(kOnServerErrRecieved);
  reporter_.ThrowOn(1);
  EXPECT_EQ(Report(1, 2), S_OK);
  EXPECT_EQ(notify_->OnDataAvailable(9), S_OK);
  BSTR id = SysAllocString(u"r1");
  EXPECT_EQ(object_->OnSendingRequestToServer(1, 2, id, id), S_OK);
  SysFreeString(id);
  EXPECT_EQ(progress_.Events().size(), 1u);
  EXPECT_EQ(zeph_.Events().size(), 1u);
  EXPECT_EQ(reporter_.Events().size(), 1u);
}

// Records ignore the passed time and count 10, 20 and so on; a message that is no record keeps its
// own value, here 40. The sleep total covers both calls and passes on the fake clock, not in real
// time.
TEST_F(Progress, ServerProgressRecordsAreStepsOfTen) {
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use(clock);
  EXPECT_EQ(ServerProgress(4, u"{SIZE:2,DATA:\"{TIME:1,STRING:first}{TIME:2,STRING:second}\"}"), S_OK);
  EXPECT_EQ(ServerProgress(40, u"not a record"), S_OK);
  const std::vector<ReceivedEvent> events = progress_.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].args, (Args{u"10", u"100", u"first"}));
  EXPECT_EQ(events[1].args, (Args{u"20", u"100", u"second"}));
  EXPECT_EQ(events[2].args, (Args{u"40", u"100", u"not a record"}));
  EXPECT_EQ(clock.TotalSlept(), std::chrono::seconds(10));
}

// The limit cuts the waiting, not the events: all 40 records are delivered although SIZE says 1.
TEST_F(Progress, TheServerCannotHoldTheCallerLongerThanTenSeconds) {
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use(clock);
  std::u16string data;
  for (int i = 0; i < 40; ++i) data += u"{STRING:s}";
  EXPECT_EQ(ServerProgress(0, u"{SIZE:1,DATA:\"" + data + u"\"}"), S_OK);
  EXPECT_EQ(progress_.Events().size(), 40u);
  EXPECT_EQ(clock.TotalSlept(), std::chrono::seconds(10));
}

// These calls go to the object itself, not through notify_. Numbers reach the sink as decimal
// text.
TEST_F(Progress, RequestsAreReportedAsTheyCome) {
  BSTR id = SysAllocString(u"req-1");
  BSTR type = SysAllocString(u"GetBugValue");
  BSTR info = SysAllocString(u"{MS:12}");
  EXPECT_EQ(object_->OnSendingRequestToServer(11, 22, id, type), S_OK);
  EXPECT_EQ(object_->OnReceivedResponseFromServer(11, 22, id, type), S_OK);
  EXPECT_EQ(object_->UpdateRequestPerformanceInfo(id, info), S_OK);
  SysFreeString(id);
  SysFreeString(type);
  SysFreeString(info);
  const std::vector<ReceivedEvent> events = reporter_.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, 1);
  EXPECT_EQ(events[0].args, (Args{u"11", u"22", u"req-1", u"GetBugValue"}));
  EXPECT_EQ(events[1].id, 2);
  EXPECT_EQ(events[2].id, 3);
  EXPECT_EQ(events[2].args, (Args{u"req-1", u"{MS:12}"}));
}

}  // namespace
