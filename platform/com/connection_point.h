#pragma once
// Connection points: how an object raises events to the sinks that clients
// advise on it.
//
// A ConnectionPoint keeps its sinks in an array under a lock of its own.
// Advise asks the sink for the point's event interface and keeps that
// pointer; events are raised on a snapshot of the array taken under the
// lock and called without it, so a sink may advise or unadvise from inside
// an event and events may come from any thread.
#include <cstddef>
#include <limits>
#include <mutex>
#include <span>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown* pUnk;  // the sink's event interface, one reference for the receiver
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("B196B287-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

 protected:
  ~IEnumConnections() = default;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("B196B285-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPoint : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("B196B286-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  // CONNECT_E_CANNOTCONNECT when the sink lacks the event interface,
  // CONNECT_E_ADVISELIMIT when the point takes no more sinks.
  virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie the point does not hold.
  virtual HRESULT Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("B196B284-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  // CONNECT_E_NOCONNECTION when the object has no point for the interface.
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

inline constexpr const IID& IID_IEnumConnections = IEnumConnections::kIid;
inline constexpr const IID& IID_IEnumConnectionPoints = IEnumConnectionPoints::kIid;
inline constexpr const IID& IID_IConnectionPoint = IConnectionPoint::kIid;
inline constexpr const IID& IID_IConnectionPointContainer = IConnectionPointContainer::kIid;

namespace qv::com {

// One connection point, a part of the object that owns it: it lives and
// dies with its container, and its reference count is the container's.
class ConnectionPoint final : public IConnectionPoint {
 public:
  static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

  ConnectionPoint(IConnectionPointContainer* container, const IID& iid, std::size_t max_sinks = kUnlimited);
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint();  // releases the sinks still advised

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  const IID& Interface() const { return iid_; }

  // The sinks advised at this moment, each as its event interface with a
  // reference of its own. For points whose interface is a vtable interface,
  // the owner calls the members itself on this snapshot.
  std::vector<CComPtr<IUnknown>> Sinks() const;

  // For a dispatch event interface: calls Invoke(id, DISPATCH_METHOD) on
  // every sink of the snapshot in the order they were advised. args are in
  // natural order; a by-reference argument lets each sink see and change
  // what the earlier ones answered (a veto). What the sinks return is not
  // looked at.
  void Raise(DISPID id, std::span<const VARIANT> args = {}) const;

 private:
  struct Sink {
    DWORD cookie;
    IUnknown* itf;  // the sink's event interface, one reference held
  };

  IConnectionPointContainer* container_;
  IID iid_;
  std::size_t max_sinks_;
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "connection point sinks"};
  std::vector<Sink> sinks_;
  DWORD next_cookie_ = 1;
};

// IConnectionPointContainer over the connection points an object owns, in
// the order the object adds them.
class ConnectionPointContainer : public IConnectionPointContainer {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

 protected:
  ConnectionPointContainer() = default;
  ~ConnectionPointContainer() = default;
  // Called from the owner's constructor.
  void AddConnectionPoint(ConnectionPoint* point) { points_.push_back(point); }

 private:
  std::vector<ConnectionPoint*> points_;
};

}  // namespace qv::com
