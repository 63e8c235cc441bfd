/*
 * Turns an entity's table name and key text into named server calls, and the answers into bound
 * factories, relation lists, downloaded files or yes/no results. Relation questions go through
 * RelationList, which picks a factory and lets BuildRelationList page through the records, caching
 * their values on the way. Downloads and size queries share AskAndLoad and LoadAssetFiles, which
 * work out a local and a server folder for each asset and drive an extended storage over them. The
 * service object holds no state of its own; project data and session are looked up from the link
 * on each call. InstallAssetServices must run before the framework can reach this code through its
 * hooks.
 */
#include "client/entities/libraries/assets/asset_service.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <set>

#include "client/core/entities/cache_paths.h"
#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/module/module_settings.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/assets/asset_storage.h"
#include "client/entities/libraries/assets/eri_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/subject_tree/contained_asset_relations.h"
#include "client/idl/assets.h"
#include "client/idl/repository.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"
#include "platform/files/containment.h"
#include "platform/text/case.h"

namespace {

// Serves both as the cache table and as the type put into each relation's key, so the two agree.
constexpr char16_t kRelationsTable[] = u"ASSET_RELATIONS";

// The server's failure of a named call as this call's error.
HRESULT Failed(const qv::ComError& error) { return Global::MakeQvError(error, IID_NULL, IID_NULL); }

// The version or baseline a key names, as the asset requests carry it.
void AddVersionOrBaseline(const CExtensibleID& key, CFrec& request) {
  // The baseline is tested first, so a request carries a baseline or a version number but not
  // both. A plain key adds neither field.
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(&key)) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(&key)) {
    request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
}

// A new factory of the class bound to the entity as its owner.
HRESULT OwnedFactory(const char16_t* factoryClass, CQvBaseField& entity, const CRemApiLinkXPtr& link,
                     IDispatch** factory) {
  // The out pointer is cleared before anything can fail, so a caller that gets an error holds null
  // rather than a stale pointer.
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const CBstr table = entity.TableName();
  if (table.IsEmpty()) return E_INVALIDARG;
  const FactoryClass* row = FindFactoryClass(factoryClass);
  // The class is looked up by name at run time, so this fails with E_INVALIDARG unless the factory
  // classes are registered at that moment.
  if (!row) return E_INVALIDARG;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IFactoryTemplate> bindable;
  CComPtr<IBaseERIInternal> owner;
  // Both interfaces are needed: IFactoryTemplate reaches the core that is initialised with the key
  // and link, IBaseERIInternal takes the owner's table and id.
  if (FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bindable))) ||
      FAILED(hr = made->QueryInterface(IBaseERIInternal::kIid, reinterpret_cast<void**>(&owner)))) {
    return hr;
  }
  VARIANT key;
  VariantInit(&key);
  entity.GetKeyText().CopyToVariant(&key);
  // The owner's own type code stands where the factory's owner is named.
  hr = bindable->Core().InitializeFactory(entity.TypeInfo().typeNumber, key, entity.IsNewEntity(), link);
  // The id is read out of the key before the variant is cleared, and the result of
  // InitializeFactory is tested only after that, so the key is freed on the failing path too.
  const LONG ownerId = OwnerIdOfKey(key);
  VariantClear(&key);
  if (FAILED(hr)) return hr;
  owner->put_OwnerType(table);
  owner->put_OwnerId(ownerId);
  // The caller gets a reference of its own here; the one held by made is released on return.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}

HRESULT EmptyList(IList** list) { return CVariantList::CreateList(list); }

// One request of a page of relations.
CFrec RelationsRequest(const CExtensibleID& key, const CBstr& table, LONG limit, bool usedBy, LONG offset) {
  CFrec request;
  request.AddLong(u"ASSET_ID", key.GetId());
  request.Add(u"ASSET_TYPE", table);
  request.AddLong(u"LIMIT", limit);
  // The direction is told by this field alone: without it the request asks for the relations the
  // asset uses, with it for those that use the asset.
  if (usedBy) request.Add(u"USEDBY", u"Y");
  AddVersionOrBaseline(key, request);
  // Pages after the first say where they start.
  if (offset > 0) request.AddLong(u"OFFSET", offset);
  return request;
}

