/*
 * Fills a version item from a server record and then serves its values from memory. LoadInfo
 * builds the request, sends it and passes the record it finds to Initialize, which copies the
 * texts and gets the baseline list through ListBaselines. The getters hand out new string copies,
 * a date joined from the date and time texts, and the stored baseline list.
 */
#include "client/entities/libraries/version_control/version_item.h"

#include <string>

#include "client/core/factories/object_type_table.h"
#include "client/core/records/frec.h"
#include "client/core/values/date_conversions.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/version_control/server_calls.h"
#include "client/idl/factory_base.h"
#include "client/idl/filter.h"
#include "platform/automation/bstr.h"

namespace {

// Sets the ids as the BL_ID condition on the baseline factory's filter, reads the filter back as
// text and lets the factory list by that text.
HRESULT ListBaselines(const CRemApiLinkXPtr& link, const CBstr& ids, CComPtr<IList>& list) {
  CRemApiLinkXPtr held = link;
  CComPtr<IDispatch> object;
  HRESULT hr = held.GetBaselineFactory(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> factory;
  if (!object || FAILED(hr = object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) {
    // hr is still a success code when the factory object is null, so that case needs a failure
    // code of its own.
    return FAILED(hr) ? hr : E_POINTER;
  }
  CComPtr<IDispatch> filterObject;
  if (FAILED(hr = factory->get_Filter(&filterObject)) || !filterObject) return FAILED(hr) ? hr : E_POINTER;
  CComPtr<IQvFilter> filter;
  if (FAILED(hr = filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) return hr;
  BSTR field = qv::AllocBstr(u"BL_ID");
  BSTR value = qv::AllocBstr(ids.View());
  hr = field && value ? filter->put_Filter(field, value) : E_OUTOFMEMORY;
  // Both strings are freed before hr is tested, so a failed put_Filter does not leak them.
  // SysFreeString accepts null, which covers a failed allocation.
  SysFreeString(field);
  SysFreeString(value);
  if (FAILED(hr)) return hr;
  BSTR text = nullptr;
  if (FAILED(hr = filter->get_Text(&text))) return hr;
  hr = factory->NewList(text, &list);
  SysFreeString(text);
  return hr;
}

}  // namespace

HRESULT CVersionItem::Text(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

HRESULT CVersionItem::Initialize(const CFrec& record, const CRemApiLinkXPtr& link) {
  link_ = link;
  version_ = record.Get(u"version");
  comments_ = record.Get(u"desc");
  date_ = record.Get(u"DATE");
  time_ = record.Get(u"TIME");
  user_ = record.Get(u"owner");
  // Released first, so that filling the item again does not write over a list it still holds.
  baselines_.Release();
  const CBstr ids = record.Get(u"BASELINES_IDS");
  if (ids.IsEmpty()) return CVariantList::CreateList(&baselines_);
  return ListBaselines(link, ids, baselines_);
}

HRESULT CVersionItem::LoadInfo(bool isVersion, LONG entityType, const CBstr& version, const CRemApiLinkXPtr& link,
                               const CFrec& asked) {
  link_ = link;
  version_ = isVersion ? version : CBstr();
  CFrec request;
  // Only OBJKEY is taken from the caller's record; the other request fields are set here.
  request.Add(u"OBJKEY", asked.Get(u"OBJKEY"));
  if (isVersion) {
    request.Add(u"INFOTYPE", u"VERSION");
    request.Add(u"VERSION", version);
  } else {
    request.Add(u"INFOTYPE", u"CHECKOUT");
  }
  request.AddLong(u"OBJTYPE", entityType);
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByNumber(entityType) : nullptr;
  request.Add(u"TABLE_NAME", type ? type->tableName : CBstr());
  try {
    CBstr answer;
    versions::Call(link, &IQvServerApi::GetCheckoutOrVersionInfo, request, answer);
    CFrec read(answer);
    read.ReadRecord();
    if (isVersion) return Initialize(read, link);
    // A check-out answer is nested: CHECKOUTINFO holds a record text of its own. Unless its
    // INFOEXIST is exactly "YES", the item keeps its blank version and gets an empty baseline
    // list, and the call still succeeds.
    CFrec info(read.Get(u"CHECKOUTINFO"));
    info.ReadRecord();
    if (info.Get(u"INFOEXIST") == CBstr(u"YES")) return Initialize(info, link);
    return CVariantList::CreateList(&baselines_);
  } catch (const qv::ComError& error) {
    return versions::KeptError(error, CLSID_VersionItem, IID_IVersionItem);
  } catch (...) {
    return versions::UnknownError(CLSID_VersionItem, IID_IVersionItem);
  }
}

HRESULT CVersionItem::get_IsLocked(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return S_OK;
}

HRESULT CVersionItem::get_DateEx(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  const std::u16string text = date_.Str() + u" " + time_.Str();
  // With neither date nor time the text is one blank, and the caller gets an empty variant with
  // S_OK.
  if (text.find_first_not_of(u' ') == std::u16string::npos) return S_OK;
  TextToDateVariant(CBstr(text), pVal);
  return S_OK;
}

HRESULT CVersionItem::get_Baselines(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // No list is held before the item is filled or after a failed load; S_FALSE with a null pointer
  // says so without being a failure.
  if (!baselines_) return S_FALSE;
  return baselines_.CopyTo(pVal);
}
