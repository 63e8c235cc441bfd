/*
 * Joins a field's name and type to a property object over the project's field metadata, and checks
 * values against that metadata. Initialize comes first, and SetMetadata may only follow it,
 * because Initialize clears the back reference. A value check takes metadata and connection from
 * the back reference while that is alive, and from the link's project otherwise. Such objects are
 * made either from another field object or by the creator installed for the metadata's lists.
 */
#include "client/framework/field_object/qv_field.h"

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/framework/field_property/field_property.h"
#include "client/framework/field_values/field_value_text.h"
#include "client/framework/fields/field_object_creator.h"
#include "client/framework/fields/system_fields.h"
#include "client/idl/entity_base.h"
#include "platform/com/dispatch_driver.h"

namespace {

constexpr LONG kProjectNotOpen = 219;

// Strips the space character only; tabs and other white space stay. A text of nothing but spaces
// becomes empty.
CBstr Trimmed(const CBstr& text) {
  std::u16string_view s = text.View();
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return CBstr(s);
}

CLogRecord Trace(const char* member, const void* object) {
  return CLogRecord(member, true, true, true, object, g_pLogMQ);
}

// The entity's root override and required flag for a field; -1 and not
// required when the entity cannot say.
void EntityOverrides(IDispatch* entity, const CBstr& name, LONG& rootId, bool& required) {
  rootId = -1;
  required = false;
  if (!entity) return;
  try {
    CComPtr<_IBaseField> face;
    if (FAILED(entity->QueryInterface(_IBaseField::kIid, reinterpret_cast<void**>(&face)))) return;
    CComPtr<IDispatch> root;
    VARIANT_BOOL flag = VARIANT_FALSE;
    if (FAILED(face->_GetRoot_(name, &root)) || FAILED(face->_GetRequired_(name, &flag))) return;
    // A null root is a valid answer: the id stays -1 and the required flag is still taken.
    LONG id = -1;
    if (root) {
      VARIANT nodeId;
      VariantInit(&nodeId);
      VARIANT number;
      VariantInit(&number);
      // NodeID may arrive as another variant type, so it is converted to a LONG first. The
      // original is cleared whether or not the conversion worked.
      const bool read = SUCCEEDED(qv::com::GetProperty(root.get(), u"NodeID", &nodeId)) &&
                        SUCCEEDED(VariantChangeType(&number, &nodeId, 0, VT_I4));
      VariantClear(&nodeId);
      if (!read) return;
      id = number.lVal;
    }
    // Both outputs are set only here, after every call has succeeded, so the caller never sees one
    // override without the other.
    rootId = id;
    required = flag != VARIANT_FALSE;
  } catch (...) {
    rootId = -1;
    required = false;
  }
}

}  // namespace

HRESULT CQvField::Initialize(const CRemApiLinkXPtr& link, const CBstr& name, LONG type, bool crossTable) {
  const CLogRecord trace = Trace("CQvField::Initialize", this);
  {
    const std::lock_guard guard(lock_);
    // Without the old back reference, an object initialized again finds its metadata through the
    // new link until SetMetadata is called.
    metadata_.reset();
    hasMetadata_ = false;
    // These members are stored before the link is checked, so they keep their new values even when
    // a later step fails.
    link_ = link;
    name_ = Trimmed(name);
    type_ = type;
  }
  if (!HasUserSession(link)) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project))) {
    return Global::MakeQvError(kProjectNotOpen, GUID_NULL, GUID_NULL);
  }
  // The property object takes this as a weak pointer and so does not keep the metadata alive.
  const auto metadata = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link));
  CComPtr<IFieldProperty7> property;
  const HRESULT hr = CFieldProperty::Create(name, metadata, crossTable, &property);
  if (FAILED(hr)) return hr;
  property_ = CComPtr<IFieldProperty2>(property.get());
  return S_OK;
}

void CQvField::SetMetadata(std::weak_ptr<CSystemFields> metadata) {
  const std::lock_guard guard(lock_);
  metadata_ = std::move(metadata);
  hasMetadata_ = true;
}

HRESULT CQvField::get_Name(BSTR* pVal) {
  const CLogRecord trace = Trace("CQvField::get_Name", this);
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = name_.AllocSysString();
  return S_OK;
}