// The relations of the owner key through the factory, page by page: each
// record's values go into the data cache under the relation's key (the
// owner's, so that a relation of a baseline or a version is one too), and
// its item is taken from the factory.
HRESULT BuildRelationList(IDispatch* factory, const CExtensibleID& key, const CBstr& table, bool usedBy,
                          const RefPtr<CProjectData>& project, const CRemApiLinkXPtr& link, IList** list) {
  CComPtr<IBaseFactory> items;
  HRESULT hr = factory ? factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&items)) : E_POINTER;
  if (FAILED(hr)) return hr;
  // The list is built aside and handed over only when every page was read. On an error the partly
  // filled list is released and the caller's pointer stays null, as RelationList set it.
  CComPtr<IList> result;
  if (FAILED(hr = CVariantList::CreateList(&result))) return hr;
  const LONG limit = qv::core::Settings().fetchRange;
  // Ids seen on all pages so far, not just the current one, so a repeated page is recognised
  // whichever earlier page it repeats.
  std::set<LONG> seen;
  LONG offset = 0;
  for (;;) {
    CBstr answer;
    try {
      answer = NamedServerCall(link, u"GetAssetRelations",
                               RelationsRequest(key, table, limit, usedBy, offset).WriteText());
    } catch (const qv::ComError& error) {
      return Failed(error);
    }
    LONG onPage = 0;
    bool anyNew = false;
    CFrec reader(answer);
    while (reader.ReadRecord() == 1) {
      if (!reader.Exists(u"ID")) continue;
      // Counted before the duplicate test, because the next offset has to follow the records the
      // server sent, not the items that were kept.
      ++onPage;
      const LONG id = reader.GetLong(u"ID");
      // A server that answers a page again (or an id twice) ends the walk
      // rather than repeating it for ever.
      if (!seen.insert(id).second) continue;
      anyNew = true;
      const CBstr& fields = reader.Get(u"FIELDS");
      // Without project data nothing is cached, but the item is still taken from the factory and
      // listed. The cache entry has to be written before get_Item below, or the item could not
      // find its values there.
      if (!fields.IsEmpty() && project) {
        CExtensibleIDPtr relation(key);
        if (relation) {
          relation->SetId(id);
          relation->SetType(CBstr(kRelationsTable));
          project->PutDataCacheEntry(CBstr(kRelationsTable), relation->ToString(), fields);
        }
      }
      VARIANT itemKey;
      VariantInit(&itemKey);
      itemKey.vt = VT_I4;
      itemKey.lVal = id;
      CComPtr<IDispatch> item;
      if (FAILED(hr = items->get_Item(itemKey, &item))) return hr;
      VARIANT value;
      VariantInit(&value);
      // The variant only borrows the pointer that item owns, so it must not be cleared here: that
      // would release the same reference twice.
      value.vt = VT_DISPATCH;
      value.pdispVal = item.get();
      if (FAILED(hr = result->Add(value))) return hr;
    }
    offset += onPage;
    // With a limit of 100 and 230 relations the offsets are 0, 100 and 200, and the third page
    // ends the walk with 30 records. With exactly 200 relations a third, empty page ends it. A
    // limit of zero or less means a single request.
    if (limit <= 0 || onPage < limit || !anyNew) break;
  }
  *list = result.Detach();
  return S_OK;
}

// For usedBy the values BOTH and USED_BY pass, otherwise BOTH and USING. DEPENDENCIES_TYPE_NONE
// passes in neither direction.
bool HasDirection(LONG value, bool usedBy) {
  return value == DEPENDENCIES_TYPE_BOTH || value == (usedBy ? DEPENDENCIES_TYPE_USED_BY : DEPENDENCIES_TYPE_USING);
}

