// An entity's fields read from the data cache or, a page of the list at a
// time, from the server; and forgotten again on a refresh.
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/module/module_settings.h"
#include "client/core/project/data_cache.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/framework/entity_server/entity_fetch_lock.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "client/idl/entity_base.h"

namespace {

constexpr LONG kItemDoesNotExist = 1420;

// The key text of another item of the answer: the entity's key with the
// item's id and table, or the bare id when the entity's key is no key
// text.
// An entity seen through an owner (a link) is keyed by its key, "|" and the
// owner's key: the rows fetched with it keep the owner's part.
CBstr KeyTextOfItem(const CBstr& entityKey, const CBstr& table, const CBstr& id) {
  const int bar = entityKey.Find(u'|');
  const CBstr key = SetIdInText(bar < 0 ? entityKey : entityKey.Left(bar), table, StrToLong(id));
  if (key.IsEmpty()) return id;
  if (bar < 0) return key;
  return CBstr(std::u16string(key.View()) + std::u16string(entityKey.View().substr(static_cast<std::size_t>(bar))));
}

}  // namespace

CBstr CEntityFetchAndLock::IdTextOf(CQvBaseField& entity) {
  VARIANT id;
  VariantInit(&id);
  entity.get_ID(&id);
  CBstr text(id);
  VariantClear(&id);
  return text;
}

bool CEntityFetchAndLock::IsVirtual(CQvBaseField& entity) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  entity.get_Virtual(&isVirtual);
  return isVirtual == VARIANT_TRUE;
}

CBstr GetMissingFieldNames(const CBstr& record, const CBstr& names) {
  CFrec answer(record);
  answer.ReadRecord();
  std::vector<CBstr> wanted;
  names.SplitByChar(u',', wanted);
  std::vector<CBstr> missing;
  for (const CBstr& name : wanted) {
    if (!name.IsEmpty() && !answer.Exists(name)) missing.push_back(name);
  }
  return CBstr::JoinList(missing, u',');
}

void CEntityFetchAndLock::CacheFetchAnswer(CQvBaseField& entity, const CBstr& answer) {
  const CBstr entityKey = entity.GetKeyText();
  CFrec reader(answer);
  while (reader.ReadRecord() == 1) {
    const CBstr& id = reader.Get(u"ID");
    if (id.IsEmpty()) continue;
    const CBstr& named = reader.Get(u"TABLE_NAME");
    const CBstr table = named.IsEmpty() ? entity.TableName() : named;
    const CBstr key = KeyTextOfItem(entityKey, table, id);
    server_.StoreCachedRecord(table, key, reader.Get(u"FIELDS"));
    // The fetch asks for the related data: an entity sent without any has
    // none (any more).
    server_.StoreRelatedData(key, reader.Get(u"RELATED_DATA"));
  }
}

HRESULT CEntityFetchAndLock::FetchEntity(CQvBaseField& entity, const CBstr& names, CBstr& record) {
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  const CBstr key = entity.GetKeyText();
  if (server_.TakeCachedRecord(entity.TableName(), key, record)) return S_OK;

  std::vector<CBstr> ids = entity.Neighborhood();
  if (ids.empty()) ids.push_back(IdTextOf(entity));
  CFrec request;
  request.Add(u"IDS", CBstr::JoinList(ids, u','));
  request.Add(u"FIELDS", names);
  request.AddLong(u"NEW", entity.IsNewEntity() ? 1 : 0);
  request.Add(u"INCLUDE_RELATED_DATA", u"");
  entity.AddVersionOrBaseline(request);
  CBstr answer;
  const CBstr requestText = request.WriteText();
  bool handled = false;
  const HRESULT offered = entity.OfferFetch(requestText, answer, handled);
  if (handled && FAILED(offered)) return offered;
  if (!handled) {
    try {
      server_.Fetch(requestText, answer);
    } catch (const qv::ComError& error) {
      return Global::MakeQvError(error, entity.TypeInfo().typeGuid, IID_IBaseField);
    }
  }
  CacheFetchAnswer(entity, answer);
  if (!server_.TakeCachedRecord(entity.TableName(), key, record)) {
    return Global::MakeQvError(kItemDoesNotExist, u"Item does not exist.", entity.TypeInfo().typeGuid,
                               IID_IBaseField);
  }
  return S_OK;
}

HRESULT CEntityFetchAndLock::LoadFieldGroup(CQvBaseField& entity, int group) {
  const CBstr names = entity.GetFieldGroupNames(group);
  if (names.IsEmpty()) return S_OK;
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  if (IsVirtual(entity)) {
    // Nothing on the server yet: every value not read is empty.
    for (const CBstr& name : entity.FieldNames()) {
      if (!entity.IsFieldLoaded(name)) entity.SetLoadedFieldValue(name, CBstr());
    }
    return S_OK;
  }
  CBstr record;
  HRESULT hr = FetchEntity(entity, names, record);
  if (FAILED(hr)) return hr;
  // A record that waited in the cache may come from a shorter fetch.
  const CBstr missing = GetMissingFieldNames(record, names);
  if (!missing.IsEmpty()) {
    CBstr more;
    if (FAILED(hr = FetchEntity(entity, missing, more))) return hr;
    record = MergeRecordTexts(record, more);
  }
  entity.ApplyRecord(record);
  return S_OK;
}

HRESULT CEntityFetchAndLock::RefreshEntity(CQvBaseField& entity, bool dropCache, bool autoUnlock) {
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  entity.ForgetAllValues();
  if (dropCache) {
    server_.DropCachedRecord(entity.TableName(), entity.GetKeyText(), qv::core::Settings().refreshRate);
  }
  if (autoUnlock && entity.TypeInfo().typeNumber != 0) return UnlockEntity(entity);
  return S_OK;
}

HRESULT CEntityFetchAndLock::RefreshEntityField(CQvBaseField& entity, const CBstr& name) {
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  CBstr waiting;
  if (server_.TakeCachedRecord(entity.TableName(), entity.GetKeyText(), waiting)) entity.ApplyRecord(waiting);
  entity.ForgetFieldValue(name);
  return S_OK;
}
