#include "transport/api/rem_api_link.h"

#include <cstdio>

#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
#include "transport/idl/callbacks.h"

namespace qv::transport {

void TJWebRemApiLink::Initialize() {
  TVuvAzadComObject::Initialize();
  char line[64];
  std::snprintf(line, sizeof line, "fFunctionPaths[0x%llX].Initialize",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
  shared::TransportLog().Log(text::Utf8ToUtf16(line));
  // Opening and closing a session happen before the client has a session
  // servlet of its own.
  for (const char16_t* function : {u"GetServerSettings", u"Login", u"Logout", u"DisconnectProject"})
    AddFunctionPath(function, u"/servlet/anonymous");
  shared::TransportLog().Log(u"[TJWebRemApiLink.Initialize] Done");
}

IID TJWebRemApiLink::EventInterface() const { return IQvProgressNotify::kIid; }

std::vector<CComPtr<IUnknown>> TJWebRemApiLink::Sinks() const {
  std::vector<CComPtr<IUnknown>> result = TVuvAzadComObject::Sinks();
  std::vector<CComPtr<IUnknown>> clients = sinks_.Get();
  // Usually only the clients' (a connection's relay): taken as they come.
  if (result.empty()) return OncePerObject(std::move(clients));
  for (auto& sink : clients) result.push_back(std::move(sink));
  return OncePerObject(std::move(result));
}

}  // namespace qv::transport
