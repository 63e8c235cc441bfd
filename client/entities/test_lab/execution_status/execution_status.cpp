#include "client/entities/test_lab/execution_status/execution_status.h"

#include <mutex>
#include <utility>

#include "platform/com/enum_variant.h"
#include "platform/com/enumerator.h"

namespace {

using Enum =
    CComEnumOnSTL<IEnumVARIANT, VARIANT, CExecutionStatusItem::Copy, std::vector<CExecutionStatusItem>>;

// The object lock, for std::lock_guard.
class ObjectLock {
 public:
  explicit ObjectLock(CExecutionStatus& status) : status_(status) {}
  void lock() { status_.Lock(); }
  void unlock() { status_.Unlock(); }

 private:
  CExecutionStatus& status_;
};

}  // namespace

HRESULT CExecutionStatus::Create(IExecutionStatus** status) {
  if (!status) return E_POINTER;
  *status = nullptr;
  CComObject<CExecutionStatus>* made = nullptr;
  const HRESULT hr = CComObject<CExecutionStatus>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  *status = made;
  return S_OK;
}

HRESULT CExecutionStatus::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  *count = static_cast<LONG>(items_.size());
  return S_OK;
}

HRESULT CExecutionStatus::get_Item(LONG index, VARIANT* item) {
  if (!item) return E_POINTER;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  // The position is checked before the slot is touched: a caller's value
  // there stays as it was on a bad position.
  if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return kInvalidIndex;
  VariantInit(item);
  return VariantCopy(item, &items_[static_cast<std::size_t>(index) - 1].Value());
}

HRESULT CExecutionStatus::get__NewEnum(IUnknown** items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  IEnumVARIANT* walker = nullptr;
  {
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    const HRESULT hr = Enum::Create(static_cast<IExecutionStatus*>(this), items_, &walker);
    if (FAILED(hr)) return hr;
  }
  *items = walker;
  return S_OK;
}

void CExecutionStatus::SetItems(std::vector<CExecutionStatusItem> items) {
  std::vector<CExecutionStatusItem> was;
  {
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    was.swap(items_);
    items_ = std::move(items);
  }
  // The values let go without the lock: an object among them may run code
  // of its own when it goes.
}
