/*
 * Answers version questions about one entity by turning a fixed suffix into a column name and
 * reading that column from the entity. Most getters only pick the suffix and leave the pointer
 * check, the clearing and the conversion to GetFieldLong, StringMember or DateMember.
 * get_IsCurrent reads no column and looks at the entity's key instead. Initialize has to run
 * before a getter is called, because entity_ is used without a null test.
 */
#include "client/entities/libraries/version_control/version_data.h"

#include <string>
#include <utility>

#include "client/core/entities/entity_key.h"
#include "client/core/values/date_conversions.h"
#include "client/framework/entity_object/qv_base_field.h"

CBstr VersionColumnName(const CBstr& prefix, const char16_t* suffix) {
  return CBstr(prefix.Str() + u"_" + suffix);
}

HRESULT CVersionData::Create(const std::shared_ptr<CQvBaseField>& entity, const CBstr& columnPrefix,
                             const CRemApiLinkXPtr& link, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!entity) return E_INVALIDARG;
  CComObject<CVersionData>* made = nullptr;
  if (FAILED(CComObject<CVersionData>::CreateInstance(&made)) || !made) return E_OUTOFMEMORY;
  made->Initialize(link, entity, columnPrefix);
  // This query takes the object's first reference, which then belongs to the caller. Initialize
  // comes before it so that nobody receives an object without its entity.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

void CVersionData::Initialize(const CRemApiLinkXPtr& link, std::shared_ptr<CQvBaseField> entity,
                              const CBstr& columnPrefix) {
  link_ = link;
  entity_ = std::move(entity);
  prefix_ = columnPrefix;
}

HRESULT CVersionData::GetFieldValue(const char16_t* suffix, VARIANT* value) {
  if (!value) return E_POINTER;
  // The incoming variant is treated as uninitialised: a value it already held is overwritten, not
  // freed.
  VariantInit(value);
  return entity_->get_Field(VersionColumnName(prefix_, suffix), value, nullptr);
}

HRESULT CVersionData::GetFieldLong(const char16_t* suffix, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return entity_->GetFieldLong(VersionColumnName(prefix_, suffix), value);
}

HRESULT CVersionData::GetFieldString(const char16_t* suffix, CBstr& text) {
  text = CBstr();
  const HRESULT hr = entity_->GetFieldString(VersionColumnName(prefix_, suffix), text);
  // Success codes other than S_OK are folded into S_OK, so callers here see either a failure or
  // S_OK.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CVersionData::GetStatus(CBstr& status) { return GetFieldString(u"VC_STATUS", status); }

HRESULT CVersionData::StringMember(const char16_t* suffix, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CBstr text;
  const HRESULT hr = GetFieldString(suffix, text);
  if (FAILED(hr)) return hr;
  *out = text.AllocSysString();
  return S_OK;
}

// Joins the date part of one column and the text of another into a single date value. A date
// column of "D 00:00:00" and a time column of "14:30:00" give "D 14:30:00".
HRESULT CVersionData::DateMember(const char16_t* dateSuffix, const char16_t* timeSuffix, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  CBstr date;
  CBstr time;
  HRESULT hr = GetFieldString(dateSuffix, date);
  if (FAILED(hr) || FAILED(hr = GetFieldString(timeSuffix, time))) return hr;
  // A date column may carry a time of day after a blank; the time column
  // is the one that counts.
  std::u16string text = date.Str();
  const std::size_t blank = text.find(u' ');
  if (blank != std::u16string::npos) text.resize(blank);
  text += u" ";
  text += time.View();
  // With both columns empty the text is a single blank. The result is then an empty variant with
  // S_OK, so a missing date is not an error.
  if (text.find_first_not_of(u' ') == std::u16string::npos) return S_OK;
  TextToDateVariant(CBstr(text), out);
  return S_OK;
}

HRESULT CVersionData::get_VersionNumber(LONG* pVal) { return GetFieldLong(u"VC_VERSION_NUMBER", pVal); }

HRESULT CVersionData::get_CheckInDate(VARIANT* pVal) {
  return DateMember(u"VC_CHECKIN_DATE", u"VC_CHECKIN_TIME", pVal);
}

HRESULT CVersionData::get_CheckOutDate(VARIANT* pVal) {
  return DateMember(u"VC_CHECKOUT_DATE", u"VC_CHECKOUT_TIME", pVal);
}

HRESULT CVersionData::get_CheckInComment(BSTR* pVal) { return StringMember(u"VC_CHECKIN_COMMENTS", pVal); }

HRESULT CVersionData::get_CheckOutComment(BSTR* pVal) { return StringMember(u"VC_CHECKOUT_COMMENTS", pVal); }

HRESULT CVersionData::get_CheckedInBy(BSTR* pVal) { return StringMember(u"VC_CHECKIN_USER_NAME", pVal); }

HRESULT CVersionData::get_CheckedOutBy(BSTR* pVal) { return StringMember(u"VC_CHECKOUT_USER_NAME", pVal); }

HRESULT CVersionData::get_IsCheckedOut(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  CBstr status;
  const HRESULT hr = GetStatus(status);
  if (FAILED(hr)) return hr;
  // Compared exactly: the server writes the status in this one form.
  *pVal = status == CBstr(u"Checked_Out") ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CVersionData::get_IsCurrent(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(entity_->GetKeyText());
  *pVal = dynamic_cast<const CVersionedID*>(key.get()) ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}
