/*
 * Gives automation clients the actions of a shared map, either as a list or one by one by name.
 * Create ties a new object to the map, and both getters read from it. They clear their output
 * first and turn any exception into error 5000, since none may cross a COM call.
 */
#include "client/entities/customization/actions/actions_object.h"

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "platform/com/com_ptr.h"

HRESULT CCustomizationActionsObject::Create(std::shared_ptr<qv::customization::ActionMap> actions,
                                            IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComObject<CCustomizationActionsObject>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationActionsObject>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->actions_ = std::move(actions);
  // QueryInterface takes the reference that the caller receives.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

HRESULT CCustomizationActionsObject::get_Actions(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& action : actions_->All()) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The item borrows the map's pointer without a reference of its own, so it must not be
      // cleared.
      item.pdispVal = action.get();
      if (FAILED(hr = list->Add(item))) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_CustomizationActions, IID_ICustomizationActions);
  }
}

HRESULT CCustomizationActionsObject::get_Action(BSTR name, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // This local pointer releases its reference on return, so another is added for the caller
    // below.
    const CComPtr<ICustomizationAction4> action = actions_->Find(CBstr(name));
    if (!action) return Global::MakeQvError(1002, 238u, CLSID_CustomizationActions, IID_ICustomizationActions);
    *pVal = action.get();
    (*pVal)->AddRef();
    return S_OK;
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_CustomizationActions, IID_ICustomizationActions);
  }
}
