// The error object that CreateErrorInfo hands out.
#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "platform/errors/errorinfo.h"

namespace {

// Holds the fields of one error behind two interfaces: the ICreateErrorInfo side writes them, the
// IErrorInfo side reads them, and both take mutex_ for the time of the access. The text accessors
// pass through Get and Set.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    // IUnknown is answered with the IErrorInfo base every time: both bases derive from IUnknown,
    // and COM tells objects apart by comparing that one pointer.
    if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
      *ppvObject = static_cast<IErrorInfo*>(this);
    } else if (riid == IID_ICreateErrorInfo) {
      *ppvObject = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppvObject = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    // Acquire-release ordering lets the thread that drops the last reference see the other
    // threads' writes before it deletes. The count goes into a local because no member may be read
    // after that.
    const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_POINTER;
    std::lock_guard lock(mutex_);
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* p) override { return Get(source_, p); }
  HRESULT GetDescription(BSTR* p) override { return Get(description_, p); }
  HRESULT GetHelpFile(BSTR* p) override { return Get(helpFile_, p); }
  HRESULT GetHelpContext(DWORD* p) override {
    if (!p) return E_POINTER;
    std::lock_guard lock(mutex_);
    *p = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID rguid) override {
    std::lock_guard lock(mutex_);
    guid_ = rguid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR s) override { return Set(source_, s); }
  HRESULT SetDescription(LPOLESTR s) override { return Set(description_, s); }
  HRESULT SetHelpFile(LPOLESTR s) override { return Set(helpFile_, s); }
  HRESULT SetHelpContext(DWORD value) override {
    std::lock_guard lock(mutex_);
    helpContext_ = value;
    return S_OK;
  }

 private:
  // Private, so that only Release can end the object's life.
  ~ErrorObject() = default;

  // The reference to the field is bound before the lock is taken, but its text is read only under
  // the lock.
  HRESULT Get(const std::u16string& field, BSTR* out) {
    if (!out) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (field.empty()) {
      *out = nullptr;
      return S_OK;
    }
    *out = qv::AllocBstr(field);
    // Null comes with S_OK for an empty field and with E_OUTOFMEMORY for a failed allocation, so a
    // caller has to test the HRESULT, not the pointer.
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Set(std::u16string& field, LPOLESTR text) {
    std::lock_guard lock(mutex_);
    if (text) {
      field = text;
    } else {
      field.clear();
    }
    return S_OK;
  }

  // The object may be shared between threads once it is handed out.
  std::atomic<ULONG> references_{1};
  std::mutex mutex_;
  GUID guid_{};
  std::u16string source_;
  std::u16string description_;
  std::u16string helpFile_;
  DWORD helpContext_ = 0;
};

}  // namespace

// The object starts with a count of one, and that reference passes to the caller, so no AddRef is
// needed here.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = new (std::nothrow) ErrorObject();
  return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}
