#pragma once
// The link object behind the site administration class: its own gateway
// file and default servlet, the anonymous login servlet of administrators,
// the administration progress interface, and the owner window its requests
// hand to their dialogs.
#include <atomic>
#include <cstdint>

#include "transport/api/rem_api_link.h"

namespace qv::transport {

class TJWebDomApi final : public TVuvAzadComObject {
 public:
  TJWebDomApi() = default;
  SinkSource& Clients() { return sinks_; }
  std::vector<CComPtr<IUnknown>> Sinks() const override;
  std::uintptr_t GetOwnerWindow() override { return ownerWindow_; }
  void SetOwnerWindow(std::uintptr_t handle) { ownerWindow_ = handle; }

 protected:
  void Initialize() override;
  IID EventInterface() const override;
  std::u16string GatewayFileName() const override { return u"/wdomsrv.dll"; }
  std::u16string SessionServletPath() const override { return u"/servlet/qvsiteadminservlet"; }
  std::u16string DefaultServletPath() const override { return u"/servlet/qvsiteadminservlet"; }
  void InvokeOnProgress(IUnknown* sink, LONG current, LONG total, std::u16string_view text) override;
  void InvokeOnDataAvailable(IUnknown* sink, HRESULT code) override;
  void InvokeOnServerProgress(IUnknown* sink, LONG time, std::u16string_view text) override;
  void InvokeOnMessage(IUnknown* sink, std::u16string_view text) override;

 private:
  SinkSource sinks_;
  std::atomic<std::uintptr_t> ownerWindow_{0};
};

}  // namespace qv::transport
