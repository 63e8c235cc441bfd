// ZephClient: the in-process server of the object model. Loading the
// library starts the module (settings, trace log); the exported entry
// points hand out class objects and register the creatable classes.
#include "client/core/connection/connection.h"
#include "client/core/link/connection_settings.h"
#include "client/core/csv/export_object.h"
#include "client/core/csv/import_object.h"
#include "client/core/module/module_startup.h"
#include "client/core/module/qv_utils.h"
#include "client/core/values/variant_list.h"
#include "client/core/errors/warning_info.h"
#include "client/entities/defects/audit/audit_record_data.h"
#include "client/entities/defects/cache_manager/cache_mgr.h"
#include "client/entities/defects/hash/varnholm_hash.h"
#include "client/entities/test_lab/results/result_notifier.h"
#include "client/framework/filter_objects/search_options.h"
#include "client/framework/records/com_frec.h"
#include "client/idl/zeph.h"
#include "client/module/module_registration.h"
#include "platform/com/server_module.h"

namespace {

const qv::com::ClassRegistration kQvUtilsRegistration{u"QvClient.QvUtils.1", u"QvClient.QvUtils",
                                                      u"QvUtils Class", u"Apartment", true};
const qv::com::ClassRegistration kConnectionSettingsRegistration{
    u"QvClient80.ConnectionSettings.1", u"QvClient80.ConnectionSettings", u"ConnectionSettings Class", nullptr,
    false};
const qv::com::ClassRegistration kWarningInfoRegistration{u"ReRezIre80.WarningInfo.1", u"ReRezIre80.WarningInfo",
                                                          u"WarningInfo Class", u"Apartment", true};
const qv::com::ClassRegistration kExportRegistration{u"QvClient.Export.1", u"QvClient.Export", u"Export Class",
                                                     u"Apartment", true};
const qv::com::ClassRegistration kImportRegistration{u"QvClient.Import.1", u"QvClient.Import", u"Import Class",
                                                     u"Apartment", true};
const qv::com::ClassRegistration kListRegistration{u"ReRezIre80.List.1", u"ReRezIre80.List", u"List Class",
                                                   u"Apartment", true};
// Scripts make the options of a factory's text search themselves.
const qv::com::ClassRegistration kSearchOptionsRegistration{u"ReRezIre80.SearchOptions.1",
                                                            u"ReRezIre80.SearchOptions", u"SearchOptions Class",
                                                            u"Apartment", true};

// Registered without a threading model value.
const qv::com::ClassRegistration kComFrecRegistration{u"QvClient80.ComFrec.1", u"QvClient80.ComFrec",
                                                      u"ComFrec Class", nullptr, true};

// One object per process, free-threaded: its sweep runs on a worker of its
// own.
const qv::com::ClassRegistration kCacheMgrRegistration{u"ReRezIre80.CacheMgr.1", u"ReRezIre80.CacheMgr",
                                                       u"CacheMgr Class", u"Free", true};
// Registered without a threading model value and not programmable.
const qv::com::ClassRegistration kVarnholmHashRegistration{u"QvClient80.VarnholmHash.1", u"QvClient80.VarnholmHash",
                                                           u"VarnholmHash Class", nullptr, false};

// Scripts describe a custom audit event with it.
const qv::com::ClassRegistration kAuditRecordDataRegistration{u"ReRezIre80.AuditRecordData.1",
                                                              u"ReRezIre80.AuditRecordData",
                                                              u"AuditRecordData Class", u"Apartment", true};

const qv::com::ClassRegistration kQvConnectionRegistration{u"ReRezIre80.QvConnection.1", u"ReRezIre80.QvConnection",
                                                           u"QvConnection Class", u"Apartment", true};

const qv::com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_QvConnection, &CQvConnection::CreateInstance, &kQvConnectionRegistration},
    {&CLSID_QvUtils, &CQvUtils::CreateInstance, &kQvUtilsRegistration},
    // Its creator hands out the one object of the process.
    {&CLSID_WarningInfo, &CWarningInfo::CreateInstance, &kWarningInfoRegistration},
    {&CLSID_ConnectionSettings, &CConnectionSettings::CreateInstance, &kConnectionSettingsRegistration},
    {&CLSID_Export, &CExport::CreateInstance, &kExportRegistration},
    {&CLSID_Import, &CImport::CreateInstance, &kImportRegistration},
    {&CLSID_ComFrec, &CComFrec::CreateInstance, &kComFrecRegistration},
    // The value list and the search options, after the classes of the map
    // proper.
    {&CLSID_List, &CVariantList::CreateInstance, &kListRegistration},
    {&CLSID_SearchOptions, &CSearchOptions::CreateInstance, &kSearchOptionsRegistration},
    // Its creator hands out the one object of the process.
    {&CLSID_CacheMgr, &CCacheMgr::CreateInstance, &kCacheMgrRegistration},
    {&CLSID_VarnholmHash, &CVarnholmHash::CreateInstance, &kVarnholmHashRegistration},
    {&CLSID_AuditRecordData, &CAuditRecordData::CreateInstance, &kAuditRecordDataRegistration},
};

const qv::com::ServerModule& Module() {
  static const qv::com::ServerModule module(kObjectMap, &LIBID_ZephClientLib);
  return module;
}

// The connection may be served by a surrogate host to a process that asks
// for it as a local server (the flat API's own-process road).
const qv::zeph::TypeLibraryInfo kTypeLibrary{&LIBID_ZephClientLib, u"1.0", u"Zeph Client Type Library"};

// Runs when the library is loaded and when it is unloaded (or the process
// ends), like the module's entry point on attach and detach. The loader
// may run this before the other initialisers of the library, so whatever
// it reaches keeps its module-wide state in function-local statics.
[[gnu::constructor]] void ModuleLoaded() { qv::core::StartModule(Module().ModulePath()); }
// The cache manager's worker and the result operations' worker are ended
// first: they read the settings and write the trace that stopping the
// module takes down (a running result operation is waited for, the queued
// ones dropped).
[[gnu::destructor]] void ModuleUnloaded() {
  CCacheMgr::StopProcessWorker();
  qv::results::StopResultOperations();
  qv::core::StopModule();
}

}  // namespace

extern "C" [[gnu::visibility("default")]] HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return Module().GetClassObject(rclsid, riid, ppv);
}

extern "C" [[gnu::visibility("default")]] HRESULT DllCanUnloadNow() { return Module().CanUnloadNow(); }

extern "C" [[gnu::visibility("default")]] HRESULT DllRegisterServer() {
  return qv::zeph::RegisterModule(Module(), kTypeLibrary, false, &CLSID_QvConnection);
}

extern "C" [[gnu::visibility("default")]] HRESULT DllUnregisterServer() {
  return qv::zeph::UnregisterModule(Module(), kTypeLibrary, false);
}

extern "C" [[gnu::visibility("default")]] HRESULT HKCUDllRegisterServer() {
  return qv::zeph::RegisterModule(Module(), kTypeLibrary, true, &CLSID_QvConnection);
}

extern "C" [[gnu::visibility("default")]] HRESULT HKCUDllUnregisterServer() {
  return qv::zeph::UnregisterModule(Module(), kTypeLibrary, true);
}
