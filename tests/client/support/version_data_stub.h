#pragma once
// The version data of one entity as the version-control subsystem hands it
// out, early-bound: its number, whether it is the current version and,
// when named, who has it checked out.
#include "client/idl/versions.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {

class VersionDataStub final : public SilentDual<IVersionData> {
 public:
  VersionDataStub(bool current, LONG number, const char16_t* checkedOutBy = nullptr)
      : current_(current), number_(number), checkedOutBy_(checkedOutBy) {}
  HRESULT get_VersionNumber(LONG* pVal) override {
    *pVal = number_;
    return S_OK;
  }
  HRESULT get_IsCurrent(VARIANT_BOOL* pVal) override {
    *pVal = current_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_CheckInDate(VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_CheckOutDate(VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_CheckInComment(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_CheckOutComment(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_CheckedInBy(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_CheckedOutBy(BSTR* pVal) override {
    if (!checkedOutBy_) return E_NOTIMPL;
    *pVal = SysAllocString(checkedOutBy_);
    return S_OK;
  }
  HRESULT get_IsCheckedOut(VARIANT_BOOL*) override { return E_NOTIMPL; }

 private:
  const bool current_;
  const LONG number_;
  const char16_t* const checkedOutBy_;
};

}  // namespace qv::testing
