#pragma once
// The class the end-to-end tests reach over the real transport: Add keeps
// a running total, answers through an in-out text and raises Added to the
// sinks advised from the client; Hold tells a named pipe that a call is
// inside and never returns, so a test can end the server mid-call.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/automation/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/text/utf.h"
#include "tests/platform/local_server/support/tally.h"

namespace qv::local_server::testing {

// Served from the test library by the surrogate host.
inline constexpr CLSID CLSID_HostedTally = qv::GuidFrom("3C8E5A20-6D41-4B7F-9A12-0E5D7C4B2A05");

template <const CLSID* Clsid>
class CTally : public CComObjectRootEx<CComMultiThreadModel>,
               public CComCoClass<CTally<Clsid>, Clsid>,
               public IDispatchImpl<ITally>,
               public qv::com::ConnectionPointContainer {
 public:
  QV_INTERFACE_MAP_BEGIN(CTally)
    QV_INTERFACE(ITally)
    QV_INTERFACE_AS(IDispatch, ITally)
    QV_INTERFACE(IConnectionPointContainer)
  QV_INTERFACE_MAP_END()

  CTally() { AddConnectionPoint(&events_); }

  HRESULT Add(LONG amount, BSTR* note, LONG* total) override {
    *total = (total_ += amount);
    const std::u16string answer = u"[" + std::u16string(BstrView(*note)) + u"]";
    SysFreeString(*note);
    *note = AllocBstr(answer);
    VARIANT args[1];
    VariantInit(&args[0]);
    args[0].vt = VT_I4;
    args[0].lVal = *total;
    events_.Raise(1, args);
    return S_OK;
  }

  HRESULT ServerPid(LONG* pid) override {
    *pid = static_cast<LONG>(getpid());
    return S_OK;
  }

  HRESULT Hold(BSTR signal_path) override {
    const std::string path = text::Utf16ToUtf8(BstrView(signal_path));
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return E_INVALIDARG;
    const std::string line = "inside " + std::to_string(getpid()) + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
    for (;;) pause();
  }

 private:
  std::atomic<LONG> total_{0};
  qv::com::ConnectionPoint events_{this, DIID__DTallyEvents};
};

}  // namespace qv::local_server::testing
