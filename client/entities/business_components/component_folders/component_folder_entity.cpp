/*
 * Holds what a folder does beyond the simple-key entity: checks its name on a put, supplies the
 * columns for its creation, builds its path and hands out its two child factories. put_Field and
 * GetPath run their work inside RaisedAsOwn, so that a failing result and an exception leave by
 * the same way. The path is built by climbing through the parent folders, fetched from a folder
 * factory.
 */
#include "client/entities/business_components/component_folders/component_folder_entity.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/entities/business_components/components/component_name_rule.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/system/critical_section.h"

namespace {

constexpr LONG kUnknownError = 5000;

}  // namespace

HRESULT CQvBaseComponentFolder::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"FC_NAME")};
  return S_OK;
}

HRESULT CQvBaseComponentFolder::GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs) {
  pairs = {{CBstr(u"FC_FATHER_ID"), CBstr(u"OWNER_ID")}};
  return S_OK;
}

HRESULT CQvBaseComponentFolder::InitNewFolder(LONG parentId) {
  // 0 still counts as a parent: with 0, FC_FATHER_ID is loaded as 0; with -1 it is left unset.
  if (parentId < 0) return S_OK;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  SetLoadedFieldValue(CBstr(u"FC_FATHER_ID"), CBstr(parentId));
  return S_OK;
}

template <class Body>
HRESULT CQvBaseComponentFolder::RaisedAsOwn(const std::u16string& method, Body body) {
  HRESULT hr = E_FAIL;
  try {
    hr = body();
  } catch (const qv::ComError& error) {
    hr = Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  } catch (...) {
    hr = Global::MakeQvError(kUnknownError, u"Unknown error", TypeInfo().typeGuid, IBaseField::kIid);
  }
  if (SUCCEEDED(hr)) return hr;
  VARIANT id;
  VariantInit(&id);
  get_ID(&id);
  // The id tells which folder failed: for folder 12 the source reads CQvBaseComponentFolder::12.
  const std::u16string source = u"CQvBaseComponentFolder::" + CBstr(id).Str();
  VariantClear(&id);
  return qv::core::RaiseAgainForMethod(hr, source, method);
}

HRESULT CQvBaseComponentFolder::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                          PutOrigin origin) {
  // Drops the thread's error object, so that details left by an earlier call are not taken for
  // this one's.
  SetErrorInfo(0, nullptr);
  return RaisedAsOwn(u"put_Field::" + name.Str(), [&]() -> HRESULT {
    // The rule looks at the trimmed name; the name is kept as the caller
    // gave it. FC_FATHER_ID goes unchecked: a folder moves by it.
    if (name.EqualsNoCase(CBstr(u"FC_NAME"))) {
      const HRESULT hr = CheckComponentFolderName(CBstr(value));
      if (FAILED(hr)) return hr;
    }
    return CQvBaseSimpleKeyField::put_Field(name, value, wrapper, origin);
  });
}

HRESULT CQvBaseComponentFolder::GetPath(CBstr& path) {
  SetErrorInfo(0, nullptr);
  return RaisedAsOwn(u"get_Path", [&] { return PathOfFolder(path); });
}

HRESULT CQvBaseComponentFolder::PathOfFolder(CBstr& path) {
  // Emptied first and filled at the end: a walk that fails part way leaves no partial path.
  path = CBstr();
  LONG parent = 0;
  HRESULT hr = GetFieldLong(CBstr(u"FC_FATHER_ID"), &parent);
  if (FAILED(hr)) return hr;
  CBstr text;
  if (FAILED(hr = GetFieldString(CBstr(u"FC_NAME"), text))) return hr;
  // A folder whose parent is below 1 is a top folder: its path is its own name and no factory is
  // needed.
  if (parent >= 1) {
    CComPtr<IDispatch> made;
    CRemApiLinkXPtr link = link_;
    if (FAILED(hr = link.GetComponentFolderFactory(&made))) return hr;
    CComPtr<IBaseFactory> folders;
    if (!made || FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&folders)))) {
      return FAILED(hr) ? hr : E_FAIL;
    }
    // A tree the server keeps has no cycles; the bound only guards the walk
    // against a corrupted one.
    for (int depth = 0; parent >= 1; ++depth) {
      // depth counts from 0, so 10001 ancestors are accepted and the next one ends in E_FAIL.
      if (depth > 10000) return E_FAIL;
      VARIANT key;
      VariantInit(&key);
      key.vt = VT_I4;
      key.lVal = parent;
      CComPtr<IDispatch> item;
      if (FAILED(hr = folders->get_Item(key, &item))) return hr;
      CComPtr<IBaseField> folder;
      if (!item || FAILED(hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&folder)))) {
        return FAILED(hr) ? hr : E_FAIL;
      }
      VARIANT value;
      VariantInit(&value);
      BSTR column = SysAllocString(u"FC_FATHER_ID");
      hr = folder->get_Field(column, &value);
      SysFreeString(column);
      if (FAILED(hr)) return hr;
      VARIANT number;
      VariantInit(&number);
      // A parent that does not convert to a number counts as 0, which makes this ancestor the last
      // one.
      parent = SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ? number.lVal : 0;
      VariantClear(&value);
      column = SysAllocString(u"FC_NAME");
      hr = folder->get_Field(column, &value);
      SysFreeString(column);
      if (FAILED(hr)) return hr;
      // Each ancestor goes in front of the text so far: Login becomes Web\Login, then
      // Components\Web\Login.
      CBstr joined(value);
      joined += u"\\";
      joined += text;
      text = std::move(joined);
      VariantClear(&value);
    }
  }
  path = std::move(text);
  return S_OK;
}

HRESULT CQvBaseComponentFolder::KeptFactory(const char16_t* factoryClass, CComPtr<IDispatch>& kept,
                                            IDispatch** factory) {
  // Both getters come through here with the folder as owner and share keptLock_. Each passes its
  // own kept pointer, which has to stay paired with its class name.
  return KeptOwnedChildFactory(*this, kComponentFolderType, link_, factoryClass, keptLock_, kept, factory);
}

HRESULT CQvBaseComponentFolder::GetComponentFactory(IDispatch** factory) {
  return KeptFactory(u"CComponentFactory", componentFactory_, factory);
}

HRESULT CQvBaseComponentFolder::GetFolderFactory(IDispatch** factory) {
  return KeptFactory(u"CComponentFolderFactory", folderFactory_, factory);
}
