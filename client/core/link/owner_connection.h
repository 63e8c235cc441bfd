#pragma once
// What the server link needs of the connection that opened its session:
// the client's version numbers for the session records, the item events
// of the connection's event sinks, the progress total of its progress
// events and the percentage they came to. The connection implements it
// and hands itself to QvapiInitEx.
//
// Contexts may outlive their connection (a factory a client still holds
// keeps its link), so they do not hold the connection itself but a shared
// handle that the connection empties when it goes: afterwards the link
// behaves as if it had no owner.
#include <atomic>
#include <memory>

#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

class IOwnerConnection;

// The shared handle of a connection; empty once the connection is gone.
class COwnerHandle {
 public:
  explicit COwnerHandle(IOwnerConnection* owner) : owner_(owner) {}
  IOwnerConnection* Get() const { return owner_.load(std::memory_order_acquire); }
  void Clear() { owner_.store(nullptr, std::memory_order_release); }

 private:
  std::atomic<IOwnerConnection*> owner_;
};

class IOwnerConnection {
 public:
  IOwnerConnection() : handle_(std::make_shared<COwnerHandle>(this)) {}
  IOwnerConnection(const IOwnerConnection&) = delete;
  IOwnerConnection& operator=(const IOwnerConnection&) = delete;

  // The client's extended product version (major, minor, sub, build); a
  // failure is that call's HRESULT.
  virtual HRESULT GetProductVersion(LONG* major, LONG* minor, LONG* sub, LONG* build) = 0;

  // The item events of the connection's event sinks, in the order of
  // advising. objectType is the entity's table name. OnAddingItem answers
  // VARIANT_FALSE as soon as one sink refuses (later sinks are not asked),
  // VARIANT_TRUE otherwise and without sinks.
  virtual VARIANT_BOOL FireOnAddingItem(const CBstr& objectType, const VARIANT& object) = 0;
  virtual void FireOnAddItem(const CBstr& objectType, const VARIANT& object) = 0;
  virtual void FireOnUpdateItem(const CBstr& objectType, const VARIANT& object) = 0;

  // The total that, when not 0, replaces the transport's total in the
  // percentage of the progress events.
  virtual void SetProgressTotal(LONG total) = 0;
  // The percentage the last progress report came to (0 before any): the
  // progress value an object reports while the link transfers for it.
  virtual LONG ProgressValue() = 0;

  // The connection object itself, for the services handed to extensions.
  virtual HRESULT GetConnectionObject(IDispatch** connection) = 0;

  const std::shared_ptr<COwnerHandle>& OwnerHandle() const { return handle_; }

 protected:
  // Call first thing in the implementation's destructor.
  ~IOwnerConnection() { handle_->Clear(); }
  // Contexts still alive stop reaching this connection.
  void DetachOwner() { handle_->Clear(); }

 private:
  std::shared_ptr<COwnerHandle> handle_;
};
