// Generic calls, extensions, transport settings and further getters of the
// connection.
#include "client/core/connection/connection.h"
#include "client/core/errors/error_codes.h"
#include "client/core/connection/services/connection_services_calls.h"
#include "client/core/connection/services/connection_services_extensions.h"
#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/connection/services/connection_services_transport.h"
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/link/server_call_text.h"
#include "client/core/values/variant_list.h"

namespace {

constexpr LONG kValueNotInSet = 5105;        // QvOLE_INVALID_PARAM_ENUM
constexpr UINT kValueNotInSetMessage = 217;
constexpr LONG kInternal = 5010;             // QvOLE_INTERNAL
constexpr UINT kInvalidProjectDataMessage = 219;
constexpr LONG kGenError = 1002;             // QvOLE_GENERROR
constexpr UINT kTreeManagerMessage = 390;
// Kinds of the project's folder trees.
constexpr LONG kApplicationEntityTree = 42;
constexpr LONG kChangeEntityTree = 45;
// The data-cache bit of CProjectData::ClearCaches.
constexpr LONG kDataCache = 4;



// The connection's extension objects: modules come from the project
// customization, the objects themselves from the entity framework.
class CConnectionExtensionObjects : public IExtensionObjects {
 public:
  // The maker may be null, which the two methods that need it answer with REGDB_E_CLASSNOTREG. The
  // customization is held by reference only, so it has to outlive this object.
  CConnectionExtensionObjects(ICustomizationService& customization, IExtensionDataMaker* maker)
      : customization_(customization), maker_(maker) {}

  HRESULT Module(LONG id, IDispatch** module) override { return customization_.Module(id, module); }
  HRESULT CreateExtension(const CExtensionRecord& record, IList* modules, IDispatch** extension) override {
    if (!maker_) return REGDB_E_CLASSNOTREG;
    return maker_->CreateExtension(record, modules, extension);
  }
  HRESULT SetDependencies(IDispatch* extension, IList* dependencies) override {
    if (!maker_) return REGDB_E_CLASSNOTREG;
    return maker_->SetDependencies(extension, dependencies);
  }

 private:
  ICustomizationService& customization_;
  IExtensionDataMaker* maker_;
};

}  // namespace

// Being connected is not enough for members that work on a project: the link also needs a user
// session. The order decides the error, so a connection that fails the first check reports that
// failure and never QvOLE_DBNOTCONNECTED. The callers in this file hold the object lock around it.
HRESULT CQvConnection::CheckProjectOpen(REFIID iid) {
  if (HRESULT hr = CheckConnected(iid); FAILED(hr)) return hr;
  if (!HasUserSession(link_)) return Error(QvOLE_DBNOTCONNECTED, iid);
  return S_OK;
}

// Server failures arrive as exceptions and are turned into an HRESULT here, so no ComError crosses
// the interface. Output is nulled first and stays null when the call fails.
HRESULT CQvConnection::GenericOneParamCall(BSTR RequestName, BSTR Input, BSTR* Output) {
  QV_CONNECTION_TRACE("GenericOneParamCall");
  if (!Output) return E_POINTER;
  *Output = nullptr;
  const CBstr name(RequestName);
  auto lock = LockObject();
  try {
    CBstr answer;
    // The one request a client may make before a project is open.
    const SessionGuard guard =
        name == CBstr(u"GetLastChangeTimeRequest") ? SessionGuard::kPassed : SessionGuard::kChecked;
    GuardedGenericCall(link_, name, CBstr(Input), answer, guard);
    return TextOut(answer, Output);
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, IID_IQvConnection5);
  }
}

HRESULT CQvConnection::GenericOneParamStreamDownloadCall(BSTR RequestName, BSTR Input, BSTR FilePath,
                                                         BSTR* Output) {
  QV_CONNECTION_TRACE("GenericOneParamStreamDownloadCall");
  if (!Output) return E_POINTER;
  *Output = nullptr;
  auto lock = LockObject();
  try {
    IQvServerApi4* server = link_.operator->();
    qv::core::OutText out;
    // ThrowIfFailed sends a failed result into the catch below, so both ways of failing, by
    // HRESULT and by exception, are reported through ConnectionFailure. The answer is moved out of
    // its holder only after success.
    qv::ThrowIfFailed(server->GenericStreamDownloadCall(qv::core::InText(CBstr(RequestName)),
                                                        qv::core::InText(CBstr(Input)),
                                                        qv::core::InText(CBstr(FilePath)), out.Out()));
    CBstr answer;
    out.MoveTo(answer);
    return TextOut(answer, Output);
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, IID_IQvConnection_Internal);
  }
}

