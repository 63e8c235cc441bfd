/*
 * Turns the records of a project's extensions into COM objects and lets the client core make them
 * through an installed maker. Creation copies the record and keeps the module list; a second call
 * adds the dependency list, which can refer to objects that had to exist first. After that the
 * getters only read those members, with two helpers checking the out pointer for them.
 */
#include "client/framework/extensions/extension_data.h"

namespace {

HRESULT Text(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  return TextOut(text, out);
}

// A list that was never set is not an error: the caller gets S_OK with a null pointer and has to
// test the pointer before using it.
HRESULT ListOut(const CComPtr<IList>& list, IList** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (list) list.CopyTo(out);
  return S_OK;
}

class CExtensionDataMaker final : public IExtensionDataMaker {
 public:
  HRESULT CreateExtension(const CExtensionRecord& record, IList* modules, IDispatch** extension) override {
    return CExtensionData::Create(record, modules, extension);
  }
  HRESULT SetDependencies(IDispatch* extension, IList* dependencies) override {
    return CExtensionData::SetDependencies(extension, dependencies);
  }
};

}  // namespace

HRESULT CExtensionData::Create(const CExtensionRecord& record, IList* modules, IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  // As in ATL, CreateInstance gives an object without a reference, so the AddRef at the end is the
  // one the caller owns and must release.
  CComObject<CExtensionData>* object = nullptr;
  const HRESULT hr = CComObject<CExtensionData>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->record_ = record;
  object->modules_ = modules;
  *made = static_cast<IExtensionData3*>(object);
  (*made)->AddRef();
  return S_OK;
}

HRESULT CExtensionData::SetDependencies(IDispatch* extension, IList* dependencies) {
  if (!extension) return E_POINTER;
  // Only our own objects carry the list; the interface pointer is one of ours
  // when it answers our class's default face.
  CComPtr<IExtensionData3> data;
  HRESULT hr = extension->QueryInterface(IExtensionData3::kIid, reinterpret_cast<void**>(&data));
  if (FAILED(hr)) return hr;
  auto* object = dynamic_cast<CExtensionData*>(data.get());
  // Another class may implement the same interface, but it has no dependsOn_ member to fill, so it
  // is turned away with E_INVALIDARG.
  if (!object) return E_INVALIDARG;
  // A null list leaves the member unset, so a later call can still supply one.
  if (!object->dependsOn_) object->dependsOn_ = dependencies;
  return S_OK;
}

HRESULT CExtensionData::get_Name(BSTR* pVal) { return Text(record_.name, pVal); }
HRESULT CExtensionData::get_DisplayName(BSTR* pVal) { return Text(record_.displayName, pVal); }
HRESULT CExtensionData::get_UIDataProviderId(BSTR* pVal) { return Text(record_.uiDataProviderId, pVal); }
HRESULT CExtensionData::get_Version(BSTR* pVal) { return Text(record_.version, pVal); }
// LoadExtensions reads this text as the class identifier of the data provider; an empty text there
// means that no provider is made.
HRESULT CExtensionData::get_ZephDataProviderId(BSTR* pVal) {
  return Text(record_.objectModelDataProviderId, pVal);
}
HRESULT CExtensionData::get_Modules(IList** pVal) { return ListOut(modules_, pVal); }
HRESULT CExtensionData::get_RepositoryRoot(BSTR* pVal) { return Text(record_.repositoryRoot, pVal); }
HRESULT CExtensionData::get_ZephNetDataProviderName(BSTR* pVal) {
  return Text(record_.objectModelNetDataProviderName, pVal);
}
HRESULT CExtensionData::get_UINetDataProviderName(BSTR* pVal) {
  return Text(record_.uiNetDataProviderName, pVal);
}
HRESULT CExtensionData::get_FullVersion(BSTR* pVal) { return Text(record_.fullVersion, pVal); }
HRESULT CExtensionData::get_DependsOn(IList** pVal) { return ListOut(dependsOn_, pVal); }

void InstallExtensionDataMaker() {
  // The maker is handed over by address, so it has static storage and outlives this call; calling
  // again installs the same object.
  static CExtensionDataMaker maker;
  SetExtensionDataMaker(&maker);
}
