#pragma once
// A loaded subtype as far as its ID goes, for the subtype look-ups.
#include "client/idl/entity_subtypes.h"
#include "platform/automation/bstr.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {

// A subtype whose ID (and name, where one is given) reads as given; a null
// ID fails to read.
class FakeSubtype final : public SilentDual<IEntitySubtype> {
 public:
  explicit FakeSubtype(const char16_t* id, const char16_t* name = nullptr) : id_(id), name_(name) {}

  HRESULT get_ID(BSTR* pVal) override {
    if (!id_) return E_FAIL;
    *pVal = SysAllocString(id_);
    return S_OK;
  }
  HRESULT get_Name(BSTR* pVal) override {
    if (!name_) return E_NOTIMPL;
    *pVal = SysAllocString(name_);
    return S_OK;
  }
  HRESULT get_Fields(IList**) override { return E_NOTIMPL; }
  HRESULT GetField(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetAttributeValue(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetAttributeValueByName(BSTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  const char16_t* id_;
  const char16_t* name_;
};

}  // namespace qv::testing
