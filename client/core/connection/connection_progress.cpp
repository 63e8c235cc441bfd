// The relay of what the transport reports while a server call runs: its
// progress and end to the sinks of _DIProgressEvents (a server error code
// to those of _DIZephEvents), each request to those of
// _DIRequestReporterEvents. The transport calls in on the waiting caller's
// thread or on threads of its own, so none of this takes the object lock,
// and nothing that goes wrong in a sink reaches the transport. The events
// pass through one queue under the progress lock and reach the sinks in
// that order with the lock let go (QueueProgressEvent).
#include <algorithm>
#include <cstdint>
#include <utility>

#include "client/core/connection/connection.h"
#include "platform/system/clock.h"

namespace {

constexpr DISPID kOnProgress = 1;
constexpr DISPID kOnDataAvailable = 2;
constexpr DISPID kOnMessage = 4;
constexpr DISPID kOnSendingRequestToServer = 1;
constexpr DISPID kOnReceivedResponseFromServer = 2;
constexpr DISPID kUpdateRequestPerformanceInfo = 3;
constexpr DISPID kOnServerErrRecieved = 21;

// A server may describe its progress in as many steps as it likes; the
// caller's thread waits between them at most this long in all.
constexpr DWORD kServerProgressWaitLimitMs = 10000;

VARIANT Long(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT Text(BSTR value) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = value;
  return v;
}

// current x 100 / total, where a result outside 0..100 reads as 100.
LONG Percentage(LONG current, LONG total) {
  const std::uint64_t product = static_cast<std::uint64_t>(static_cast<std::int64_t>(current) * 100);
  const std::uint64_t quotient = product / static_cast<std::uint32_t>(total);
  return quotient > 100 ? 100 : static_cast<LONG>(quotient);
}

void Raise(const qv::com::ConnectionPoint& point, DISPID id, std::span<const VARIANT> args) {
  try {
    point.Raise(id, args);
  } catch (...) {
  }
}

}  // namespace

bool CQvConnection::ProgressClientsListen() const { return UsingProgress() && !progressEvents_.Sinks().empty(); }

void CQvConnection::SetProgressTotal(LONG total) {
  std::lock_guard lock(progressLock_);
  progressTotal_ = total;
}

LONG CQvConnection::ProgressValue() {
  std::lock_guard lock(progressLock_);
  return lastPercentage_;
}

void CQvConnection::RaiseProgress(LONG current, LONG total, BSTR message) {
  std::unique_lock lock(progressLock_);
  LONG percentage;
  // The total the link stores around a download rescales byte counts only:
  // a report whose own total is 100 is a percentage already (the
  // transport's start and end of a call, its estimates and the server's
  // steps), and dividing it by the download's bytes would read near 0.
  if (progressTotal_ != 0 && total != 100) {
    percentage = Percentage(current, progressTotal_);
  } else if (total != 0) {
    percentage = Percentage(current, total);
  } else {
    percentage = current > 100 || current < 0 ? 100 : current;
  }
  lastPercentage_ = percentage;
  if (suppressProgress_) return;
  CProgressEvent event(progressEvents_, kOnProgress);
  event.AddLong(percentage);
  event.AddLong(100);
  event.SetText(message);
  QueueProgressEvent(std::move(event), lock);
}

void CQvConnection::QueueProgressEvent(CProgressEvent event, std::unique_lock<qv::locks::RecursiveMutex>& lock) {
  progressQueue_.push_back(std::move(event));
  // One thread at a time delivers, so the sinks hear the events in the
  // order they were queued; the others leave theirs to it. The sinks run
  // with the lock let go: a sink that calls back into the connection takes
  // the object lock, which comes before this one.
  if (progressDelivering_) return;
  progressDelivering_ = true;
  while (!progressQueue_.empty()) {
    const CProgressEvent next = std::move(progressQueue_.front());
    progressQueue_.pop_front();
    lock.unlock();
    DeliverProgressEvent(next);
    lock.lock();
  }
  progressDelivering_ = false;
}

