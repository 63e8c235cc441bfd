#pragma once
// What the remoting tests share: a connected pair of channels in one
// process (the service exported as the server's root), and the comparison
// of values that crossed.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/remoting/channel.h"
#include "tests/platform/remoting/service_object.h"

namespace qv::remoting::testing {

inline bool SameValue(const VARIANT& a, const VARIANT& b);

inline bool SameArray(VARTYPE element, SAFEARRAY* a, SAFEARRAY* b) {
  if (!a || !b) return a == b;
  const UINT dims = SafeArrayGetDim(a);
  if (dims != SafeArrayGetDim(b)) return false;
  std::size_t total = 1;
  for (UINT d = 1; d <= dims; ++d) {
    LONG la = 0, lb = 0, ua = 0, ub = 0;
    SafeArrayGetLBound(a, d, &la);
    SafeArrayGetLBound(b, d, &lb);
    SafeArrayGetUBound(a, d, &ua);
    SafeArrayGetUBound(b, d, &ub);
    if (la != lb || ua != ub) return false;
    total *= static_cast<std::size_t>(ua - la + 1);
  }
  const UINT size = SafeArrayGetElemsize(a);
  auto* pa = static_cast<std::uint8_t*>(a->pvData);
  auto* pb = static_cast<std::uint8_t*>(b->pvData);
  for (std::size_t i = 0; i < total; ++i) {
    VARIANT va, vb;
    VariantInit(&va);
    VariantInit(&vb);
    if (element == VT_VARIANT) {
      if (!SameValue(*reinterpret_cast<VARIANT*>(pa + i * size), *reinterpret_cast<VARIANT*>(pb + i * size)))
        return false;
      continue;
    }
    va.vt = vb.vt = element;
    std::memcpy(&va.llVal, pa + i * size, size);
    std::memcpy(&vb.llVal, pb + i * size, size);
    if (!SameValue(va, vb)) return false;  // not cleared: the arrays own the elements
  }
  return true;
}

inline bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  if (a.vt & VT_ARRAY) return SameArray(a.vt & VT_TYPEMASK, a.parray, b.parray);
  switch (a.vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_BSTR:
      return (a.bstrVal == nullptr) == (b.bstrVal == nullptr) && BstrView(a.bstrVal) == BstrView(b.bstrVal);
    case VT_I1: case VT_UI1: return a.bVal == b.bVal;
    case VT_I2: case VT_UI2: case VT_BOOL: return a.iVal == b.iVal;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: return a.lVal == b.lVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8: case VT_DATE: return a.dblVal == b.dblVal;
    case VT_I8: case VT_UI8: case VT_CY: return a.llVal == b.llVal;
    default: return false;
  }
}

// A server channel exporting a fresh service and a client channel, joined
// by a socket pair.
class ChannelPair {
 public:
  ChannelPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    CComObject<CService>* object = nullptr;
    IRemoteService* root = CService::Make(&object);
    service = object;
    server = Channel::Create(fds[0], root);
    root->Release();  // the server channel holds it now
    client = Channel::Create(fds[1]);
  }
  ~ChannelPair() {
    client->Close();
    server->Close();
  }

  // The service as the client sees it.
  CComPtr<IRemoteService> Import() {
    CComPtr<IRemoteService> proxy;
    EXPECT_EQ(client->ImportRoot(IID_IRemoteService, reinterpret_cast<void**>(&proxy)), S_OK);
    return proxy;
  }

  CService* service = nullptr;  // owned by the server channel
  std::shared_ptr<Channel> server;
  std::shared_ptr<Channel> client;
};

}  // namespace qv::remoting::testing
