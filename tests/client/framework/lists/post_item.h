#pragma once
// A stand-in for an item of a list that takes part in the list's post the
// way an entity does: it gives a fixed POST record (running a hook first,
// when a test sets one) and leaves sending and answering to each test.
#include <functional>
#include <string>
#include <utility>

#include "client/idl/entity_base.h"
#include "platform/automation/bstr.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {

class PostItem : public CountedObject<IDispatch, _IBaseFieldPost> {
 public:
  explicit PostItem(std::u16string record) : record_(std::move(record)) {}

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT _BeforePost_(BSTR, BSTR* record, IDispatch*, LONG) override {
    if (beforePost) std::exchange(beforePost, nullptr)();
    *record = SysAllocString(u"{METHOD:POST}");
    return S_OK;
  }
  HRESULT BuildPostRecord(BSTR records, BSTR* appended) override {
    *appended = SysAllocString((std::u16string(qv::BstrView(records)) + record_).c_str());
    return S_OK;
  }

  // Runs once, the next time the list asks the item for its record.
  std::function<void()> beforePost;

 private:
  std::u16string record_;
};

}  // namespace qv::testing