void CQvConnection::DeliverProgressEvent(const CProgressEvent& event) {
  VARIANT args[3];
  std::size_t count = 0;
  for (std::size_t i = 0; i < event.longCount; ++i) args[count++] = Long(event.longs[i]);
  if (event.hasText) args[count++] = Text(event.text.get());
  Raise(*event.point, event.id, std::span<const VARIANT>(args, count));
}

HRESULT CQvConnection::OnProgress(LONG Current, LONG Total, BSTR Message) {
  try {
    if (UsingProgress()) RaiseProgress(Current, Total, Message);
  } catch (...) {
  }
  return S_OK;
}

HRESULT CQvConnection::OnDataAvailable(ULONG ErrorCode) {
  try {
    if (!UsingProgress()) return S_OK;
    CProgressEvent event = ErrorCode != 0 ? CProgressEvent(zephEvents_, kOnServerErrRecieved)
                                          : CProgressEvent(progressEvents_, kOnDataAvailable);
    event.AddLong(static_cast<LONG>(ErrorCode & 0xFFFF));
    std::unique_lock lock(progressLock_);
    QueueProgressEvent(std::move(event), lock);
  } catch (...) {
  }
  return S_OK;
}

HRESULT CQvConnection::OnServerProgress(LONG Time, BSTR Message) {
  try {
    if (!UsingProgress()) return S_OK;
    const CBstr message(Message);
    if (message.IsEmpty() || message.View()[0] != u'{') {
      RaiseProgress(Time, 100, Message);
      return S_OK;
    }
    CFrec record(message);
    if (record.ReadRecord() != 1) return S_OK;
    const LONG size = record.GetLong(u"SIZE");
    if (size <= 0) return S_OK;
    const DWORD stepMs = size > 10 ? 0 : static_cast<DWORD>(10 / size) * 1000;
    DWORD waitLeft = kServerProgressWaitLimitMs;
    CFrec data(record.Get(u"DATA"));
    for (LONG number = 1; data.ReadRecord() == 1; ++number) {
      const DWORD wait = std::min(stepMs, waitLeft);
      waitLeft -= wait;
      if (wait > 0) qv::sys::SystemClock().Sleep(wait);
      RaiseProgress(number * 10, 100, CBstr(data.Get(u"STRING")));
    }
  } catch (...) {
  }
  return S_OK;
}

HRESULT CQvConnection::OnMessage(BSTR Message) {
  try {
    CProgressEvent event(progressEvents_, kOnMessage);
    event.SetText(Message);
    std::unique_lock lock(progressLock_);
    QueueProgressEvent(std::move(event), lock);
  } catch (...) {
  }
  return S_OK;
}

HRESULT CQvConnection::OnSendingRequestToServer(LONG LoginSessionId, LONG ProjectSessionId, BSTR RequestId,
                                                BSTR RequestType) {
  const VARIANT args[] = {Long(LoginSessionId), Long(ProjectSessionId), Text(RequestId), Text(RequestType)};
  Raise(reporterEvents_, kOnSendingRequestToServer, args);
  return S_OK;
}

HRESULT CQvConnection::OnReceivedResponseFromServer(LONG LoginSessionId, LONG ProjectSessionId, BSTR RequestId,
                                                    BSTR RequestType) {
  const VARIANT args[] = {Long(LoginSessionId), Long(ProjectSessionId), Text(RequestId), Text(RequestType)};
  Raise(reporterEvents_, kOnReceivedResponseFromServer, args);
  return S_OK;
}

HRESULT CQvConnection::UpdateRequestPerformanceInfo(BSTR RequestId, BSTR PerformanceInfo) {
  const VARIANT args[] = {Text(RequestId), Text(PerformanceInfo)};
  Raise(reporterEvents_, kUpdateRequestPerformanceInfo, args);
  return S_OK;
}
