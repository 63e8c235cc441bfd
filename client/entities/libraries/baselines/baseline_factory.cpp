#include "client/entities/libraries/baselines/baseline_factory.h"

#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/baselines/baseline_item.h"
#include "client/framework/factory/entity_subsystems.h"
#include "client/idl/entity_shared_faces.h"
#include "client/idl/versions.h"

namespace {

// The version an entity shows when it is not its current one; -1 for the
// current version or an entity without versions. TEST entities tell it
// themselves (view-only); the others through their version data.
HRESULT ShownOlderVersion(IBaseField* entity, const CBstr& table, LONG& version) {
  version = -1;
  CComPtr<IVersionedEntity> versioned;
  if (FAILED(entity->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned))) || !versioned) {
    return S_OK;
  }
  if (table.EqualsNoCase(CBstr(u"TEST"))) {
    VARIANT_BOOL viewOnly = VARIANT_FALSE;
    HRESULT hr = versioned->get_IsViewOnly(&viewOnly);
    if (FAILED(hr)) return hr;
    if (viewOnly == VARIANT_FALSE) return S_OK;
    LONG number = -1;
    if (FAILED(hr = versioned->get_VersionNumber(&number))) return hr;
    if (number >= 0) version = number;
    return S_OK;
  }
  CComPtr<IDispatch> data;
  HRESULT hr = versioned->get_VersionData(&data);
  if (FAILED(hr)) return hr;
  // A project that keeps no versions has no version data: the entity is
  // what it is now.
  if (!data) return S_OK;
  CComPtr<IVersionData> versionData;
  if (FAILED(hr = data->QueryInterface(IVersionData::kIid, reinterpret_cast<void**>(&versionData)))) return hr;
  VARIANT_BOOL current = VARIANT_TRUE;
  if (FAILED(hr = versionData->get_IsCurrent(&current))) return hr;
  if (current != VARIANT_FALSE) return S_OK;
  LONG number = -1;
  if (FAILED(hr = versionData->get_VersionNumber(&number))) return hr;
  if (number >= 0) version = number;
  return S_OK;
}

// The ids of a comma-joined list; empty parts are skipped, and a part that
// is no number fails the whole answer rather than naming a wrong baseline.
HRESULT SplitIds(const CBstr& text, std::vector<LONG>& ids) {
  ids.clear();
  std::u16string part;
  const std::u16string_view all = text.View();
  for (std::size_t at = 0; at <= all.size(); ++at) {
    if (at < all.size() && all[at] != u',') {
      part += all[at];
      continue;
    }
    const std::size_t first = part.find_first_not_of(u' ');
    const CBstr trimmed(first == std::u16string::npos ? std::u16string()
                                                      : part.substr(first, part.find_last_not_of(u' ') - first + 1));
    part.clear();
    if (trimmed.IsEmpty()) continue;
    VARIANT given;
    VariantInit(&given);
    trimmed.CopyToVariant(&given);
    VARIANT number;
    VariantInit(&number);
    const HRESULT hr = VariantChangeType(&number, &given, 0, VT_I4);
    VariantClear(&given);
    if (FAILED(hr)) return E_UNEXPECTED;
    ids.push_back(number.lVal);
  }
  return S_OK;
}

// The entity's server table: through its type number where its object
// tells it (the type's name is not always the table's), else its type
// name.
HRESULT TableOf(IBaseField* entity, CBstr& table) {
  CComPtr<_IBaseFieldInternal2> internal;
  const IObjectTypeTable* types = ObjectTypeTable();
  if (types && SUCCEEDED(entity->QueryInterface(_IBaseFieldInternal2::kIid, reinterpret_cast<void**>(&internal)))) {
    LONG type = 0;
    if (SUCCEEDED(internal->get_ObjectType(&type))) {
      if (const EntityTypeInfo* info = types->FindByNumber(type); info && !info->tableName.IsEmpty()) {
        table = info->tableName;
        return S_OK;
      }
    }
  }
  CComPtr<IBaseField4> described;
  HRESULT hr = entity->QueryInterface(IBaseField4::kIid, reinterpret_cast<void**>(&described));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = described->get_TypeName(table.BstrOut()))) return hr;
  table.CommitBstrOut();
  return S_OK;
}

}  // namespace

HRESULT CBaselineFactory::BaselineItems(IBaseField* pEntity, IList** pList) {
  const CLogRecord trace = WrapperTrace("BaselineItems", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (!pEntity) return E_POINTER;
  try {
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    CBstr table;
    if (FAILED(hr = TableOf(pEntity, table))) return hr;
    VARIANT id;
    VariantInit(&id);
    if (FAILED(hr = pEntity->get_ID(&id))) return hr;
    VARIANT number;
    VariantInit(&number);
    hr = VariantChangeType(&number, &id, 0, VT_I4);
    VariantClear(&id);
    if (FAILED(hr)) return hr;
    const LONG entityId = number.lVal;

    // An application area shown as a component is captured as the
    // resource behind it; its items keep the component's face.
    LONG offset = 0;
    const bool applicationArea = EntitySubsystems()->ApplicationAreaOffset(pEntity, offset) == S_OK;
    const CBstr askedTable = applicationArea ? CBstr(u"RESOURCES") : table;
    const LONG askedId = applicationArea ? entityId - offset : entityId;
    const CBstr itemTable = applicationArea ? CBstr(u"COMPONENT") : table;
    const LONG itemId = applicationArea ? askedId + offset : entityId;

    CFrec request;
    request.Add(u"TABLE_NAME", askedTable);
    request.AddLong(u"ID", askedId);
    LONG version = -1;
    if (FAILED(hr = ShownOlderVersion(pEntity, askedTable, version))) return hr;
    if (version >= 0) request.AddLong(u"VERSION_NUMBER", version);

    CBstr answerText;
    if (FAILED(hr = CallGeneric(CBstr(u"GetBaselineIds"), request, answerText))) return hr;
    CFrec answer(answerText);
    answer.ReadRecord();
    std::vector<LONG> baselines;
    if (FAILED(SplitIds(answer.Get(u"BASELINES_IDS"), baselines))) {
      return Fail(5000, u"The server's baseline ids are not numbers.");
    }
    if (!baselines.empty()) {
      const CRemApiLinkXPtr link = Link();
      const auto session = UserSessionOf(link);
      if (!session) return Fail(1021, u"Not connected to a project.");
      for (const LONG baseline : baselines) {
        const CBstr key =
            CBaselinedID(session->DomainName(), session->ProjectName(), itemId, itemTable, baseline).ToString();
        CComPtr<IDispatch> item;
        if (FAILED(hr = CBaselineItem::Create(key, link, baseline, &item))) return hr;
        VARIANT entry;
        VariantInit(&entry);
        entry.vt = VT_DISPATCH;
        entry.pdispVal = item.get();  // the list takes its own reference
        if (FAILED(hr = list->Add(entry))) return hr;
      }
    }
    *pList = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

void RegisterBaselineFactory() { InstallKeyedFactory<CBaselineFactory>(u"CBaselineFactory"); }

void UnregisterBaselineFactory() { RemoveKeyedFactory(u"CBaselineFactory"); }
