/*
 * Records what request threads report to their link object and posts requests for the tests
 * through the real thread factory. The threads call in while the test reads, so the recorded lists
 * sit behind one mutex and are handed out as copies. Tests write the public fields without that
 * mutex, which is why they belong before the post. The fixture redirects the registry to a
 * temporary folder before it builds the HTTP component that all its requests share.
 */
#include "tests/transport/request/fake_link_object.h"

#include <cstdio>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "transport/wire/web_params.h"

namespace qv::transport::testing {

FakeLinkObject::FakeLinkObject() {
  // In seconds, under the same name that Metadata() puts into TimeoutName; the two have to match.
  properties.Timeouts.Set(u"CONNECTION_TIMEOUT", 120);
  properties.Proxy.BypassProxy();
}

VuvazadObjectProperties FakeLinkObject::GetProperties() {
  std::lock_guard lock(mutex_);
  return properties;
}

// Keeps matching lines whole, header name included. The prefix test is case-sensitive, so
// "set-cookie:" is passed over.
void FakeLinkObject::SetCookieFromHeadersToStore(const std::vector<std::u16string>& headers) {
  std::lock_guard lock(mutex_);
  for (const auto& line : headers)
    if (line.rfind(u"Set-Cookie:", 0) == 0) setCookies_.push_back(line);
}

// Replaces the caller's text, so an empty cookie clears it.
void FakeLinkObject::GetCookieFromStore(std::u16string& text) {
  std::lock_guard lock(mutex_);
  text = cookie;
}

// With the defaults of Metadata() the entry reads "send 7 3 <guid> <function>". Both directions
// share one list, so their order can be checked as well.
void FakeLinkObject::OnSendingRequestToServer(LONG sessionId, LONG projectConnectionId,
                                              std::u16string_view requestGuid, std::u16string_view functionName) {
  std::lock_guard lock(mutex_);
  reports_.push_back(u"send " + text::Utf8ToUtf16(std::to_string(sessionId) + " " + std::to_string(projectConnectionId)) +
                     u" " + std::u16string(requestGuid) + u" " + std::u16string(functionName));
}

void FakeLinkObject::OnReceivedResponseFromServer(LONG sessionId, LONG projectConnectionId,
                                                  std::u16string_view requestGuid, std::u16string_view functionName) {
  std::lock_guard lock(mutex_);
  reports_.push_back(u"received " +
                     text::Utf8ToUtf16(std::to_string(sessionId) + " " + std::to_string(projectConnectionId)) + u" " +
                     std::u16string(requestGuid) + u" " + std::u16string(functionName));
}

std::vector<std::u16string> FakeLinkObject::Reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<std::u16string> FakeLinkObject::SetCookieLines() const {
  std::lock_guard lock(mutex_);
  return setCookies_;
}

// registry_ is declared before registryEnv_, so the folder exists when its path is taken. The
// reset in the body runs with the variable already set.
RequestThreadTest::RequestThreadTest() : registryEnv_("QV_REGISTRY_ROOT", registry_.path()) {
  qv::registry::ResetForTesting();
  http_ = std::make_shared<TAdvWinHttp>();
}

// The body runs before the members are destroyed, so the variable and the folder are still there
// during the reset.
RequestThreadTest::~RequestThreadTest() { qv::registry::ResetForTesting(); }

TRequestMetadata RequestThreadTest::Metadata(std::u16string function, LONG sessionId) {
  TRequestMetadata m;
  // A server keeps answers by GUID: every request is a new one.
  char last[13];
  // Twelve hex digits and the terminator fill the 13 bytes exactly. The first request ends in
  // 70867728950E, the second in 70867728950F, the third in 708677289510.
  std::snprintf(last, sizeof last, "%012llX", 0x70867728950EULL + static_cast<unsigned long long>(requests_++));
  m.RequestGuid = u"0F8FAD5B-D9CB-469F-A165-" + text::Utf8ToUtf16(last);
  m.FunctionName = std::move(function);
  m.SessionId = sessionId;
  m.SessionToken = u"token";
  m.ProjectConnectionId = 3;
  m.SequenceNumber = 42;
  m.TimeoutName = u"CONNECTION_TIMEOUT";
  m.ExecutionMode = u"NOT_SPECIFIED";
  return m;
}

std::u16string RequestThreadTest::RequestText(const TRequestMetadata& metadata, const InvokeValues& inputs) {
  return QvWebParamsString::BuildRequestText(metadata, inputs, {InvokeValue::OfKind(kWideTextKind)});
}

std::u16string RequestThreadTest::Url() const { return text::Utf8ToUtf16(gateway_.TreatmentUrl()); }

std::shared_ptr<THttpThr> RequestThreadTest::Post(const TRequestMetadata& metadata, TRequestOptions options,
                                                  std::optional<std::u16string> url) {
  THTTPThreadFactory factory;
  // The text is built from the same metadata as the thread, so both carry one GUID.
  return factory.CreateThread(object_, http_, options, metadata, RequestText(metadata), url.value_or(Url()));
}

}  // namespace qv::transport::testing