HRESULT CQvConnection::GetLinkedProjects(BSTR DomainName, BSTR ProjectName, BSTR LinkType, IList** Projects) {
  QV_CONNECTION_TRACE("GetLinkedProjects");
  if (!Projects) return E_POINTER;
  *Projects = nullptr;
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection5); FAILED(hr)) return hr;
  CFrec request;
  request.Add(u"DOMAIN_NAME", CBstr(DomainName));
  request.Add(u"PROJECT_NAME", CBstr(ProjectName));
  request.Add(u"PROJECT_LINK_DIRECTION", u"TO");
  // A null link type leaves the item out altogether instead of sending an empty one, so the server
  // can tell no type from a blank type.
  if (LinkType) request.Add(u"PROJECT_LINK_TYPE", CBstr(LinkType));
  CBstr answer;
  try {
    link_.GetPuidsOfLinkedProjects(request.WriteText(), answer);
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, IID_IQvConnection5);
  }
  // The list is held locally until it is complete. If creating it or adding an item fails, it is
  // released on the way out and the caller's pointer stays null, so a half-filled list is never
  // handed over.
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  CFrec record(answer);
  record.ReadRecord();
  for (int i = 0; i < record.GetCount(); ++i) {
    VARIANT item;
    VariantInit(&item);
    record.GetValueAt(i).CopyToVariant(&item);
    hr = list->Add(item);
    // Cleared before the result is checked, so a failed Add does not leak the item's contents.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  *Projects = list.Detach();
  return S_OK;
}

HRESULT CQvConnection::GetExtensions(LONG Mode, IList** Extensions) {
  QV_CONNECTION_TRACE("GetExtensions");
  if (!Extensions) return E_POINTER;
  *Extensions = nullptr;
  CBstr listText;
  {
    // Only long enough to copy what the login keeps; building the objects
    // runs without the lock.
    auto lock = LockObject();
    // The project check comes before the mode check, so a bad mode on a connection without an open
    // project is reported as the missing project.
    if (HRESULT hr = CheckProjectOpen(IID_IQvConnection3); FAILED(hr)) return hr;
    if (Mode != 0 && Mode != 1) return ErrorMessage(kValueNotInSet, kValueNotInSetMessage, IID_IQvConnection3);
    // Mode 0 takes the list of all extensions, mode 1 the enabled ones. The text is copied because
    // the member may change once the lock is let go.
    listText = Mode == 0 ? extensionsAll_ : extensionsEnabled_;
  }
  // The modules the extensions name are the customization's.
  std::shared_ptr<ICustomizationService> customization;
  // This local reference keeps the customization alive while the extension objects below use it by
  // plain reference.
  if (HRESULT hr = CustomizationService(customization); FAILED(hr)) return hr;
  CConnectionExtensionObjects objects(*customization, ExtensionDataMaker());
  return BuildExtensionList(listText, objects, Extensions);
}

// An unknown setting is not an error: the value stays empty and the call returns S_OK, so callers
// cannot tell a missing setting from an empty one. The result is allocated from a local copy,
// after the lock is let go.
HRESULT CQvConnection::GetServerSetting(BSTR SettingName, BSTR* Value) {
  if (!Value) return E_POINTER;
  CBstr value;
  {
    auto lock = LockObject();
    const auto found = serverSettings_.find(std::u16string(CBstr(SettingName).View()));
    if (found != serverSettings_.end()) value = CBstr(found->second);
  }
  *Value = qv::AllocBstr(value.View());
  return S_OK;
}

HRESULT CQvConnection::get_IsServerCompatible(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  auto lock = LockObject();
  *pVal = versionCompatible_;
  return S_OK;
}

HRESULT CQvConnection::InitAndCheckServerCompatibility(BSTR ServerName, VARIANT_BOOL* IsCompatible) {
  // Held over all the steps, so another thread cannot rebind the connection between the binding
  // and the reading of its compatibility flag. get_IsServerCompatible takes the same lock again on
  // this thread, so the object lock has to be re-entrant.
  auto lock = LockObject();
  const HRESULT bound = InitConnectionEx(ServerName);
  if (FAILED(bound)) return bound;
  if (HRESULT hr = CheckConnected(IID_IQvConnection9); FAILED(hr)) return hr;
  if (HRESULT hr = get_IsServerCompatible(IsCompatible); FAILED(hr)) return hr;
  // The binding's own result is returned rather than S_OK, so a success code other than S_OK still
  // reaches the caller.
  return bound;
}

