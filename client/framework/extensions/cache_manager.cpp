#include "client/framework/extensions/cache_manager.h"

#include "client/core/entities/entity_key.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"

CBstr CCacheManager::NormalizeKey(const CBstr& dataType, const CBstr& key, const CBstr& domain,
                                  const CBstr& project) {
  CBstr keyDomain, keyProject, keyType;
  LONG keyId = 0;
  if (CExtensibleID::ParseExtensible(key, keyDomain, keyProject, keyType, keyId)) return key;
  const LONG id = StrToLong(key.View());
  if (!CBstr(id).EqualsNoCase(key)) return key;
  return CExtensibleID(domain, project, id, dataType).ToString();
}

CBstr CCacheManager::KeyOf(const CBstr& dataType, const CBstr& key) const {
  const auto session = UserSessionOf(link_);
  if (!session) return key;
  return NormalizeKey(dataType, key, session->DomainName(), session->ProjectName());
}

HRESULT CCacheManager::get_CacheKey(LONG* pID) {
  if (!pID) return E_POINTER;
  // The link's serial id: shared by every copy of the connection's link and
  // never given to another link.
  *pID = static_cast<LONG>(link_.LinkId());
  return S_OK;
}

HRESULT CCacheManager::get_CachedData(BSTR DataType, BSTR DataCacheKey, BSTR* Data) {
  if (!Data) return E_POINTER;
  *Data = nullptr;
  RefPtr<CProjectData> project;
  if (const HRESULT hr = ProjectData(project); FAILED(hr)) return hr;
  const CBstr type(DataType);
  CBstr text;
  const HRESULT hr = project->GetDataCacheText(type, KeyOf(type, CBstr(DataCacheKey)), text);
  *Data = text.AllocSysString();
  return hr;
}

HRESULT CCacheManager::put_CachedData(BSTR DataType, BSTR DataCacheKey, BSTR newVal) {
  RefPtr<CProjectData> project;
  if (const HRESULT hr = ProjectData(project); FAILED(hr)) return hr;
  const CBstr type(DataType);
  const CBstr key = KeyOf(type, CBstr(DataCacheKey));
  const CBstr text(newVal);
  // The cache merges a new record into the one it holds; a text that is
  // not a record would merge into nothing and be lost, so it replaces the
  // entry instead.
  if (!IsRecordText(text.c_str())) project->InvalidateDataCache(type, key, 0);
  project->PutDataCacheEntry(type, key, text);
  return S_OK;
}

HRESULT CCacheManager::RemoveCachedData(BSTR DataType, BSTR DataCacheKey, LONG TimeDelay) {
  RefPtr<CProjectData> project;
  if (const HRESULT hr = ProjectData(project); FAILED(hr)) return hr;
  const CBstr type(DataType);
  return project->InvalidateDataCache(type, KeyOf(type, CBstr(DataCacheKey)), TimeDelay) == 0 ? S_OK : S_FALSE;
}
