/*
 * Carries the customization's requests to the server and turns raised errors into HRESULTs. Two
 * implementations share the same three call helpers: one fetches the interface from the link for
 * each call, the other owns an interface cloned for a worker. Cloning either one gives the second
 * kind, so a worker's calls do not go through the link object. An answer is written only once its
 * call has succeeded.
 */
#include "client/entities/customization/customization_server.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/entities/customization/caught_error.h"
#include "platform/com/com_ptr.h"

namespace qv::customization {
namespace {

// Runs one server call; a raised error becomes a product error carrying
// its description.
template <class Fn>
HRESULT Guarded(Fn call) {
  try {
    call();
    return S_OK;
  } catch (...) {
    // CaughtError works on the exception being handled, so it has to be called inside the handler.
    return CaughtError(IID_NULL, IID_NULL);
  }
}

HRESULT DataCall(IQvServerApi* server, const CBstr& request, CBstr& answer) {
  return Guarded([&] {
    const qv::core::InText sent(request);
    qv::core::OutText received;
    // A failed HRESULT is raised so that it leaves the same way as any other error; the jump skips
    // MoveTo, and the caller's answer keeps what it held before the call.
    qv::ThrowIfFailed(server->GetProjectCustomizationData(sent, received.Out()));
    received.MoveTo(answer);
  });
}

HRESULT CommitCall(IQvServerApi* server, const CBstr& request, CBstr& answer) {
  return Guarded([&] {
    const qv::core::InText sent(request);
    qv::core::OutText received;
    qv::ThrowIfFailed(server->SetProjectCustomizationData(sent, received.Out()));
    received.MoveTo(answer);
  });
}

HRESULT NamedCall(IQvServerApi* server, const CBstr& operation, const CBstr& request, CBstr& answer) {
  return Guarded([&] {
    const qv::core::InText name(operation);
    const qv::core::InText sent(request);
    qv::core::OutText received;
    qv::ThrowIfFailed(server->GenericFRecCall(name, sent, received.Out()));
    received.MoveTo(answer);
  });
}

// A worker's own server interface.
class CApiServer final : public ICustomizationServer {
 public:
  explicit CApiServer(CComPtr<IQvServerApi> api) : api_(std::move(api)) {}
  HRESULT GetData(const CBstr& request, CBstr& answer) override { return DataCall(api_.get(), request, answer); }
  HRESULT SetData(const CBstr& request, CBstr& answer) override { return CommitCall(api_.get(), request, answer); }
  HRESULT Call(const CBstr& operation, const CBstr& request, CBstr& answer) override {
    return NamedCall(api_.get(), operation, request, answer);
  }
  HRESULT Clone(std::unique_ptr<ICustomizationServer>& copy) override {
    CComPtr<IQvServerApi> cloned;
    const HRESULT hr = api_->Clone(&cloned);
    if (FAILED(hr)) return hr;
    copy = std::make_unique<CApiServer>(std::move(cloned));
    return S_OK;
  }

 private:
  CComPtr<IQvServerApi> api_;
};

class CLinkServer final : public ICustomizationServer {
 public:
  explicit CLinkServer(CRemApiLinkXPtr link) : link_(std::move(link)) {}
  HRESULT GetData(const CBstr& request, CBstr& answer) override {
    IQvServerApi* server = nullptr;
    // Fetching the interface can raise, so it has its own Guarded step: its error is returned
    // before the pointer is used.
    const HRESULT hr = Guarded([&] { server = link_.operator->(); });
    return FAILED(hr) ? hr : DataCall(server, request, answer);
  }
  HRESULT SetData(const CBstr& request, CBstr& answer) override {
    IQvServerApi* server = nullptr;
    const HRESULT hr = Guarded([&] { server = link_.operator->(); });
    return FAILED(hr) ? hr : CommitCall(server, request, answer);
  }
  HRESULT Call(const CBstr& operation, const CBstr& request, CBstr& answer) override {
    IQvServerApi* server = nullptr;
    const HRESULT hr = Guarded([&] { server = link_.operator->(); });
    return FAILED(hr) ? hr : NamedCall(server, operation, request, answer);
  }
  HRESULT Clone(std::unique_ptr<ICustomizationServer>& copy) override {
    // Read with Server() and not the arrow operator, so a link without a server shows as null and
    // gives E_POINTER.
    IQvServerApi* server = link_.Server();
    if (!server) return E_POINTER;
    CComPtr<IQvServerApi> cloned;
    const HRESULT hr = server->Clone(&cloned);
    if (FAILED(hr)) return hr;
    if (!cloned) return E_POINTER;
    copy = std::make_unique<CApiServer>(std::move(cloned));
    return S_OK;
  }

 private:
  // A const copy: a change of link needs a new object from MakeLinkServer, as
  // CCustomizationService::Initialize makes.
  const CRemApiLinkXPtr link_;
};

}  // namespace

std::unique_ptr<ICustomizationServer> MakeLinkServer(const CRemApiLinkXPtr& link) {
  return std::make_unique<CLinkServer>(link);
}

}  // namespace qv::customization
