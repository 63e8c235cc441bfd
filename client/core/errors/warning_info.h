#pragma once
// WarningInfo: one object per process through which a module hands a
// warning (a code and a message) to whoever asks next. Every creation
// returns the same object. Threads share it, so its state is locked.
#include <mutex>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/locks/ranked.h"

class CWarningInfo : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CWarningInfo, &CLSID_WarningInfo>,
                     public IWarningInfo {
 public:
  static constexpr bool kAggregatable = false;

  QV_INTERFACE_MAP_BEGIN(CWarningInfo)
    QV_INTERFACE(IWarningInfo)
  QV_INTERFACE_MAP_END()

  // The process's object, asked for riid.
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

  HRESULT SetWarning(LONG code, BSTR message, IUnknown* caller) override;
  // A record whose WARNINGS value holds a record with CODE and DESCRIPTION
  // becomes the warning; anything else leaves the stored one.
  HRESULT SetWarningFromFrec(BSTR frec, IUnknown* caller) override;
  HRESULT WarningExists(VARIANT_BOOL* exists) override;
  HRESULT GetWarning(LONG* code, BSTR* message) override;
  HRESULT GetCaller(IUnknown** caller) override;
  HRESULT ClearWarning() override;

 private:
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "server warning"};
  LONG code_ = 0;
  CBstr message_;
  CComPtr<IUnknown> caller_;
};

// The stored warning as the product error of its code and message (S_OK
// for no warning). Used after a post to report what the server warned of.
void ReadPendingWarning(HRESULT* result);
