// Reading a list answer: the keys and in-filter flags of the factory's
// own records, their fields into the project's data cache and their
// related data into its related-data cache, the server's
// total from the first of them, records of other tables to their own
// factories, and the grouping items of a grouped answer.
#include <optional>
#include <utility>

#include "client/core/records/list_markers.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory/base_factory.h"
#include "platform/com/com_ptr.h"

namespace {
}  // namespace

bool CBaseFactory::IsOtherTable(const CFrec& record) const {
  const int at = record.IndexOf(u"TABLE_NAME");
  return at >= 0 && !record.GetValueAt(at).EqualsNoCase(tableName_);
}

HRESULT CBaseFactory::HandleOtherTableEntity(const CRemApiLinkXPtr&, const CFrec&) { return S_OK; }

HRESULT CBaseFactory::ForwardRecordToFactory(const CRemApiLinkXPtr& link, const CFrec& record) {
  const int at = record.IndexOf(u"TABLE_NAME");
  if (at < 0) return S_OK;
  CRemApiLinkXPtr through = link;
  CComPtr<IDispatch> factory;
  if (FAILED(through.GetFactoryByTableName(record.GetValueAt(at), &factory)) || !factory) return S_OK;
  CComPtr<IFactoryAnswerIntake> intake;
  if (FAILED(factory->QueryInterface(IFactoryAnswerIntake::kIid, reinterpret_cast<void**>(&intake))) || !intake) {
    return S_OK;
  }
  CBstr text = record.WriteText();
  BSTR handed = text.AllocSysString();
  intake->TakeAnswerText(handed);
  SysFreeString(handed);
  return S_OK;
}

HRESULT CBaseFactory::TakeAnswerText(const CBstr& text) {
  FetchListParams params{CBstr(), CBstr()};
  CFillFieldsParams fill(params, text);
  return ReadListAnswer(fill);
}

HRESULT CBaseFactory::ReadListAnswer(CFillFieldsParams& fill) {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return Fail(5010, u"Invalid project data pointer.");
  FetchListParams& params = fill.params;
  CComPtr<IList> groups;
  if (fill.groupingRequested) {
    const HRESULT hr = CVariantList::CreateList(&groups);
    if (FAILED(hr)) return hr;
  }

  CFrec reader;
  if (fill.answerToTake) {
    reader.AdoptText(std::move(*fill.answerToTake));
  } else {
    reader.SetText(fill.answer);
  }
  bool firstOwn = true;
  std::optional<LONG> total;
  CBstr key;
  int read = reader.ReadRecord();
  while (read == 1) {
    if (reader.Exists(u"ID")) {
      if (IsOtherTable(reader)) {
        ForwardRecordToFactory(link_, reader);
      } else {
        VARIANT id;
        VariantInit(&id);
        id.vt = VT_I4;
        id.lVal = StrToLong(reader.Get(u"ID").View());
        params.keys.push_back(id);
        params.inFilter.push_back(!reader.Exists(u"NOT_IN_FILTER"));
        const CBstr& fields = reader.Get(u"FIELDS");
        const bool related = reader.Exists(u"RELATED_DATA");
        if ((!fields.IsEmpty() || related) && SUCCEEDED(KeyToText(id, key))) {
          if (!fields.IsEmpty()) project_->PutDataCacheEntry(tableName_, key, fields);
          if (related) project_->PutRelatedData(key, reader.Get(u"RELATED_DATA"));
        }
        if (firstOwn) {
          firstOwn = false;
          if (reader.Exists(u"TOTAL_RESULTS_COUNT")) total = reader.GetLong(u"TOTAL_RESULTS_COUNT");
        }
      }
      read = reader.ReadRecord();
      continue;
    }
    if (IsOtherTable(reader)) {
      HandleOtherTableEntity(link_, reader);
      read = reader.ReadRecord();
      continue;
    }
    // A group's first record. Only a grouped request has groups to read;
    // in any other answer such a record carries nothing for the list.
    if (!fill.groupingRequested) {
      read = reader.ReadRecord();
      continue;
    }
    if (!params.grouping) return E_NOINTERFACE;
    CComPtr<IDispatch> item;
    bool more = false;
    const HRESULT hr = params.grouping->ReadGroup(reader, fill.groupingFields, &item, more);
    if (FAILED(hr)) return hr;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = item.get();
    if (FAILED(groups->Add(value))) return E_OUTOFMEMORY;
    if (!more) break;
  }
  // A record the reader cannot read leaves the rest of the answer unread:
  // the list would be silently short.
  if (read < 0) return Fail(5000, u"The server's list answer cannot be read.");

  if (fill.groupingRequested) {
    // The manager looks its groups up under the plain request: a forced
    // request's marker is not part of the list's name.
    std::u16string_view filter = fill.requestFilter.View();
    if (StartsWithNoCase(filter, kForceRefreshMark)) filter.remove_prefix(kForceRefreshMark.size());
    const HRESULT hr = PutCachedList(CBstr(u"GROUPING") + CBstr(filter), groups.get());
    if (FAILED(hr)) return hr;
  }
  if (total) params.total = *total;
  return S_OK;
}
