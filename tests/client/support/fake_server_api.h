#pragma once
// A stand-in for the transport's server interface. Every member answers
// E_NOTIMPL until a test installs a handler for it:
//   QV_FAKE_SERVER_ON(fake, GetQvParam, [](BSTR request, BSTR* answer) { ... });
// The members are written from the interface's generated header at build
// time (server_api_fake.cmake), so the fake cannot drift from it; their
// definitions are compiled once, in the fake's library (qv_test_server_api_fake).
#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "transport/idl/server_api.h"

namespace qv::testing {

class FakeServerApi : public IQvServerApi4 {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IQvServerApi::kIid || riid == IQvServerApi2::kIid ||
        riid == IQvServerApi3::kIid || riid == IQvServerApi4::kIid) {
      *ppv = static_cast<IQvServerApi4*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // Counted only so tests can see that references are given back; the
  // test owns the object.
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return --count_; }
  ULONG References() const { return count_; }

  // Installs the handler of one member; its signature is the member's.
  template <auto Member, class F>
  void On(const char* name, F handler) {
    const std::lock_guard lock(lock_);
    handlers_[name] = HandlerOf(Member, std::move(handler));
  }

#include "tests/client/support/fake_server_api_members.inc"

 private:
  template <class C, class... A, class F>
  static std::any HandlerOf(HRESULT (C::*)(A...), F handler) {
    return std::function<HRESULT(A...)>(std::move(handler));
  }

  template <class C, class... A>
  static std::function<HRESULT(A...)> Empty(HRESULT (C::*)(A...)) {
    return {};
  }

  template <auto Member, class... A>
  HRESULT Call(const char* name, A... args) {
    decltype(Empty(Member)) handler;
    {
      const std::lock_guard lock(lock_);
      const auto found = handlers_.find(name);
      if (found == handlers_.end()) return E_NOTIMPL;
      handler = std::any_cast<decltype(handler)>(found->second);
    }
    return handler(args...);
  }

  std::atomic<ULONG> count_{0};
  std::mutex lock_;
  std::map<std::string, std::any> handlers_;
};

}  // namespace qv::testing

#define QV_FAKE_SERVER_ON(fake, member, ...) (fake).On<&IQvServerApi4::member>(#member, __VA_ARGS__)
