#pragma once
// CExtensionData (coclass ExtensionData): the description of one extension
// of the project, as the connection's extension list hands it out. Filled
// once when the list is built (the dependencies in a second pass) and only
// read afterwards, so it takes no lock.
#include "client/core/connection/services/connection_services_extensions.h"
#include "client/framework/extensions/extensions.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CExtensionData : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CExtensionData, &CLSID_ExtensionData>,
                       public IDispatchImpl<IExtensionData3> {
 public:
  QV_INTERFACE_MAP_BEGIN(CExtensionData)
    QV_INTERFACE(IExtensionData3)
    QV_INTERFACE_AS(IExtensionData2, IExtensionData3)
    QV_INTERFACE_AS(IExtensionData1, IExtensionData3)
    QV_INTERFACE_AS(IExtensionData, IExtensionData3)
    QV_INTERFACE_AS(IDispatch, IExtensionData3)
  QV_INTERFACE_MAP_END()

  // A new object with the record's texts and the module list (kept as
  // given); its dependency list is still unset.
  static HRESULT Create(const CExtensionRecord& record, IList* modules, IDispatch** made);
  // Sets the dependency list once; later calls keep the first list.
  static HRESULT SetDependencies(IDispatch* extension, IList* dependencies);

  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_DisplayName(BSTR* pVal) override;
  HRESULT get_UIDataProviderId(BSTR* pVal) override;
  HRESULT get_Version(BSTR* pVal) override;
  HRESULT get_ZephDataProviderId(BSTR* pVal) override;
  HRESULT get_Modules(IList** pVal) override;
  HRESULT get_RepositoryRoot(BSTR* pVal) override;
  HRESULT get_ZephNetDataProviderName(BSTR* pVal) override;
  HRESULT get_UINetDataProviderName(BSTR* pVal) override;
  HRESULT get_FullVersion(BSTR* pVal) override;
  HRESULT get_DependsOn(IList** pVal) override;

 private:
  CExtensionRecord record_;
  CComPtr<IList> modules_;
  CComPtr<IList> dependsOn_;
};

// Installs the maker through which the connection builds its extension
// list.
void InstallExtensionDataMaker();