// The transport settings are stored and pushed under the object lock, so a
// value set while the connection binds reaches the new link either through
// the binding's push or through the live call.
HRESULT CQvConnection::SetServerCredentials(BSTR UserName, BSTR Password) {
  auto lock = LockObject();
  // Both the kept settings and the live server are passed on. The kept ones serve links made
  // later, the live server the current one; the other setters that take link_.Server() work in the
  // same way.
  return StoreServerCredentials(*settings_, link_.Server(), UserName, Password);
}

HRESULT CQvConnection::SetProxyCredentials(BSTR ProxyHost, LONG Port, BSTR UserName, BSTR Password) {
  auto lock = LockObject();
  return StoreProxyCredentials(*settings_, link_.Server(), ProxyHost, Port, UserName, Password);
}

HRESULT CQvConnection::ApplyClientCert(VARIANT Certificate) {
  auto lock = LockObject();
  return StoreClientCert(*settings_, link_.Server(), Certificate);
}

HRESULT CQvConnection::SetExecutionMode(LONG Mode) {
  auto lock = LockObject();
  return StoreExecutionMode(*settings_, link_.Server(), Mode);
}

HRESULT CQvConnection::ApplyCookie(BSTR Cookie) {
  auto lock = LockObject();
  return StoreCookie(*settings_, link_.Server(), Cookie);
}

HRESULT CQvConnection::SetBasicAuthHeaderMode(LONG Mode) {
  auto lock = LockObject();
  return StoreBasicAuthHeaderMode(*settings_, link_.Server(), Mode);
}

HRESULT CQvConnection::ImportConnectionSettings(IConnectionSettings* Settings) {
  if (!Settings) return E_POINTER;
  CComPtr<IConnectionSettings> copy;
  // The caller's object is cloned before the lock is taken, so its code does not run under the
  // object lock. Later changes to the caller's settings do not reach this connection through the
  // clone.
  const HRESULT hr = Settings->CloneTo(&copy);
  if (FAILED(hr)) return hr;
  CComPtr<IConnectionSettingsInternal> internal;
  if (copy) copy.QueryInterface(&internal);
  // The copy reaches the next server link made; the live one keeps what it
  // was given.
  auto lock = LockObject();
  // When the clone is missing or does not offer the internal interface, the present settings stay
  // and the call still returns the clone's success code. The swap is made under the lock because
  // the transport setters read settings_ under it.
  if (internal && internal.get() != settings_.get()) settings_ = internal;
  return hr;
}

HRESULT CQvConnection::UseInstanceCache() {
  auto lock = LockObject();
  // Unlike the credential, cookie and mode setters, this one is given no live server, so only the
  // kept settings change.
  return StoreUseInstanceCache(*settings_);
}

HRESULT CQvConnection::get_AsyncMailEnabled(VARIANT_BOOL* pVal) {
  QV_CONNECTION_TRACE("get_AsyncMailEnabled");
  if (!pVal) return E_POINTER;
  auto lock = LockObject();
  *pVal = asyncMailEnabled_;
  return S_OK;
}

HRESULT CQvConnection::put_AsyncMailEnabled(VARIANT_BOOL newVal) {
  QV_CONNECTION_TRACE("put_AsyncMailEnabled");
  auto lock = LockObject();
  asyncMailEnabled_ = newVal;
  return S_OK;
}

HRESULT CQvConnection::SetPerformanceMonitor(IUnknown* Monitor) {
  if (!Monitor) return E_POINTER;
  CComPtr<IPerformanceMonitor> monitor;
  // The interface is asked for before the lock is taken, and a monitor that lacks it changes
  // nothing.
  const HRESULT hr = Monitor->QueryInterface(IPerformanceMonitor::kIid, reinterpret_cast<void**>(&monitor));
  if (FAILED(hr)) return hr;
  auto lock = LockObject();
  // The monitor is stored for the whole module first and then taken up by this connection. A later
  // call on another connection replaces the module's monitor, while this connection keeps its own
  // reference until it is set again.
  ModulePerformanceMonitor() = monitor;
  performanceMonitor_ = ModulePerformanceMonitor();
  return S_OK;
}

