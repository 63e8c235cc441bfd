// The code/value pairs of by-code reference tables as a script asks the
// connection's customization fields for them: the first question after a
// load asks the server ("GetByCodeValue"); a question asked on another
// thread while that request is on the wire must wait for its answer, not
// find the cache still empty.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <thread>

#include "client/idl/customization_fields.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/system/debug_output.h"
#include "tests/client/entities/customization/session/session_fixture.h"

namespace qv::testing {
namespace {

using ByCodeSession = CustomizationSession;

// What one question answered.
struct Answer {
  HRESULT hr = E_UNEXPECTED;
  std::u16string value;
  LONG code = 0;
};

TEST_F(ByCodeSession, AQuestionAskedWhileThePairsAreOnTheWireWaitsForThem) {
  const auto customization = Customization();
  ASSERT_TRUE(customization);
  CComPtr<IDispatch> fieldsObject;
  ASSERT_EQ(customization->get_Fields(&fieldsObject), S_OK);
  CComPtr<IByCodeCustomization> byCode;
  ASSERT_EQ(fieldsObject->QueryInterface(IID_IByCodeCustomization, reinterpret_cast<void**>(&byCode)), S_OK);
  ASSERT_TRUE(CallsOf(u"GetByCodeValue").empty());

  // The server holds the pairs until the test lets them go, and says when
  // the request has come.
  std::promise<void> arrived;
  std::latch release(1);
  const gateway::Handler serve = gateway_.HandlerOf(u"GetByCodeValue");
  ASSERT_TRUE(serve);
  gateway_.Handle(u"GetByCodeValue", [&](const gateway::GatewayRequest& request) {
    arrived.set_value();
    release.wait();
    return serve(request);
  });
  // Whatever fails below, the server's answer is let go before the threads
  // are joined.
  struct Release {
    std::latch& latch;
    bool done = false;
    void Now() {
      if (!done) latch.count_down();
      done = true;
    }
    ~Release() { Now(); }
  } letGo{release};

  // The second question tells that it waits through the debugger channel,
  // just before it blocks; or it has answered without waiting.
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;
  bool secondAnswered = false;
  const qv::sys::DebugOutputSink previous = qv::sys::SetDebugOutputSink([&](std::string_view text) {
    if (text.find("waiting for the GetByCodeValue in progress") == std::string_view::npos) return;
    const std::lock_guard guard(mutex);
    waiting = true;
    changed.notify_all();
  });
  struct RestoreSink {
    const qv::sys::DebugOutputSink& previous;
    ~RestoreSink() { qv::sys::SetDebugOutputSink(previous); }
  } restore{previous};

  Answer first;
  Answer second;
  std::jthread firstQuestion([&] {
    VARIANT value;
    VariantInit(&value);
    first.hr = byCode->CodeToValue(Bstr(u"PROJECT_NAMES"), Bstr(u"PN_NAME"), 2, &value);
    if (value.vt == VT_BSTR) first.value = std::u16string(qv::BstrView(value.bstrVal));
    VariantClear(&value);
  });
  arrived.get_future().wait();
  std::jthread secondQuestion([&] {
    VariantArg apollo(u"Apollo");
    second.hr = byCode->ValueToCode(Bstr(u"PROJECT_NAMES"), Bstr(u"PN_NAME"), apollo, &second.code);
    const std::lock_guard guard(mutex);
    secondAnswered = true;
    changed.notify_all();
  });
  {
    std::unique_lock guard(mutex);
    // The limit only keeps a broken build from hanging; the order comes
    // from the two signals.
    changed.wait_for(guard, std::chrono::seconds(30), [&] { return waiting || secondAnswered; });
  }
  letGo.Now();
  firstQuestion.join();
  secondQuestion.join();

  EXPECT_EQ(first.hr, S_OK);
  EXPECT_EQ(first.value, u"Borealis");
  EXPECT_EQ(second.hr, S_OK) << "the second question did not wait for the pairs on the wire";
  EXPECT_EQ(second.code, 1);
  // The waiting question was answered by the same request.
  EXPECT_EQ(CallsOf(u"GetByCodeValue").size(), 1u);
}

}  // namespace
}  // namespace qv::testing
