// Binding an entity to the project its factory serves, and what the
// entity takes from that project's data cache.
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace {

constexpr std::u16string_view kNotConnected = u"Project is not connected.";
constexpr std::u16string_view kNoProjectData = u"Invalid project data pointer.";
constexpr std::u16string_view kUnknownObject = u"This object is unknown or not supported by the function";

// Frees a VARIANT on every path.
struct Held {
  VARIANT value;
  Held() { VariantInit(&value); }
  ~Held() { VariantClear(&value); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// The object a VARIANT holds; null when it holds none.
IDispatch* ObjectOf(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return value.pdispVal;
  if (value.vt == (VT_DISPATCH | VT_BYREF) && value.ppdispVal) return *value.ppdispVal;
  return nullptr;
}

}  // namespace

HRESULT CQvBaseField::InitializeEntity(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew,
                                       bool hasVirtualFather, const VARIANT& id) {
  if (!HasUserSession(link)) return Fail(1021, kNotConnected);
  const qv::sys::CriticalSectionLock guard(lock_);
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return Fail(5010, kNoProjectData);
  project_ = project;
  CComPtr<IDispatch> customization;
  if (FAILED(project->GetCustomization(link, &customization)) || !customization) return Fail(5010, kUnknownObject);

  InitializeState(isVirtual, isNew, hasVirtualFather, id, false);
  // The entity is cached and told about changes under its key, and the
  // server knows it by the number: a key text given as the id gives both.
  // A key text of a version or a baseline already gave its key and number.
  if (!key_) {
    const auto held = UserSessionOf(link);
    if (!held) return Fail(5010, kNoProjectData);
    const CQvUserSession& session = *held;
    std::unique_ptr<CExtensibleID> key;
    Held keyId;
    HRESULT made = MakeEntityKey(id_, typeInfo_, session.DomainName(), session.ProjectName(), key, &keyId.value);
    if (FAILED(made)) return made;
    key_ = std::move(key);
    VariantClear(&id_);
    VariantCopy(&id_, &keyId.value);
  }

  Held tables;
  HRESULT hr = qv::com::GetProperty(customization.get(), u"SupportsDataHidingFilterEntitiesTables", &tables.value);
  if (FAILED(hr)) return hr;
  IDispatch* list = ObjectOf(tables.value);
  if (!list) return Fail(5010, kUnknownObject);
  Held count;
  Held number;
  if (FAILED(hr = qv::com::GetProperty(list, u"Count", &count.value))) return hr;
  if (FAILED(hr = VariantChangeType(&number.value, &count.value, 0, VT_I4))) return hr;
  for (LONG i = 1; i <= number.value.lVal; ++i) {
    VARIANT position;
    VariantInit(&position);
    position.vt = VT_I4;
    position.lVal = i;
    Held item;
    Held name;
    IDispatch* table = nullptr;
    if (FAILED(qv::com::GetProperty(list, u"Item", &item.value, {&position, 1})) ||
        !(table = ObjectOf(item.value)) || FAILED(qv::com::GetProperty(table, u"Name", &name.value))) {
      return Fail(5010, kUnknownObject);
    }
    if (TableName().EqualsNoCase(CBstr(CBstr::FromVariant(name.value)))) {
      dataHiding_ = true;
      break;
    }
  }
  return S_OK;
}

void CQvBaseField::TakeCachedRecord() {
  if (!project_) return;
  CBstr record;
  // A list that fetched this entity left its values there; they are taken
  // once, so a later list's record is not applied over a newer fetch.
  if (project_->TakeDataCacheEntry(TableName(), GetKeyText(), record) == 0) fields_.ApplyRecord(record);
}
