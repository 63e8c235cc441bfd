#pragma once
// IVuvazadObject: how the request, ping and invoker threads reach the
// server-link object that started them. The threads hold it through a
// shared pointer, so the object outlives every thread that works for it.
// None of the operations takes the object's lock: they are called from
// those threads while the object's own caller may be inside a request.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/unknown.h"
#include "transport/settings/object_properties.h"
#include "transport/stats/vuvazad_statistics.h"

namespace qv::transport {

class TCertCallbacks;
class TRequestWorker;

// The request-reporter sinks of the object. The request thread tells them
// when a request goes out and when its answer is complete; they are called
// on that thread, and a sink that fails is skipped.
class TRequestReporterPoint {
 public:
  virtual void OnSendingRequestToServer(LONG sessionId, LONG projectConnectionId, std::u16string_view requestGuid,
                                        std::u16string_view functionName) = 0;
  virtual void OnReceivedResponseFromServer(LONG sessionId, LONG projectConnectionId,
                                            std::u16string_view requestGuid, std::u16string_view functionName) = 0;

 protected:
  ~TRequestReporterPoint() = default;
};

class IVuvazadObject {
 public:
  virtual ~IVuvazadObject() = default;

  // Callbacks to the client. `sink` is the callback interface of the
  // current request when the caller gave one, else null (every sink of
  // the object is called).
  virtual void DoOnProgress(std::u16string_view functionName, LONG current, LONG total, IUnknown* sink) = 0;
  virtual void DoFuncFailure(HRESULT code, IUnknown* sink) = 0;
  virtual void DoFuncSuccess(IUnknown* sink) = 0;
  virtual void DoOnServerProgress(LONG time, std::u16string_view text, IUnknown* sink) = 0;
  virtual void DoOnMessage(std::u16string_view text) = 0;
  virtual void DoOnDisconnected() = 0;

  // A copy of the object's connection settings as they are now.
  virtual VuvazadObjectProperties GetProperties() = 0;
  virtual TVuvazadStatistics& GetStatistics() = 0;
  virtual TRequestReporterPoint& GetConnectionPoint() = 0;
  virtual std::shared_ptr<TCertCallbacks> GetCertCallbacks() = 0;
  // Parent of the component's dialogs; 0 for none.
  virtual std::uintptr_t GetOwnerWindow() = 0;

  // The object's cookie store, for its server.
  virtual void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headers) = 0;
  virtual void GetCookieFromStore(std::u16string& text) = 0;

  // The threads the object's requests run on; null to give each request
  // a thread of its own.
  virtual TRequestWorker* RequestWorker() { return nullptr; }
};

using VuvazadObjectPtr = std::shared_ptr<IVuvazadObject>;

}  // namespace qv::transport
