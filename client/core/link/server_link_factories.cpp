// The factories of a session: the kept factory of each class, the generic
// factories by entity type, binding a new factory to the open project, and
// the ways from a type number, table name or GUID to a factory or entity.
#include <new>

#include "client/core/factories/factory_registry.h"
#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_record.h"
#include "client/core/errors/log_queue.h"
#include "client/core/project/project_map.h"
#include "client/core/link/server_link.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"

namespace {

HRESULT NotConnected() { return Global::MakeQvError(QvOLE_DBNOTCONNECTED, IID_NULL, IID_NULL); }

// The kept class of an entity type number, if any.
bool KeptFactoryOfType(LONG typeNumber, KeptFactory* kind) {
  struct Entry {
    LONG type;
    KeptFactory kind;
  };
  static constexpr Entry kTypes[] = {
#define QV_KEPT_FACTORY(name, type) {type, KeptFactory::name},
#include "client/core/factories/kept_factories.def"
#undef QV_KEPT_FACTORY
  };
  if (typeNumber == 0) return false;
  for (const Entry& entry : kTypes) {
    if (entry.type == typeNumber) {
      *kind = entry.kind;
      return true;
    }
  }
  return false;
}

// The generic factory class of a factory kind; null for kinds not served.
const char16_t* GenericFactoryClass(LONG kind) {
  switch (kind) {
    case 0:
    case 1:
      return u"GenericQvBaseFactoryEXStub";
    case kSimpleKeyFactoryKind:
      return u"QvSimpleKeyFactoryStub";
    case kDependentFactoryKind:
      return u"QvBaseDependentFactoryStub";
    case kChildFactoryKind:
      return u"QvBaseChildFactoryStub";
    case kTreeFactoryKind:
      return u"QvBaseTreeFactoryStub";
    default:
      return nullptr;
  }
}

void Trace(const OLECHAR* text) {
  CLogRecord record("CRemApiLinkXPtr", true, true, false, nullptr, g_pLogMQ);
  record.AddMsg(text);
}

}  // namespace

HRESULT CRemApiLinkXPtr::CreateFactory(std::u16string_view factoryClass, const EntityTypeInfo* fieldType,
                                       IDispatch** factory) {
  Trace(u"CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject, const CFieldType* pFieldType) start");
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObject(factoryClass, nullptr, &made);
  if (FAILED(hr)) return hr;
  Trace(u"CRemApiLinkXPtr::_GetFactory T::CreateInstance OK");
  CComPtr<IDispatch> dispatch;
  hr = made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr)) return hr;
  try {
    Trace(u"CRemApiLinkXPtr::_GetFactory QueryInterface OK");
    if (fieldType) {
      Trace(u"CRemApiLinkXPtr::_GetFactory spFactory->SetFieldType(pFieldType) start");
      hr = SetFactoryFieldType(made.get(), fieldType);
      Trace(u"CRemApiLinkXPtr::_GetFactory spFactory->SetFieldType(pFieldType) end");
    }
    if (SUCCEEDED(hr)) hr = SetProjectData(made.get());
  } catch (const qv::ComError& error) {
    Trace(u"CRemApiLinkXPtr::_GetFactory UNHANDLED EXCEPTION CAUGHT");
    hr = Global::MakeQvError(error, IID_NULL, IID_NULL);
  } catch (const std::bad_alloc&) {
    Trace(u"CRemApiLinkXPtr::_GetFactory UNHANDLED EXCEPTION CAUGHT");
    hr = E_OUTOFMEMORY;
  } catch (...) {
    Trace(u"CRemApiLinkXPtr::_GetFactory UNHANDLED EXCEPTION CAUGHT");
    hr = E_UNEXPECTED;
  }
  // A factory that is not bound to the project (or bound only partly, as
  // an exception left it) is let go here: handed out, or kept by a getter,
  // it would answer later calls as if it were bound.
  if (FAILED(hr)) return hr;
  *factory = dispatch.Detach();
  return hr;
}

HRESULT CRemApiLinkXPtr::GetKeptFactory(KeptFactory kind, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // The cache is the one of the session the look-up saw, held for the call
  // whatever the link is given meanwhile.
  const CComPtr<CRemApiContext> context = context_;
  if (!context) return NotConnected();
  const CFactoryCache::Found found = context->factoryCache.Find(kind);
  if (found.factory) return found.factory->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
  Trace(u"CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject) start");
  CComPtr<IDispatch> made;
  const HRESULT hr = CreateFactory(KeptFactoryClass(kind), nullptr, &made);
  if (FAILED(hr)) return hr;
  // Another thread may have kept one meanwhile: every caller gets that
  // one, and this one goes as `made` does.
  *factory = context->factoryCache.Keep(kind, found, made.get()).Detach();
  return hr;
}

#define QV_KEPT_FACTORY(name, type) \
  HRESULT CRemApiLinkXPtr::Get##name(IDispatch** factory) { return GetKeptFactory(KeptFactory::name, factory); }
#include "client/core/factories/kept_factories.def"
#undef QV_KEPT_FACTORY

