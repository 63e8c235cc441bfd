#include "tests/transport/http/http_fixture.h"

#include "platform/text/utf.h"
#include "tests/gateway/lib/signature.h"
#include "transport/http/proxy_getter.h"

namespace qv::transport::testing {

HttpFixture::HttpFixture() { ProcessProxyGetter().ResetCache(); }

HttpFixture::~HttpFixture() { ProcessProxyGetter().ResetCache(); }

void HttpFixture::PreparePost(TAdvWinHttp& http, const gateway::Gateway& gw, std::u16string_view function,
                              const std::string& url) {
  const std::string body = RequestBody(function);
  http.SetRaiseExceptions(false);
  http.SetURL(text::Utf8ToUtf16(url.empty() ? gw.TreatmentUrl() : url));
  http.SetMethod(u"POST");
  std::erase_if(http.RequestHeaders(), [](const std::u16string& line) { return line.rfind(u"X-QV-ID:", 0) == 0; });
  http.RequestHeaders().push_back(u"X-QV-ID: " +
                                  text::Utf8ToUtf16(gateway::Signature(gw.SignatureIdentifier(), body)));
  http.SetText(body);
}

EventRecorder::EventRecorder(TAdvWinHttp& http) {
  auto note = [this](const char* name) { return [this, name](TAdvWinHttp&) { names_.emplace_back(name); }; };
  http.OnClosingConnection = note("ClosingConnection");
  http.OnConnectedToServer = note("ConnectedToServer");
  http.OnConnectingToServer = note("ConnectingToServer");
  http.OnConnectionClosed = note("ConnectionClosed");
  http.OnIntermediateResponse = note("IntermediateResponse");
  http.OnNameResolved = note("NameResolved");
  http.OnReceivingResponse = note("ReceivingResponse");
  http.OnResponseReceived = note("ResponseReceived");
  http.OnRedirect = note("Redirect");
  http.OnRequestComplete = note("RequestComplete");
  http.OnRequestSent = note("RequestSent");
  http.OnResolvingName = note("ResolvingName");
  http.OnSendingRequest = note("SendingRequest");
  http.OnHeadersAvailable = note("HeadersAvailable");
  http.OnDataAvailable = note("DataAvailable");
  http.OnNeedAuth = note("NeedAuth");
  http.OnNeedProxyAuth = note("NeedProxyAuth");
  http.OnError = note("Error");
}

std::size_t EventRecorder::Count(const std::string& name) const {
  std::size_t n = 0;
  for (const std::string& e : names_) n += e == name ? 1 : 0;
  return n;
}

bool EventRecorder::InOrder(const std::vector<std::string>& names) const {
  std::size_t next = 0;
  for (const std::string& e : names_) {
    if (next < names.size() && e == names[next]) ++next;
  }
  return next == names.size();
}

std::string EventRecorder::Joined() const {
  std::string text;
  for (const std::string& e : names_) {
    if (!text.empty()) text += ' ';
    text += e;
  }
  return text;
}

}  // namespace qv::transport::testing
