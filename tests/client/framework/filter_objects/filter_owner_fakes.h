#pragma once
// A factory and a history for filter objects: what the filter asks of them
// is recorded (the texts of its list requests, the lists it refreshes) and
// each list they answer is a new list object.
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/framework/filter_objects/filter_create.h"
#include "client/idl/fields.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

namespace qv::testing {

// A field of the factory's Fields list: only its name is read.
class CNamedField : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IQvField> {
 public:
  QV_INTERFACE_MAP_BEGIN(CNamedField)
    QV_INTERFACE(IQvField)
    QV_INTERFACE_AS(IDispatch, IQvField)
  QV_INTERFACE_MAP_END()
  HRESULT get_Name(BSTR* pVal) override {
    *pVal = name.AllocSysString();
    return S_OK;
  }
  HRESULT get_Type(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Property(IDispatch**) override { return E_NOTIMPL; }
  HRESULT IsValidValue(VARIANT, IDispatch*) override { return E_NOTIMPL; }
  CBstr name;
};

inline CComPtr<IList> NewList() {
  CComPtr<IList> list;
  CVariantList::CreateList(&list);
  return list;
}

class FakeFilterFactory final : public IFilterFactory, public std::enable_shared_from_this<FakeFilterFactory> {
 public:
  explicit FakeFilterFactory(std::shared_ptr<IFilterFields> filterFields, bool hierarchy = false)
      : fields_(std::move(filterFields)), hierarchy_(hierarchy) {}

  HRESULT NewList(const CBstr& filterText, IList** list) override {
    sent.push_back(filterText.Str());
    if (duringList) std::exchange(duringList, {})();
    if (FAILED(listResult)) return listResult;
    return qv::testing::NewList().CopyTo(list);
  }
  HRESULT RefreshList(IList* list) override {
    refreshed.push_back(list);
    return refreshResult;
  }
  HRESULT Fields(IList** list) override {
    CComPtr<IList> made = qv::testing::NewList();
    for (const std::u16string& name : fieldNames) {
      CComObject<CNamedField>* field = nullptr;
      CComObject<CNamedField>::CreateInstance(&field);
      field->name = CBstr(name);
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = field;
      field->AddRef();
      made->Add(item);
      VariantClear(&item);
    }
    return made.CopyTo(list);
  }
  HRESULT NewFilter(IDispatch** filter) override {
    ++filtersMade;
    return hierarchy_ ? CreateHierarchyFilter(shared_from_this(), CBstr(u"BUG"), fields_, filter)
                      : CreateFactoryFilter(shared_from_this(), CBstr(u"BUG"), fields_, filter);
  }
  HRESULT EntityTypes(ISupportEntityTypes** types) override {
    if (!entityTypes) return E_NOINTERFACE;
    *types = entityTypes;
    entityTypes->AddRef();
    return S_OK;
  }

  std::vector<std::u16string> sent;       // the filter text of every list request
  std::vector<IList*> refreshed;          // the lists asked to refresh
  std::vector<std::u16string> fieldNames{u"BG_BUG_ID", u"BG_STATUS", u"BG_SUMMARY"};
  HRESULT listResult = S_OK;
  HRESULT refreshResult = S_OK;
  int filtersMade = 0;
  std::function<void()> duringList;  // runs once, inside the next list request
  ISupportEntityTypes* entityTypes = nullptr;  // not held

 private:
  std::shared_ptr<IFilterFields> fields_;
  bool hierarchy_;
};

class FakeFilterHistory final : public IFilterHistory {
 public:
  HRESULT NewList(const CBstr& filterText, IList** list) override {
    sent.push_back(filterText.Str());
    return qv::testing::NewList().CopyTo(list);
  }
  std::vector<std::u16string> sent;
};

}  // namespace qv::testing