HRESULT CRemApiLinkXPtr::GetFavoriteFolderFactory(IDispatch** factory) {
  Trace(u"CRemApiLinkXPtr::GetFavoriteFolderFactory begin");
  Trace(u"CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject) start");
  const HRESULT hr = CreateFactory(u"CFavoriteFolderFactory", nullptr, factory);
  if (SUCCEEDED(hr)) Trace(u"CRemApiLinkXPtr::GetFavoriteFolderFactory end");
  return hr;
}

HRESULT CRemApiLinkXPtr::SetProjectData(IUnknown* factory) {
  Trace(u"CRemApiLinkXPtr::SetProjectData start");
  if (!factory) return E_POINTER;
  CComPtr<IBaseFactory3> bindable;
  HRESULT hr = factory->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&bindable));
  if (FAILED(hr)) return hr;
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(*this);
  if (!session) {
    Trace(u"CRemApiLinkXPtr::SetProjectData UserSession() == NULL");
    return NotConnected();
  }
  // The store is held while the factory binds, so it cannot go meanwhile;
  // the map's lock is not held across the factory's own code, which may
  // look the project up itself or call the server.
  RefPtr<CProjectData> data;
  if (FAILED(FindProjectData(session->ProjectKey(), context_->projectUser, data))) {
    Trace(u"CRemApiLinkXPtr::SetProjectData hr = MakeQvError(QvOLE_DBNOTCONNECTED)");
    return NotConnected();
  }
  VARIANT link;
  VariantInit(&link);
  link.vt = VT_EMPTY;
  link.byref = this;
  Trace(u"CRemApiLinkXPtr::SetProjectData pFactory->InitializeFactoryEx(pData) start");
  hr = bindable->InitializeFactoryEx(link);
  Trace(u"CRemApiLinkXPtr::SetProjectData pFactory->InitializeFactoryEx(pData) end");
  return hr;
}

HRESULT CRemApiLinkXPtr::GetFactoryByType(LONG typeNumber, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  KeptFactory kind;
  if (KeptFactoryOfType(typeNumber, &kind)) return GetKeptFactory(kind, factory);
  const IObjectTypeTable* table = ObjectTypeTable();
  const EntityTypeInfo* record = table ? table->FindByNumber(typeNumber) : nullptr;
  if (!record) return E_NOTIMPL;
  return GetFactoryByTypeGuid(record->typeGuid, factory);
}

HRESULT CRemApiLinkXPtr::GetFactoryByTypeGuid(REFGUID typeGuid, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const CComPtr<CRemApiContext> context = context_;
  if (!context) return NotConnected();
  const CFactoryCache::Found found = context->factoryCache.Find(typeGuid);
  if (found.factory) return found.factory->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
  const IObjectTypeTable* table = ObjectTypeTable();
  const EntityTypeInfo* record = table ? table->FindByGuid(typeGuid) : nullptr;
  if (!record) return E_NOTIMPL;
  const char16_t* factoryClass = GenericFactoryClass(record->factoryKind);
  if (!factoryClass) return E_NOTIMPL;
  CComPtr<IDispatch> made;
  const HRESULT hr = CreateFactory(factoryClass, record, &made);
  if (FAILED(hr)) return hr;
  *factory = context->factoryCache.Keep(typeGuid, found, made.get()).Detach();
  return hr;
}

HRESULT CRemApiLinkXPtr::GetFactoryByTableName(const CBstr& tableName, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const IObjectTypeTable* table = ObjectTypeTable();
  const EntityTypeInfo* record = table ? table->FindByTable(tableName) : nullptr;
  if (!record) return E_INVALIDARG;
  return GetFactoryByType(record->typeNumber, factory);
}

bool CRemApiLinkXPtr::IsKnownTableName(const CBstr& tableName) const {
  const IObjectTypeTable* table = ObjectTypeTable();
  return table && table->FindByTable(tableName);
}

HRESULT CRemApiLinkXPtr::GetItemByTypeAndId(LONG typeNumber, LONG id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  CComPtr<IDispatch> factory;
  HRESULT hr = GetFactoryByType(typeNumber, &factory);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> items;
  hr = factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&items));
  if (FAILED(hr)) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  return items->get_Item(key, item);
}

HRESULT CRemApiLinkXPtr::GetItemByTableNameAndId(const CBstr& tableName, LONG id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  const IObjectTypeTable* table = ObjectTypeTable();
  const EntityTypeInfo* record = table ? table->FindByTable(tableName) : nullptr;
  if (!record) return E_INVALIDARG;
  return GetItemByTypeAndId(record->typeNumber, id, item);
}

HRESULT CRemApiLinkXPtr::GetTreeManager(IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  if (!context_ || !context_->userSession) return NotConnected();
  // The subject tree works without its factory: the factory's failure is
  // not the manager's.
  CComPtr<IDispatch> folders;
  (void)GetTestFolderFactory(&folders);
  return CreateTreeManager(u"CTreeManager", folders.get(), *this, manager);
}

HRESULT CRemApiLinkXPtr::GetTestSetTreeManager(IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  CComPtr<IDispatch> folders;
  const HRESULT hr = GetTestLabFolderFactory(&folders);
  if (FAILED(hr)) return hr;
  return CreateTreeManager(u"CTestSetTreeManager", folders.get(), *this, manager);
}
