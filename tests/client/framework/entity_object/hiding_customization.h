#pragma once
// A project customization that names the tables supporting data hiding,
// as an entity reads them when it is bound to its project.
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {

// A customization whose tables that support data hiding a test names; an
// empty name stands for an item that is no object.
class HidingCustomization : public RowsCustomization {
 public:
  std::vector<std::u16string> tables;

  HRESULT QueryDispatch(IDispatch** customization) override {
    IDispatch* made = NewList();
    CComPtr<IDispatch> list(made);
    made->Release();
    auto* object = new ScriptedObject();
    object->members[u"SupportsDataHidingFilterEntitiesTables"] = [list](const std::vector<VARIANT>&,
                                                                          VARIANT* result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = list.get();
      list->AddRef();
      return S_OK;
    };
    object->AddRef();
    *customization = object;
    return S_OK;
  }

 private:
  IDispatch* NewList() {
    auto* list = new ScriptedObject();
    const std::vector<std::u16string> names = tables;
    list->members[u"Count"] = [names](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(names.size());
      return S_OK;
    };
    list->members[u"Item"] = [names](const std::vector<VARIANT>& args, VARIANT* result) {
      const std::u16string& name = names.at(static_cast<std::size_t>(args.at(0).lVal - 1));
      if (name.empty()) {
        result->vt = VT_I4;
        result->lVal = 0;
        return S_OK;
      }
      VARIANT text;
      VariantInit(&text);
      CBstr(name).CopyToVariant(&text);
      result->vt = VT_DISPATCH;
      result->pdispVal = NewPropertyObject(u"Name", text);
      VariantClear(&text);
      return S_OK;
    };
    list->AddRef();
    return list;
  }
};

}  // namespace qv::testing