// The common path of Using, UsedBy and ContainsBrokenRelation. It chooses which factory makes the
// relation items and whether the server has to be asked at all; the request itself is the same in
// each case and names the entity by its key.
HRESULT RelationList(CQvBaseField& entity, const CRemApiLinkXPtr& link, bool usedBy, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  const CBstr table = entity.TableName();
  if (table.IsEmpty()) return E_INVALIDARG;
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(entity.GetKeyText());
  if (!key) return E_INVALIDARG;
  RefPtr<CProjectData> project;
  // The result is not tested: project may stay null, which counts as not under version control and
  // turns off caching, but does not fail the call.
  FindProjectDataOfSession(link, project);
  const bool underVcs = project && project->VCS;
  const bool baselined = dynamic_cast<const CBaselinedID*>(key.get()) != nullptr;
  const CBstr column = HasDependenciesColumn(table);
  CComPtr<IDispatch> factory;
  HRESULT hr = S_OK;
  if (usedBy && baselined) {
    // Who used the entity inside the baseline: the entity's own factory,
    // bound to nobody, asked at the baseline.
    if (FAILED(hr = OwnedFactory(u"CAssetRelationFactory", entity, link, &factory))) return hr;
    CComPtr<IBaseERIInternal> owner;
    if (FAILED(hr = factory->QueryInterface(IBaseERIInternal::kIid, reinterpret_cast<void**>(&owner)))) return hr;
    // Undoes the owner that OwnedFactory has just set. The relations listed here belong to the
    // assets that use the entity, not to the entity.
    owner->put_OwnerId(-1);
    owner->put_OwnerType(CBstr());
  } else {
    // The column is trusted only for the current state of a project without version control. A
    // table that has no such column skips this test and asks the server. Example: a test whose
    // column says USING gets an empty list for UsedBy without a request.
    if (!column.IsEmpty() && !underVcs && !baselined) {
      LONG value = DEPENDENCIES_TYPE_NONE;
      if (FAILED(hr = CEntityAssetService::HasDependencies(entity, false, value))) return hr;
      if (!HasDirection(value, usedBy)) return EmptyList(list);
    }
    // Relations that use the entity are owned by other assets, so their items come from the
    // connection's factory. Those the entity uses come from a factory bound to it.
    if (usedBy) {
      CRemApiLinkXPtr asking = link;
      if (FAILED(hr = asking.GetAssetRelationFactory(&factory))) return hr;
    } else if (FAILED(hr = OwnedFactory(u"CAssetRelationFactory", entity, link, &factory))) {
      return hr;
    }
  }
  return BuildRelationList(factory.get(), *key, table, usedBy, project, link, list);
}

// The local and server folders of one asset record, as its type says.
HRESULT AssetFolders(const CFrec& record, const CExtensibleID* key, LONG ownerId, const CBstr& root,
                     const CBstr& serverRoot, const ResultFolderOption* results, CBstr& local, CBstr& server,
                     bool& synchronize) {
  const CBstr type = record.Get(u"ASSET_TYPE");
  const CBstr serverPath = record.Get(u"ASSET_SERVER_PATH");
  synchronize = true;
  server = serverPath;
  const auto is = [&](const char16_t* name) { return qv::text::EqualsNoCase(type.View(), name); };
  // A test's folder also depends on its server path and id, while resources and components need
  // only the key and the root.
  if (is(u"TEST")) return CAssetStorageManager::GetTestStoragePath(key, root, serverPath, record.Get(u"ASSET_ID"), local);
  if (is(u"RESOURCES")) return CAssetStorageManager::GetResourceStoragePath(key, root, local);
  if (is(u"COMPONENT")) {
    const std::u16string_view text = serverPath.View();
    // A component's server path may be absolute already. "\\host\share" passes the first test and
    // "D:\store" the second, with ":\" found at index 1; both are kept as they are. A path such as
    // "comp\12" gets the server root put in front.
    const bool absolute = text.rfind(u"\\\\", 0) == 0 || (text.size() > 1 && text.find(u":\\", 1) != std::u16string_view::npos);
    if (!absolute) server = serverRoot + u'\\' + serverPath;
    return CAssetStorageManager::GetComponentStoragePath(key, root, local);
  }
  if (is(u"RESULTS")) {
    // Result files have no default place here, so callers that pass no results, such as
    // DownloadFiles and StorageSize, get E_INVALIDARG for a RESULTS record.
    if (!results) return E_INVALIDARG;
    synchronize = results->synchronize;
    // With an empty path and owner id 42 the files go to root\results\42. This is the only kind
    // whose synchronise flag the caller decides.
    local = !results->path.IsEmpty() ? results->path : root + u"\\results\\" + CBstr(ownerId);
    return S_OK;
  }
  // Any other asset keeps its files where its server path says, below the
  // cache root and below the project's folder on the server alike.
  if (qv::sys::CheckRelativePath(serverPath.View()) != qv::sys::PathRefusal::kNone) return E_INVALIDARG;
  local = root + u'\\' + serverPath;
  server = serverRoot + u'\\' + serverPath;
  return S_OK;
}

