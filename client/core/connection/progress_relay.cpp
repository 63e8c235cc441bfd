/*
 * Passes the progress calls of a server link on to the connection, unless the relay is detached or
 * the shared gate is closed. Detaching sets a flag at once, while closing the gate waits for calls
 * running on other threads.
 */
#include "client/core/connection/progress_relay.h"

HRESULT CProgressRelay::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IQvProgressNotify) {
    *ppv = static_cast<IQvProgressNotify*>(this);
  } else if (riid == IQvCallAttention::kIid) {
    *ppv = static_cast<IQvCallAttention*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CProgressRelay::Release() {
  const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

template <class Call>
HRESULT CProgressRelay::Forward(Call&& call) {
  // The target's result is dropped and S_OK returned either way, so the link cannot tell a
  // delivered call from one that went nowhere.
  if (!detached_.load(std::memory_order_acquire)) gate_->Pass(call);
  return S_OK;
}

HRESULT CProgressRelay::OnProgress(LONG Current, LONG Total, BSTR Message) {
  return Forward([&](IQvProgressNotify* t) { t->OnProgress(Current, Total, Message); });
}

HRESULT CProgressRelay::OnDataAvailable(ULONG ErrorCode) {
  return Forward([&](IQvProgressNotify* t) { t->OnDataAvailable(ErrorCode); });
}

HRESULT CProgressRelay::OnServerProgress(LONG Time, BSTR Message) {
  return Forward([&](IQvProgressNotify* t) { t->OnServerProgress(Time, Message); });
}

HRESULT CProgressRelay::OnMessage(BSTR Message) {
  return Forward([&](IQvProgressNotify* t) { t->OnMessage(Message); });
}

HRESULT CProgressRelay::FollowsRunningCalls() {
  if (detached_.load(std::memory_order_acquire)) return S_FALSE;
  return gate_->FollowsRunningCalls() ? S_OK : S_FALSE;
}

bool CProgressGate::OnlyThisThreadCalling() const {
  // The multiset has one entry per running call, so nested calls count separately. With two
  // entries of this thread and one of another, 3 differs from 2 and Close waits.
  return calling_.size() == calling_.count(std::this_thread::get_id());
}

void CProgressGate::Close() {
  std::unique_lock lock(lock_);
  // Cleared before the wait, so no new call can enter while the lock is released for the running
  // ones to finish.
  target_ = nullptr;
  idle_.wait(lock, [this] { return OnlyThisThreadCalling(); });
}
