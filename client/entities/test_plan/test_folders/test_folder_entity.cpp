/*
 * Connects a test folder to the factories around it, trims its name and spreads refreshes down the
 * tree. The child getters and GetChildFactories all go through OwnedFactory, so each child factory
 * gets this folder as its owner. A refresh event leads from OnNotify to RefreshWithChildren, and a
 * sub-folder told by it repeats the same path one level down.
 */
#include "client/entities/test_plan/test_folders/test_folder_entity.h"

#include "client/entities/test_plan/test_folders/folder_names.h"
#include "client/framework/factory_template/owned_child_factory.h"

namespace {

constexpr LONG kRefreshEvent = 13;
constexpr LONG kTestType = 10;

}  // namespace

HRESULT CTestFolderBase::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr asked = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = asked.GetTestFolderFactory(&object);
  if (FAILED(hr)) return hr;
  // A getter that succeeds without an object is turned into a failure before the pointer is used.
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CTestFolderBase::OwnedFactory(const char16_t* factoryClass, IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return CreateFactoryOwnedBy(*this, kTestFolderType, factoryClass, link, factory);
}

HRESULT CTestFolderBase::get_TestFolderFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return OwnedFactory(u"CTestFolderFactory", factory, link);
}

HRESULT CTestFolderBase::get_TestFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return OwnedFactory(u"CTestFactory", factory, link);
}

HRESULT CTestFolderBase::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                           const CRemApiLinkXPtr& link) {
  AvailableChildFactories(
      {u"CTestFolderFactory", u"CTestFactory"},
      [&](const char16_t* factoryClass, IDispatch** made) { return OwnedFactory(factoryClass, made, link); },
      factories);
  return S_OK;
}

HRESULT CTestFolderBase::SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                       PutOrigin origin) {
  // The match ignores case, so al_description is trimmed too.
  if (!name.EqualsNoCase(CBstr(u"AL_DESCRIPTION"))) return CQvBaseTreeField::SetFieldValue(name, value, wrapper, origin);
  VARIANT trimmed = qv::test_folders::TrimmedNameValue(value);
  const HRESULT hr = CQvBaseTreeField::SetFieldValue(name, trimmed, wrapper, origin);
  // The trimmed copy belongs to this method and is cleared whether or not the put succeeded.
  VariantClear(&trimmed);
  return hr;
}

LONG CTestFolderBase::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kRefreshEvent) {
    LONG id = -1;
    // A folder that is new, or whose id is missing or negative, falls through to the base
    // handling.
    if (SUCCEEDED(GetNodeId(&id)) && id >= 0 && !IsNewEntity()) return RefreshWithChildren();
  }
  return CQvBaseTreeField::OnNotify(eventValue, text, argument);
}

HRESULT CTestFolderBase::RefreshWithChildren() {
  HRESULT hr = Refresh();
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = GetNodeId(&id))) return hr;
  CBstr told(id);
  if (FAILED(hr = NotifyDependents(kRefreshEvent, told, kTestType))) return hr;
  // The text is set again because OnNotify handlers take it by reference and may have changed it.
  told = CBstr(id);
  return NotifyDependents(kRefreshEvent, told, kTestFolderType);
}