// The files of the record's parts, joined by ", "; E_INVALIDARG for a
// part that could leave its folder.
HRESULT PartsFilter(const CFrec& record, CBstr& filter) {
  filter = CBstr();
  CFrec parts(record.Get(u"ASSET_PARTS"));
  std::u16string joined;
  while (parts.ReadRecord() == 1) {
    const CBstr& part = parts.Get(u"PART_PATH");
    // One refused part fails the whole record before its storage is created, so no other part of
    // that asset is loaded either.
    if (qv::sys::CheckRelativePath(part.View()) != qv::sys::PathRefusal::kNone) return E_INVALIDARG;
    if (!joined.empty()) joined += u", ";
    joined += part.Str();
  }
  filter = CBstr(std::move(joined));
  return S_OK;
}

// The files of each asset record in infos, loaded; or, given total, only
// their sizes added to it.
HRESULT LoadAssetFiles(const CExtensibleID& key, IUnknown* owner, const CRemApiLinkXPtr& link, const CBstr& infos,
                       const ResultFolderOption* results, std::int64_t* total) {
  // Both the project data and the session are required: the first gives the server root, the
  // second the project's folder name inside the link's cache.
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) {
    return Global::MakeQvError(5010, u"Invalid project data pointer.", IID_NULL, IID_NULL);
  }
  const auto session = UserSessionOf(link);
  if (!session) return Global::MakeQvError(1021, u"Project is not connected.", IID_NULL, IID_NULL);
  const CBstr root = GetCacheFolderForLink(link) + u'\\' + session->ProjectFolder();
  const CBstr serverRoot = project->DBPath;
  std::unique_ptr<CExtensibleID> plain;
  // The same asset without its version number, built once for the records that carry none. For
  // keys that are not versioned it stays null and the key itself is used throughout.
  if (dynamic_cast<const CVersionedID*>(&key)) {
    plain = std::make_unique<CExtensibleID>(key.GetDomain(), key.GetProject(), key.GetId(), key.GetType());
  }
  CFrec records(infos);
  // The first failing record ends the loop. Files loaded for earlier records stay where they are,
  // and sizes already added stay in total.
  while (records.ReadRecord() == 1) {
    // A stored version lists the assets of that version with its number,
    // the others as they are now.
    const CExtensibleID* used = plain && !records.Exists(u"VERSION_NUMBER") ? plain.get() : &key;
    CBstr local;
    CBstr server;
    bool synchronize = true;
    HRESULT hr = AssetFolders(records, used, key.GetId(), root, serverRoot, results, local, server, synchronize);
    if (FAILED(hr)) return hr;
    CBstr filter;
    if (FAILED(hr = PartsFilter(records, filter))) return hr;
    // A record without parts has nothing to transfer, so no storage is created for it. This also
    // keeps an empty filter from reaching Load.
    if (filter.IsEmpty()) continue;
    CComPtr<IDispatch> made;
    if (FAILED(hr = CreateExtendedStorage(server, local, link, &made, false, owner))) return hr;
    if (total) {
      CComPtr<IExtendedStorageInternal2> sizing;
      if (!made ||
          FAILED(hr = made->QueryInterface(IExtendedStorageInternal2::kIid, reinterpret_cast<void**>(&sizing)))) {
        // A creation that reported success but gave no object leaves hr successful, so an error
        // has to be supplied here. The same holds for the storage below.
        return FAILED(hr) ? hr : E_UNEXPECTED;
      }
      LONG size = 0;
      if (FAILED(hr = sizing->GetEntityDownloadSize(filter, VARIANT_FALSE, &size))) return hr;
      *total += size;
      continue;
    }
    CComPtr<IExtendedStorage> storage;
    if (!made || FAILED(hr = made->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&storage)))) {
      return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    // Load hands back a string that is not used but has to be freed, also when the call failed;
    // SysFreeString accepts null.
    BSTR loaded = nullptr;
    hr = storage->Load(filter, synchronize ? VARIANT_TRUE : VARIANT_FALSE, &loaded);
    SysFreeString(loaded);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// Names are compared without regard to case. An empty answer means different things to the
// callers: RelationList just asks the server, while HasDependencies fails with E_INVALIDARG.
CBstr HasDependenciesColumn(const CBstr& table) {
  static constexpr std::pair<const char16_t*, const char16_t*> kColumns[] = {
      {u"TEST", u"TS_HAS_DEPENDENCIES"},          {u"COMPONENT", u"CO_HAS_DEPENDENCIES"},
      {u"RESOURCES", u"RSC_HAS_DEPENDENCIES"},    {u"BPM_MODELS", u"BPMM_HAS_DEPENDENCIES"},
      {u"BPM_ELEMENTS", u"BPME_HAS_DEPENDENCIES"}, {u"BPM_PATHS", u"BPMP_HAS_DEPENDENCIES"},
      {u"TEST_CONFIGS", u"TSC_HAS_DEPENDENCIES"}, {u"USER_ASSETS", u"UAS_HAS_DEPENDENCIES"}};
  for (const auto& [name, column] : kColumns) {
    if (qv::text::EqualsNoCase(table.View(), name)) return CBstr(column);
  }
  return CBstr();
}

HRESULT CEntityAssetService::UserAssetFactory(CQvBaseField& entity, IDispatch*, const CRemApiLinkXPtr& link,
                                              IDispatch** factory) {
  return OwnedFactory(u"CUserAssetFactory", entity, link, factory);
}

HRESULT CEntityAssetService::RepositoryItemFactory(CQvBaseField& entity, IDispatch*, const CRemApiLinkXPtr& link,
                                                   IDispatch** factory) {
  return OwnedFactory(u"CAssetRepositoryItemFactory", entity, link, factory);
}

HRESULT CEntityAssetService::RelationFactory(CQvBaseField& entity, IDispatch*, const CRemApiLinkXPtr& link,
                                             IDispatch** factory) {
  return OwnedFactory(u"CAssetRelationFactory", entity, link, factory);
}

HRESULT CEntityAssetService::Using(CQvBaseField& entity, IDispatch*, const CRemApiLinkXPtr& link, IList** list) {
  return RelationList(entity, link, false, list);
}

HRESULT CEntityAssetService::UsedBy(CQvBaseField& entity, IDispatch*, const CRemApiLinkXPtr& link, IList** list) {
  return RelationList(entity, link, true, list);
}

// Only the relations the entity uses are examined, not those that use it. It stops at the first
// broken one, and an entity whose list is empty answers VARIANT_FALSE with S_OK.
HRESULT CEntityAssetService::ContainsBrokenRelation(CQvBaseField& entity, IDispatch*, const CRemApiLinkXPtr& link,
                                                    VARIANT_BOOL* broken) {
  if (!broken) return E_POINTER;
  *broken = VARIANT_FALSE;
  CComPtr<IList> relations;
  HRESULT hr = RelationList(entity, link, false, &relations);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = relations->get_Count(&count))) return hr;
  // The list counts its items from 1, so the last index is count itself.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = relations->get_Item(i, &item))) return hr;
    CComPtr<IAssetRelation2> relation;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IAssetRelation2::kIid, reinterpret_cast<void**>(&relation));
    }
    // The queried interface holds its own reference, so the variant can be cleared before the
    // relation is asked. Items that do not offer IAssetRelation2 are passed over.
    VariantClear(&item);
    if (!relation) continue;
    VARIANT_BOOL isBroken = VARIANT_FALSE;
    if (FAILED(hr = relation->get_IsBroken(&isBroken))) return hr;
    if (isBroken == VARIANT_TRUE) {
      *broken = VARIANT_TRUE;
      return S_OK;
    }
  }
  return S_OK;
}

