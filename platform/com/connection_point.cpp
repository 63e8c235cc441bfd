/*
 * Registers event sinks under cookies and calls them back. A client finds a point through the
 * container by interface id, then Advise trades its sink for a cookie that Unadvise later takes
 * back. The registration calls and the two readers, EnumConnections and Sinks, share sinks_ under
 * mutex_, while Raise works on the copy that Sinks returns.
 */
#include "platform/com/connection_point.h"

#include <algorithm>

#include "platform/com/dispatch_driver.h"
#include "platform/com/enumerator.h"
#include "platform/com/object.h"

namespace qv::com {
namespace {

// Copy policy for the sink enumerator: a filled CONNECTDATA owns one reference to its pUnk, which
// destroy gives back.
struct CopyConnectData {
  static void init(CONNECTDATA* p) { *p = CONNECTDATA{nullptr, 0}; }
  static HRESULT copy(CONNECTDATA* to, const CONNECTDATA* from) {
    *to = *from;
    if (to->pUnk) to->pUnk->AddRef();
    return S_OK;
  }
  static void destroy(CONNECTDATA* p) {
    if (p->pUnk) p->pUnk->Release();
    p->pUnk = nullptr;
  }
};

}  // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, const IID& iid, std::size_t max_sinks)
    : container_(container), iid_(iid), max_sinks_(max_sinks) {}

ConnectionPoint::~ConnectionPoint() {
  // The array holds raw pointers, so the reference Advise obtained for each sink has to be given
  // back by hand.
  for (const Sink& s : sinks_) s.itf->Release();
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// A client holding just the point keeps the whole object alive. container_ itself is uncounted,
// since a counted pointer back to the owner would be a cycle.
ULONG ConnectionPoint::AddRef() { return container_->AddRef(); }
ULONG ConnectionPoint::Release() { return container_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  *ppCPC = container_;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  // Cleared before the checks, so a failed call leaves 0, which is never a valid cookie.
  if (pdwCookie) *pdwCookie = 0;
  if (!pUnkSink || !pdwCookie) return E_POINTER;
  void* itf = nullptr;
  // Asked before the lock is taken, as this runs the sink's code. The reference it brings either
  // moves into sinks_ or is released at the end.
  if (FAILED(pUnkSink->QueryInterface(iid_, &itf)) || !itf) return CONNECT_E_CANNOTCONNECT;
  IUnknown* sink = static_cast<IUnknown*>(itf);
  {
    std::lock_guard lock(mutex_);
    if (sinks_.size() < max_sinks_) {
      // After 0xFFFFFFFF the counter wraps to 0; the loop then skips 0 and tries 1, 2 and so on
      // until it meets a free value.
      DWORD cookie = next_cookie_++;
      // Cookies are never 0 and, after the counter wraps, never one in use.
      while (cookie == 0 ||
             std::any_of(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; })) {
        cookie = next_cookie_++;
      }
      sinks_.push_back({cookie, sink});
      *pdwCookie = cookie;
      return S_OK;
    }
  }
  sink->Release();
  return CONNECT_E_ADVISELIMIT;
}

// A Raise already running can still call this sink after Unadvise returns, because its snapshot
// holds a reference.
HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
  IUnknown* sink = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == dwCookie; });
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    sink = it->itf;
    sinks_.erase(it);
  }
  sink->Release();  // outside the lock: the sink's destruction may call back
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  using Enum = CComEnumOnSTL<IEnumConnections, CONNECTDATA, CopyConnectData, std::vector<CONNECTDATA>, NoModuleLock>;
  std::lock_guard lock(mutex_);
  std::vector<CONNECTDATA> items;
  items.reserve(sinks_.size());
  // These entries borrow the pointers without AddRef; the lock keeps the sinks advised, and so
  // alive, until Create returns.
  for (const Sink& s : sinks_) items.push_back({s.itf, s.cookie});
  return Enum::Create(nullptr, items, ppEnum);
}

std::vector<CComPtr<IUnknown>> ConnectionPoint::Sinks() const {
  std::lock_guard lock(mutex_);
  std::vector<CComPtr<IUnknown>> snapshot;
  snapshot.reserve(sinks_.size());
  // The reference is taken while the lock still keeps the sink in the array, so a later Unadvise
  // cannot free it under the caller.
  for (const Sink& s : sinks_) snapshot.emplace_back(s.itf);
  return snapshot;
}

void ConnectionPoint::Raise(DISPID id, std::span<const VARIANT> args) const {
  // The sinks are outside code that may wait for anything: no lock that
  // never stays held across a call may be held while they are called.
  qv::locks::AssertMayCallOut("events to the sinks");
  for (const CComPtr<IUnknown>& sink : Sinks()) {
    // The kept pointer is the event interface itself, which for a dispatch
    // event interface is an IDispatch.
    InvokeById(static_cast<IDispatch*>(sink.get()), id, DISPATCH_METHOD, args, nullptr);
  }
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  using Enum = CComEnumOnSTL<IEnumConnectionPoints, IConnectionPoint*, CopyInterface<IConnectionPoint>,
                             std::vector<IConnectionPoint*>, NoModuleLock>;
  const std::vector<IConnectionPoint*> items(points_.begin(), points_.end());
  return Enum::Create(nullptr, items, ppEnum);
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  for (ConnectionPoint* p : points_) {
    // If two points share an interface, the one added first is found.
    if (p->Interface() == riid) {
      p->AddRef();
      *ppCP = p;
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

}  // namespace qv::com
