/*
 * Sets up a link against the loopback gateway and records its callbacks as lines of text. The
 * LinkTest constructor creates the link and advises the sink; a test then calls Open or
 * OpenAndLogin and wraps calls that may fail in Run, which turns an exception into a code and a
 * message. Callbacks may come on the link's own threads: they pass through Add into events_ under
 * mutex_, and the test reads copies through Events, Texts or AwaitEvent. At the end the link is
 * closed before the sink is released.
 */
#include "tests/transport/link/link_fixture.h"

#include <fstream>

#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "transport/errors/exception_hresult.h"

namespace qv::transport::testing {
namespace {

// Takes the length from the BSTR, so a 0 inside the text is kept; null gives an empty text.
std::u16string Text(BSTR value) { return value ? std::u16string(value, SysStringLen(value)) : std::u16string(); }
std::u16string Number(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }
std::u16string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text::Utf8ToUtf16(text);
}

}  // namespace

void TestLink::Initialize() {
  TVuvAzadComObject::Initialize();
  for (const char16_t* function : {u"GetServerSettings", u"Login", u"Logout", u"DisconnectProject"})
    AddFunctionPath(function, u"/servlet/anonymous");
}

// --- RecordingSink -------------------------------------------------------------------

HRESULT RecordingSink::QueryInterface(REFIID riid, void** ppv) {
  // IUnknown goes out through one fixed base, because COM tells objects apart by that pointer and
  // this class has three interface bases.
  if (riid == IID_IUnknown || riid == IQvProgressNotify::kIid) {
    *ppv = static_cast<IQvProgressNotify*>(this);
  } else if (riid == IRequestReporter::kIid) {
    *ppv = static_cast<IRequestReporter*>(this);
  } else if (riid == IQvCallAttention::kIid && attention) {
    *ppv = static_cast<IQvCallAttention*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG RecordingSink::Release() {
  // Keeps the count in a local, as refs_ is gone after the delete.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

void RecordingSink::Add(std::u16string text) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({std::move(text), std::this_thread::get_id()});
  }
  // Notified after the lock is let go, so the woken waiter can take it at once.
  changed_.notify_all();
}

HRESULT RecordingSink::OnProgress(LONG current, LONG total, BSTR message) {
  Add(u"OnProgress " + Number(current) + u" " + Number(total) + u" " + Text(message));
  return S_OK;
}
HRESULT RecordingSink::OnDataAvailable(ULONG code) {
  Add(u"OnDataAvailable " + Hex(code));
  // Runs after the event is recorded and outside mutex_, so the hook may read or clear the events
  // without a deadlock.
  if (onDataAvailable) onDataAvailable(code);
  return S_OK;
}
HRESULT RecordingSink::OnServerProgress(LONG, BSTR message) {
  Add(u"OnServerProgress " + Text(message));
  return S_OK;
}
HRESULT RecordingSink::OnMessage(BSTR message) {
  Add(u"OnMessage " + Text(message));
  return S_OK;
}
HRESULT RecordingSink::OnSendingRequestToServer(LONG sessionId, LONG projectSessionId, BSTR requestId,
                                                BSTR requestType) {
  Add(u"Sending " + Number(sessionId) + u" " + Number(projectSessionId) + u" " + Text(requestId) + u" " +
      Text(requestType));
  return S_OK;
}
HRESULT RecordingSink::OnReceivedResponseFromServer(LONG sessionId, LONG projectSessionId, BSTR requestId,
                                                    BSTR requestType) {
  Add(u"Received " + Number(sessionId) + u" " + Number(projectSessionId) + u" " + Text(requestId) + u" " +
      Text(requestType));
  return S_OK;
}
HRESULT RecordingSink::UpdateRequestPerformanceInfo(BSTR requestId, BSTR info) {
  Add(u"Performance " + Text(requestId) + u" " + Text(info));
  return S_OK;
}

std::vector<RecordingSink::Event> RecordingSink::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::u16string> RecordingSink::Texts(std::u16string_view prefix) const {
  std::vector<std::u16string> result;
  // Events() takes mutex_ itself; holding it here as well would deadlock, since std::mutex is not
  // recursive.
  for (const Event& event : Events())
    if (event.text.rfind(prefix, 0) == 0) result.push_back(event.text);
  return result;
}

std::optional<RecordingSink::Event> RecordingSink::AwaitEvent(std::u16string_view prefix) {
  std::unique_lock lock(mutex_);
  std::optional<Event> found;
  // The condition is tested before the first wait, so an event already recorded counts at once.
  // The earliest match is returned: call Clear first to wait for a new one.
  changed_.wait_for(lock, std::chrono::seconds(10), [&] {
    for (const Event& event : events_)
      if (event.text.rfind(prefix, 0) == 0) {
        found = event;
        return true;
      }
    return false;
  });
  return found;
}

void RecordingSink::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

// --- LinkTest ------------------------------------------------------------------------

LinkTest::LinkTest() {
  link_ = TVuvAzadComObject::Create<TestLink>();
  // Cookies of one test never reach the next.
  link_->InitInstConnSettStorages();
  sinkCookie_ = link_->Advise(static_cast<IQvProgressNotify*>(sink_));
}

LinkTest::~LinkTest() {
  link_->Close();
  link_.reset();
  // Gives up the fixture's own reference, the one refs_ starts with, once the link has been let
  // go.
  sink_->Release();
}

void LinkTest::PutIni(const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is written out before
  // PutIni returns.
  std::ofstream(windows_ / "pellanor.ini") << text;
}

void LinkTest::Open() { link_->QvapiInit(InitText()); }

void LinkTest::OpenAndLogin(long long sessionId, std::u16string token, long long pingInterval,
                            long long onlyPingTimeout) {
  gateway_.Serve(u"Login", gateway::Answer()
                               .Text(u"welcome")
                               .Int(sessionId)
                               .Text(token)
                               .Int(pingInterval)
                               .Int(onlyPingTimeout));
  Open();
  std::u16string answer;
  link_->Login(u"{User: \"alice\"}", answer);
}

LinkTest::Failure LinkTest::Run(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& failure) {
    // Only a std::exception becomes a Failure; anything else thrown goes on to the test framework.
    return {HResultOfException(failure), failure.what()};
  }
  return {};
}

}  // namespace qv::transport::testing