// The value is NONE on every failing path. RelationList calls this with refresh off, so its
// shortcut does not force a refresh of the entity.
HRESULT CEntityAssetService::HasDependencies(CQvBaseField& entity, bool refresh, LONG& value) {
  value = DEPENDENCIES_TYPE_NONE;
  const CBstr column = HasDependenciesColumn(entity.TableName());
  if (column.IsEmpty()) return E_INVALIDARG;
  if (refresh) {
    const HRESULT hr = entity.Refresh();
    if (FAILED(hr)) return hr;
  }
  LONG read = DEPENDENCIES_TYPE_NONE;
  const HRESULT hr = entity.GetFieldLong(column, &read);
  if (FAILED(hr)) return hr;
  // An empty column is an asset without relations.
  value = read < 0 ? DEPENDENCIES_TYPE_NONE : read;
  return S_OK;
}

namespace {

// "GetDownloadAssetInfo" of the entity, then its asset files loaded, or
// their sizes summed into total when given.
HRESULT AskAndLoad(CQvBaseField& entity, IUnknown* owner, const CRemApiLinkXPtr& link, const CBstr& condition,
                   LONG filterMask, const ResultFolderOption* results, CBstr& xml, std::int64_t* total) {
  xml = CBstr();
  const CBstr table = entity.TableName();
  if (table.IsEmpty()) return E_INVALIDARG;
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(entity.GetKeyText());
  if (!key) return E_INVALIDARG;
  CFrec request;
  request.Add(u"ASSET_TYPE", table);
  request.AddLong(u"ASSET_ID", key->GetId());
  request.Add(u"CONDITION", condition);
  request.AddLong(u"FILTER", filterMask);
  AddVersionOrBaseline(*key, request);
  // The error is kept instead of returned at once, so that xml is still set from the answer below
  // before the caller sees the failure.
  HRESULT asked = S_OK;
  CBstr answer;
  try {
    answer = NamedServerCall(link, u"GetDownloadAssetInfo", request.WriteText());
  } catch (const qv::ComError& error) {
    asked = Failed(error);
  }
  // The answer is one record whose FILTER_INFO field is itself record text, one record per asset,
  // and each of those nests its files in ASSET_PARTS.
  CFrec reader(answer);
  reader.ReadRecord();
  xml = reader.Get(u"XML");
  // After a failed request there is nothing to load.
  if (FAILED(asked)) return asked;
  return LoadAssetFiles(*key, owner, link, reader.Get(u"FILTER_INFO"), results, total);
}

}  // namespace