HRESULT CQvConnection::UpdateClientPerformanceData(BSTR RequestData, BSTR* Response) {
  auto lock = LockObject();
  if (!Response) return E_POINTER;
  *Response = nullptr;
  try {
    CBstr answer;
    link_.UpdateClientPerformanceData(CBstr(RequestData), answer);
    return TextOut(answer, Response);
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, IID__IPerformanceMonitorHelper);
  }
}

HRESULT CQvConnection::ClearDataCache(BSTR TableName) {
  auto lock = LockObject();
  RefPtr<CProjectData> data;
  // A failed lookup and a lookup that succeeds without a store are treated alike, as the pointer
  // is used straight after.
  if (FAILED(FindProjectDataOfSession(link_, data)) || !data) {
    return ErrorMessage(kInternal, kInvalidProjectDataMessage, IID__ISupportClearDataCache);
  }
  // The store's lock is taken inside the object lock. Code that needs both has to keep this order,
  // or two threads can block each other.
  const auto dataLock = data->Lock();
  data->ClearCaches(link_.LinkId(), CBstr(TableName), kDataCache);
  return S_OK;
}

// This getter and the three below it differ only in the extension id they pass. They take no lock
// and check nothing themselves, leaving both, and the out pointer, to get_ExtensionFactory.
HRESULT CQvConnection::get_ServiceFactory(IDispatch** pVal) {
  return get_ExtensionFactory(CBstr(u"{2E22AA2C-BBBC-4a42-AF94-4AB813E1BF34}"), pVal);
}

HRESULT CQvConnection::get_ServiceFolderFactory(IDispatch** pVal) {
  return get_ExtensionFactory(CBstr(u"{453ACA23-3048-4a31-BB62-5F137B794AD3}"), pVal);
}

HRESULT CQvConnection::get_ServiceGroupFactory(IDispatch** pVal) {
  return get_ExtensionFactory(CBstr(u"{7186A45C-988F-4c0c-9400-CFED7CB514B0}"), pVal);
}

HRESULT CQvConnection::get_ServiceChangeFactory(IDispatch** pVal) {
  return get_ExtensionFactory(CBstr(u"{FCA9D6FC-EC5E-40cd-8F1B-08BF9FC79B75}"), pVal);
}

HRESULT CQvConnection::get_ReportManager(IDispatch** pVal) {
  auto lock = LockObject();
  // A new manager on every call; it keeps the connection for its reports.
  return CreateConnectionObject(u"CReportManager", CConnectionObjectArgs{link_, SelfDispatch().get(), {}}, pVal);
}

HRESULT CQvConnection::get_BusinessViewsExcelReportManager(IDispatch** pVal) {
  auto lock = LockObject();
  // This manager is given the link but no connection object, unlike the one from
  // get_ReportManager, so it gets no reference to the connection from here.
  return CreateConnectionObject(u"CBusinessViewsExcelReportManager", CConnectionObjectArgs{link_, nullptr, {}},
                                pVal);
}

// kept is one of the connection's own members, passed by reference so that the object can be held
// between calls. The lock therefore has to cover the whole call, and the project check comes
// first, so a held object is not handed out once the project is closed.
HRESULT CQvConnection::KeptProjectObject(CComPtr<IDispatch>& kept, std::u16string_view objectClass, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (HRESULT hr = CheckProjectOpen(IID_IQvConnection4); FAILED(hr)) return hr;
  return KeptRefreshedObject(kept, objectClass, CConnectionObjectArgs{link_, SelfDispatch().get(), {}}, pVal);
}

HRESULT CQvConnection::get_PolicyStatus(IDispatch** pVal) {
  // KeptProjectObject locks again on the same thread, which works because the lock is re-entrant.
  // Taking it here already covers the reference to the member that is passed down.
  auto lock = LockObject();
  QV_CONNECTION_TRACE("get_PolicyStatus");
  return KeptProjectObject(policyStatus_, u"CPolicyStatus", pVal);
}

HRESULT CQvConnection::get_TemplateManager(IDispatch** pVal) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("get_TemplateManager");
  return KeptProjectObject(templateManager_, u"CTemplateManager", pVal);
}

