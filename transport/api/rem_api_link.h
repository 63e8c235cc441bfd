#pragma once
// The link object behind the server class: the transport pipeline with the
// routes of the anonymous operations, answering to the progress interface
// of the server class and reaching the sinks its COM face collected.
#include <functional>
#include <mutex>

#include "transport/link/vuvazad_com_object.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

// Where a link finds its client's sinks while its COM face lives.
class SinkSource {
 public:
  using Provider = std::function<std::vector<CComPtr<IUnknown>>()>;
  void Set(Provider provider) {
    std::lock_guard lock(mutex_);
    provider_ = std::move(provider);
  }
  // Empty once the face is gone: threads that outlive it call nobody.
  std::vector<CComPtr<IUnknown>> Get() const {
    std::lock_guard lock(mutex_);
    return provider_ ? provider_() : std::vector<CComPtr<IUnknown>>{};
  }

 private:
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeafOuter, "link interface"};
  Provider provider_;
};

class TJWebRemApiLink final : public TVuvAzadComObject {
 public:
  TJWebRemApiLink() = default;
  SinkSource& Clients() { return sinks_; }
  std::vector<CComPtr<IUnknown>> Sinks() const override;

 protected:
  void Initialize() override;
  IID EventInterface() const override;
  std::u16string GatewayFileName() const override { return u"/wcomsrv.dll"; }
  std::u16string SessionServletPath() const override { return u"/servlet/qvservlet"; }

 private:
  SinkSource sinks_;
};

}  // namespace qv::transport