HRESULT CEntityAssetService::DownloadAssets(CQvBaseField& entity, IUnknown* owner, const CRemApiLinkXPtr& link,
                                            const CBstr& condition, LONG filterMask,
                                            const ResultFolderOption* results, CBstr& xml) {
  return AskAndLoad(entity, owner, link, condition, filterMask, results, xml, nullptr);
}

// Runs the same request and folder choice as a download, but passing a sum makes LoadAssetFiles
// ask each storage for its size instead of loading. After a failure total holds what was added up
// to then, so the result must be checked first.
HRESULT CEntityAssetService::StorageSize(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                         const CBstr& condition, LONG filterMask, LONG& total) {
  total = 0;
  CBstr xml;
  // Summed in 64 bits: two storages of 1,500,000,000 give 3,000,000,000, which is returned as
  // 2,147,483,647.
  std::int64_t sum = 0;
  const HRESULT hr = AskAndLoad(entity, wrapper, link, condition, filterMask, nullptr, xml, &sum);
  // The answer is a long: a larger total shows as the largest long rather
  // than wrapping round to a small or negative size.
  total = sum > std::numeric_limits<LONG>::max() ? std::numeric_limits<LONG>::max() : static_cast<LONG>(sum);
  return hr;
}

// Asks with no condition and a zero filter mask, and always supplies a results option, so RESULTS
// records are accepted. An empty localPath falls back to the results folder in the cache. The
// answer's XML is dropped.
HRESULT CEntityAssetService::Download(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                      const CBstr& localPath) {
  ResultFolderOption results{localPath, true};
  CBstr xml;
  return DownloadAssets(entity, wrapper, link, CBstr(), 0, &results, xml);
}