// The kind picks the tree in the project's store and the class picks the object wrapped around it,
// so the two have to belong together; nothing here compares them. Each call creates a new wrapper
// on the store's tree. A missing store gives 5010, a missing tree 1002.
HRESULT CQvConnection::EntityTreeManager(LONG kind, std::u16string_view managerClass, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (HRESULT hr = CheckProjectOpen(IID_IQvConnection3); FAILED(hr)) return hr;
  RefPtr<CProjectData> data;
  if (FAILED(FindProjectDataOfSession(link_, data)) || !data) {
    return ErrorMessage(kInternal, kInvalidProjectDataMessage, IID_IQvConnection3);
  }
  // The local reference keeps the tree alive until the new manager has been created with it.
  RefPtr<CBaseHierarchyTreeManager> tree = data->GetHierarchyTreeManager(kind);
  if (!tree) return ErrorMessage(kGenError, kTreeManagerMessage, IID_IQvConnection3);
  return CreateConnectionObject(managerClass, CConnectionObjectArgs{link_, nullptr, tree}, pVal);
}

HRESULT CQvConnection::get_ApplicationEntityTreeManager(IDispatch** pVal) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("get_ApplicationEntityTreeManager");
  return EntityTreeManager(kApplicationEntityTree, u"CApplicationEntityTreeManager", pVal);
}

HRESULT CQvConnection::get_ChangeEntityTreeManager(IDispatch** pVal) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("get_ChangeEntityTreeManager");
  return EntityTreeManager(kChangeEntityTree, u"CChangeEntityTreeManager", pVal);
}

// Dates are converted by a filter object, so a fresh one is created for each call and only its
// converter interface is handed out. The out pointer is not checked; the callers here pass the
// address of an empty local pointer.
HRESULT CQvConnection::DateConverter(_IDateConverter2** converter) {
  *converter = nullptr;
  {
    // This scope covers only the connection check, but the conversion methods below already hold
    // the object lock, so for them the filter is created under it as well.
    auto lock = LockObject();
    if (HRESULT hr = CheckConnected(IID__IDateConverter); FAILED(hr)) return hr;
  }
  // A filter of no table and no condition, on the current project.
  CComPtr<IDispatch> filter;
  HRESULT hr = CreateConnectionObject(u"CFilter", CConnectionObjectArgs{link_, nullptr, {}}, &filter);
  if (FAILED(hr)) return hr;
  // Creation may report success without giving an object, and the next line would then call
  // through null.
  if (!filter) return E_POINTER;
  return filter.QueryInterface(converter);
}

HRESULT CQvConnection::ConvertVisualToLogicalDate(BSTR FieldName, BSTR VisualDate, BSTR* LogicalDate) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("ConvertVisualToLogicalDate");
  CComPtr<_IDateConverter2> converter;
  // The converter is the only reference left to the filter after this call, so the filter goes
  // when the local pointer does. Failures of the conversion itself are returned unchanged, without
  // the connection's error handling.
  if (HRESULT hr = DateConverter(&converter); FAILED(hr)) return hr;
  return converter->ConvertVisualToLogicalDate(FieldName, VisualDate, LogicalDate);
}

HRESULT CQvConnection::ConvertLogicalToVisualDate(BSTR FieldName, BSTR LogicalDate, BSTR* VisualDate) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("_ConvertLogicalToVisualDate");
  CComPtr<_IDateConverter2> converter;
  if (HRESULT hr = DateConverter(&converter); FAILED(hr)) return hr;
  return converter->ConvertLogicalToVisualDate(FieldName, LogicalDate, VisualDate);
}

// Takes the field's type as a number instead of a field name. The type and SkipEquality go to the
// converter as they are, so a value it does not accept is reported by the converter and not here.
HRESULT CQvConnection::ConvertVisualToLogicalDateType(LONG FieldType, VARIANT_BOOL SkipEquality, BSTR VisualDate,
                                                      BSTR* LogicalDate) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("ConvertVisualToLogicalDate");
  CComPtr<_IDateConverter2> converter;
  if (HRESULT hr = DateConverter(&converter); FAILED(hr)) return hr;
  return converter->ConvertVisualToLogicalDateType(FieldType, SkipEquality, VisualDate, LogicalDate);
}

HRESULT CQvConnection::ConvertLogicalToVisualDateType(LONG FieldType, VARIANT_BOOL SkipEquality, BSTR LogicalDate,
                                                      BSTR* VisualDate) {
  auto lock = LockObject();
  // The reverse direction runs through the same steps, so it too fails on an unconnected
  // connection before any date is looked at.
  QV_CONNECTION_TRACE("_ConvertLogicalToVisualDate");
  CComPtr<_IDateConverter2> converter;
  if (HRESULT hr = DateConverter(&converter); FAILED(hr)) return hr;
  return converter->ConvertLogicalToVisualDateType(FieldType, SkipEquality, LogicalDate, VisualDate);
}
