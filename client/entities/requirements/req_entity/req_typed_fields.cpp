// What the requirement's type says of its fields: which it may read and
// write (IsFieldRelevantToType) and which are required (the type's typed
// fields), asked of the connection's requirement factory with the type as
// RQ_TYPE_ID holds it.
//
// The factory's lock comes before the requirement's: nothing here is asked
// while this thread holds the requirement's lock.
#include <mutex>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "platform/errors/com_error.h"
#include "client/core/link/user_session.h"
#include "client/entities/requirements/req_entity/list_item.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/idl/entity_base.h"
#include "client/idl/fields.h"
#include "platform/com/dispatch_driver.h"

namespace qv::requirements {
namespace {

constexpr LONG kFieldInvalid = 1308;
constexpr UINT kNotOfType = 255;

// A typed field's name and the type's required flag on its property.
bool NameAndRequired(IDispatch* field, CBstr& name, VARIANT_BOOL& required) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(qv::com::GetProperty(field, u"Name", &value))) return false;
  name = CBstr::FromVariant(value);
  VariantClear(&value);
  if (FAILED(qv::com::GetProperty(field, u"Property", &value))) return false;
  CComPtr<IFieldProperty3> property;
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    value.pdispVal->QueryInterface(IFieldProperty3::kIid, reinterpret_cast<void**>(&property));
  }
  VariantClear(&value);
  return property && SUCCEEDED(property->GetRequiredByType(&required));
}

}  // namespace

CComPtr<ISupportEntityTypes> CQvBaseReq::EntityTypes() {
  CComPtr<ISupportEntityTypes> types;
  CComPtr<IDispatch> factory;
  if (SUCCEEDED(link_.GetReqFactory(&factory)) && factory) {
    factory->QueryInterface(ISupportEntityTypes::kIid, reinterpret_cast<void**>(&types));
  }
  return types;
}

bool CQvBaseReq::IsSystemUser() {
  const auto session = UserSessionOf(link_);
  ILoginInfo* login = session ? session->LoginInfo() : nullptr;
  return login && login->PrivilegedFlag() != 0;
}

HRESULT CQvBaseReq::CheckRelevantToType(const CBstr& name) {
  // Under the requirement's lock the factory cannot be asked: the field
  // counts as used, as for any question that finds no answer.
  if (EntityLock().HeldByThisThread()) return S_OK;
  const CBstr type = StoredText(CBstr(u"RQ_TYPE_ID"));
  const CComPtr<ISupportEntityTypes> types = EntityTypes();
  if (!types) return S_OK;
  BSTR field = name.AllocSysString();
  BSTR typeText = type.AllocSysString();
  VARIANT_BOOL relevant = VARIANT_TRUE;
  const HRESULT hr = types->IsFieldRelevantToType(field, typeText, &relevant);
  SysFreeString(field);
  SysFreeString(typeText);
  if (FAILED(hr)) {
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  if (relevant != VARIANT_FALSE) return S_OK;
  return Global::MakeFormatQvError(kFieldInvalid, kNotOfType, name.c_str(), type.c_str());
}

HRESULT CQvBaseReq::RefreshTypedFieldProperties() {
  if (!typedPropertiesStale_ || EntityLock().HeldByThisThread()) return S_OK;
  // Asked once per type: a type the factory cannot answer for leaves the
  // metadata's flags, and asking again at every put would not change that.
  typedPropertiesStale_ = false;
  // What the type before set goes back to the metadata's flag first: a
  // field the old type required would otherwise stay required (and block
  // a post) under a type that does not list it.
  std::vector<CBstr> earlier;
  {
    const std::lock_guard guard(typedLock_);
    earlier.swap(typedRequired_);
  }
  for (const CBstr& name : earlier) _RestoreRequired_(name);
  const CComPtr<ISupportEntityTypes> types = EntityTypes();
  if (!types) return S_OK;
  BSTR typeText = StoredText(CBstr(u"RQ_TYPE_ID")).AllocSysString();
  CComPtr<IList> fields;
  HRESULT hr = types->GetTypedFields(typeText, &fields);
  SysFreeString(typeText);
  if (FAILED(hr) || !fields) {
    SetErrorInfo(0, nullptr);
    return FAILED(hr) ? hr : E_FAIL;
  }
  LONG count = 0;
  if (FAILED(hr = fields->get_Count(&count))) return hr;
  std::vector<CBstr> set;
  for (LONG index = 1; index <= count; ++index) {
    const CComPtr<IDispatch> field = ObjectAt(fields.get(), index);
    CBstr fieldName;
    VARIANT_BOOL required = VARIANT_FALSE;
    if (field && NameAndRequired(field.get(), fieldName, required)) {
      _SetRequired_(fieldName, required);
      set.push_back(fieldName);
    }
  }
  const std::lock_guard guard(typedLock_);
  typedRequired_ = std::move(set);
  return S_OK;
}

HRESULT CQvBaseReq::UpdateFieldRequired(const CBstr& name) {
  RefreshTypedFieldProperties();
  if (EntityLock().HeldByThisThread()) return S_OK;
  if (const CComPtr<ISupportEntityTypes> types = EntityTypes()) {
    BSTR field = name.AllocSysString();
    BSTR typeText = StoredText(CBstr(u"RQ_TYPE_ID")).AllocSysString();
    VARIANT_BOOL required = VARIANT_FALSE;
    if (SUCCEEDED(types->IsFieldRequiredInType(field, typeText, &required))) _SetRequired_(name, required);
    SysFreeString(field);
    SysFreeString(typeText);
  }
  SetErrorInfo(0, nullptr);
  return S_OK;
}

HRESULT CQvBaseReq::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = true;
  CFrec record(request);
  record.ReadRecord();
  for (const char16_t* flag : {u"HAS_LINKAGE", u"HAS_TRACED_FROM", u"HAS_TRACED_TO"}) {
    if (!record.Exists(flag)) record.Add(flag, u"");
  }
  try {
    const qv::core::InText sent(record.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(link_->GetReqValue(sent, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
}

}  // namespace qv::requirements