// A key text that does not parse gives a null key, which the storage manager treats like a plain
// one: the path of the current test is built.
HRESULT CEntityAssetService::TestStoragePath(const CBstr& keyText, const CBstr& cacheRoot, const CBstr& serverPath,
                                             const CBstr& testId, CBstr& path) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(keyText);
  return CAssetStorageManager::GetTestStoragePath(key.get(), cacheRoot, serverPath, testId, path);
}

HRESULT CEntityAssetService::RunStoragePath(const CBstr& cacheRoot, const CBstr& runServerPath, const CBstr& testId,
                                            const CBstr& runId, CBstr& path) {
  return CAssetStorageManager::GetRunStoragePath(cacheRoot, runServerPath, testId, runId, path);
}

// Asks in one request whether any of the given contained items is used. The key may be a single
// long or an array of variants, either directly or behind one by-reference variant. On a failure
// used stays VARIANT_FALSE.
HRESULT ContainsUsedBy(const CRemApiLinkXPtr& link, const CBstr& containerTable, const CBstr& containedTable,
                       const VARIANT& itemKey, IDispatch*, VARIANT_BOOL* used) {
  if (!used) return E_POINTER;
  *used = VARIANT_FALSE;
  const VARIANT* key = &itemKey;
  if (key->vt == (VT_BYREF | VT_VARIANT)) {
    if (!key->pvarVal) return E_INVALIDARG;
    key = key->pvarVal;
  }
  if (key->vt == VT_EMPTY || key->vt == VT_NULL) return E_INVALIDARG;
  if (containerTable.IsEmpty() || containedTable.IsEmpty()) return E_INVALIDARG;
  std::u16string ids;
  if (key->vt == VT_I4) {
    ids = CBstr(key->lVal).Str();
  } else if (key->vt == (VT_ARRAY | VT_VARIANT) && key->parray) {
    LONG lower = 0;
    // These bounds describe an empty array, so the loop does not run if reading the real ones
    // fails.
    LONG upper = -1;
    SafeArrayGetLBound(key->parray, 1, &lower);
    SafeArrayGetUBound(key->parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
      VARIANT element;
      VariantInit(&element);
      // The element is a copy, so it is cleared on each turn. Elements that are not longs are
      // skipped: 5, a string and 9 give "5,9".
      if (FAILED(SafeArrayGetElement(key->parray, &i, &element))) continue;
      if (element.vt == VT_I4) {
        if (!ids.empty()) ids += u',';
        ids += CBstr(element.lVal).Str();
      }
      VariantClear(&element);
    }
  }
  CFrec request;
  request.Add(u"CONTAINER_ASSET_TYPE", containerTable);
  request.Add(u"CONTAINED_ASSET_TYPE", containedTable);
  request.Add(u"IDS", ids);
  request.Add(u"USEDBY", u"Y");
  CBstr answer;
  try {
    answer = NamedServerCall(link, u"GetContainsAssetRelations", request.WriteText());
  } catch (const qv::ComError& error) {
    return Failed(error);
  }
  CFrec reader(answer);
  reader.ReadRecord();
  if (qv::text::EqualsNoCase(reader.Get(u"USEDBY").View(), u"Y")) *used = VARIANT_TRUE;
  return S_OK;
}

// The factory classes are registered first, because the service finds them by name as soon as it
// is asked for a factory.
void InstallAssetServices() {
  RegisterAssetFactories();
  SetEntityAssetService(std::make_shared<CEntityAssetService>());
  CContainsSupportAssetRelations::SetAnswer(ContainsUsedBy);
}

// Takes things down in the reverse order, so the service is gone from its hook before the factory
// classes it looks up are unregistered.
void RemoveAssetServices() {
  CContainsSupportAssetRelations::SetAnswer(nullptr);
  SetEntityAssetService(nullptr);
  UnregisterAssetFactories();
}