HRESULT CQvField::get_Type(LONG* pVal) {
  const CLogRecord trace = Trace("CQvField::get_Type", this);
  if (!pVal) return E_POINTER;
  *pVal = type_;
  return S_OK;
}

HRESULT CQvField::get_Property(IDispatch** pVal) {
  const CLogRecord trace = Trace("CQvField::get_Property", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // S_FALSE with a null pointer reports that no property object exists. It passes a SUCCEEDED
  // test, so callers must check the pointer too.
  if (!property_) return S_FALSE;
  return property_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CQvField::IsValidValue(VARIANT Value, IDispatch* pObject) {
  const CLogRecord trace = Trace("CQvField::IsValidValue", this);
  try {
    return CheckValue(Value, pObject);
  } catch (...) {
    // An exception must not cross the COM boundary, so each one is turned into an error result
    // here.
    return Global::MakeQvError(QvOLE_UNEXPECTED, GUID_NULL, GUID_NULL);
  }
}

HRESULT CQvField::CheckValue(const VARIANT& value, IDispatch* entity) {
  CBstr name;
  std::shared_ptr<CSystemFields> metadata;
  bool backReferenced = false;
  {
    // The lock covers only the copying of members; the calls to the entity and the project below
    // run without it.
    const std::lock_guard guard(lock_);
    name = name_;
    metadata = metadata_.lock();
    // A back reference whose metadata has been destroyed counts as none, and the project lookup
    // below takes its place.
    backReferenced = hasMetadata_ && metadata;
  }
  LONG rootId = -1;
  bool required = false;
  EntityOverrides(entity, name, rootId, required);

  CRemApiLinkXPtr connection = link_;
  if (backReferenced) {
    connection = metadata->Link();
  } else {
    RefPtr<CProjectData> project;
    const HRESULT hr = FindProjectDataOfSession(link_, project);
    if (FAILED(hr)) return hr;
    metadata = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link_));
    if (!metadata) return E_FAIL;
  }
  VARIANT checked;
  VariantInit(&checked);
  // PrepareFieldValue gets a writable variant, so it is given a copy and the caller's value stays
  // as it was.
  HRESULT hr = VariantCopy(&checked, &value);
  if (FAILED(hr)) return hr;
  CBstr text(checked);
  hr = PrepareFieldValue(*metadata, name, &checked, text, required, rootId, connection);
  VariantClear(&checked);
  return hr;
}

HRESULT CQvField::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_IQvField ? S_OK : S_FALSE; }

HRESULT CreateFieldObject(const CRemApiLinkXPtr& link, IUnknown* source, IQvField** field) {
  if (!field) return E_POINTER;
  *field = nullptr;
  if (!source) return E_POINTER;
  CComPtr<IQvField> other;
  HRESULT hr = source->QueryInterface(IID_IQvField, reinterpret_cast<void**>(&other));
  if (FAILED(hr)) return hr;
  BSTR name = nullptr;
  hr = other->get_Name(&name);
  if (FAILED(hr)) return hr;
  const CBstr nameText(name, false);
  LONG type = 0;
  hr = other->get_Type(&type);
  if (FAILED(hr)) return hr;
  CComObject<CQvField>* made = nullptr;
  hr = CComObject<CQvField>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // From here held owns the object, so a failed Initialize destroys it on return and the caller's
  // pointer stays null.
  CComPtr<IQvField> held;
  made->QueryInterface(IID_IQvField, reinterpret_cast<void**>(&held));
  hr = made->Initialize(link, nameText, type, false);
  if (FAILED(hr)) return hr;
  *field = held.Detach();
  return S_OK;
}

void InstallFieldObjectCreator() {
  SetFieldObjectCreator([](const CRemApiLinkXPtr& link, const CBstr& column, LONG dataType, bool crossTable,
                           std::weak_ptr<CSystemFields> metadata, IDispatch** field) -> HRESULT {
    *field = nullptr;
    CComObject<CQvField>* made = nullptr;
    HRESULT hr = CComObject<CQvField>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IQvField> held;
    made->QueryInterface(IID_IQvField, reinterpret_cast<void**>(&held));
    hr = made->Initialize(link, column, dataType, crossTable);
    if (FAILED(hr)) return hr;
    // This has to come after Initialize, which would otherwise clear the back reference again.
    made->SetMetadata(std::move(metadata));
    // The query adds the caller's own reference; held gives up the maker's on return.
    return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(field));
  });
}
