#pragma once
// The error information that every raised error leaves on the thread: the
// usual description, source and help file, plus the details (the part of
// the message after the first "[ERR_SEP]").
#include <atomic>
#include <string>

#include "platform/automation/guid.h"
#include "platform/errors/errorinfo.h"

struct IQvErrorInfo : IErrorInfo {
  static constexpr IID kIid = qv::GuidFrom("DEBC6003-2ABE-4C93-A769-646F300A7986");

  // A new BSTR the caller frees (null when there are no details).
  virtual HRESULT get_Details(BSTR* details) = 0;

 protected:
  ~IQvErrorInfo() = default;
};

class CQvErrorInfo final : public IQvErrorInfo {
 public:
  static constexpr CLSID kClsid = qv::GuidFrom("5BC906B1-56F3-4DC0-A6BB-78440F908823");

  // Reference count 1, owned by the caller.
  CQvErrorInfo(std::u16string description, std::u16string details, std::u16string source);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetGUID(GUID* pGUID) override;
  HRESULT GetSource(BSTR* pBstrSource) override;
  HRESULT GetDescription(BSTR* pBstrDescription) override;
  HRESULT GetHelpFile(BSTR* pBstrHelpFile) override;
  HRESULT GetHelpContext(DWORD* pdwHelpContext) override;
  HRESULT get_Details(BSTR* details) override;

 private:
  ~CQvErrorInfo() = default;

  std::atomic<ULONG> refs_{1};
  std::u16string details_;
  std::u16string description_;
  std::u16string source_;
  // Carries the details as well, for readers that only know IErrorInfo.
  std::u16string helpFile_;
};
