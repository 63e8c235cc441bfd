/*
 * Presents an application area, which is stored as a resource, through the component interfaces.
 * Create either checks that an id above the offset names a real area resource or, for a component
 * with no stored id, keeps the component until something needs the resource. Resource then makes
 * it on first use, copying the component's fields and choosing its folder, and shares it under
 * lock_. Simple members are forwarded through Face, while get_Field and put_Field translate column
 * names and adapt ids, folders, names and descriptions. Posting saves the resource and checks a
 * new one out when the project has version control.
 */
#include "client/entities/business_components/application_areas/area_adapter.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/text/html_text.h"
#include "client/core/text/string_table.h"
#include "client/entities/business_components/application_areas/area_folders.h"
#include "client/entities/business_components/application_areas/area_state.h"
#include "client/entities/business_components/application_areas/area_translation.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/idl/factory_base.h"
#include "client/idl/versions.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

using namespace qv::areas;

constexpr UINT kStatusText = 501;
constexpr LONG kNotAnApplicationArea = 5100;

// Asks an object for the interface named by the type of the pointer passed in. A null object gives
// E_UNEXPECTED, so callers can pass on what a factory returned without testing it first.
template <class I>
HRESULT FaceOf(IUnknown* object, CComPtr<I>& face) {
  if (!object) return E_UNEXPECTED;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
}

// A value that cannot be converted gives 0. Create treats that like any id below 1, as a component
// that has no stored resource yet.
LONG AsLong(const VARIANT& value) {
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return 0;
  return number.lVal;
}

// Reads a column as text, with Empty and Null both becoming an empty text. When the read fails,
// text keeps what it held before, so the caller must start with a value it can live with.
HRESULT GetText(IBaseField* entity, const char16_t* column, CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = entity->get_Field(CBstr(column), &value);
  if (SUCCEEDED(hr)) text = value.vt == VT_EMPTY || value.vt == VT_NULL ? CBstr() : CBstr(value);
  VariantClear(&value);
  return hr;
}

// The variant is cleared whatever put_Field answers, so a failed write leaves nothing behind.
HRESULT PutText(IBaseField* entity, const CBstr& column, const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  const HRESULT hr = entity->put_Field(column, value);
  VariantClear(&value);
  return hr;
}

// Cuts a leading path from a component name: "A:B:Login" gives "Login", "Login" stays as it is,
// and "A:" gives an empty text.
CBstr AfterLastColon(const CBstr& text) {
  const std::size_t at = text.View().rfind(u':');
  return at == std::u16string_view::npos ? text : CBstr(text.View().substr(at + 1));
}

// Empties the out parameter before refusing, so a caller that overlooks E_NOTIMPL reads a null or
// zero and not an uninitialised value. A null pointer is accepted.
template <class T>
HRESULT NotImplemented(T* out) {
  if (out) *out = T{};
  return E_NOTIMPL;
}

// Turns the exception being handled into an HRESULT, so that none crosses the COM boundary. It may
// be called only inside a catch block: the bare throw ends the program when no exception is
// active. A ComError is passed on to MakeQvError, anything else becomes error 5000.
HRESULT Caught() {
  try {
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_ApplicationAreaResourceAdapter, IComponent::kIid);
  } catch (...) {
    return Global::MakeQvError(5000, u"Unknown error", CLSID_ApplicationAreaResourceAdapter, IComponent::kIid);
  }
}

// An error number of its own lets a caller tell a component of the wrong kind from a call that
// failed.
HRESULT NotAnArea() {
  return Global::MakeQvError(kNotAnApplicationArea, u"The component is no application area",
                             CLSID_ApplicationAreaResourceAdapter, IComponent::kIid);
}

}  // namespace

// Makes the adapter in one of two states. With an id below 1 it holds only the component, and the
// resource is made later by Resource. With a higher id it holds the existing resource, after
// checking it. On failure the adapter pointer stays null.
HRESULT CApplicationAreaResourceAdapter::Create(const CRemApiLinkXPtr& link, IDispatch* component,
                                                IUnknown** adapter) {
  if (!adapter) return E_POINTER;
  *adapter = nullptr;
  if (!component) return E_INVALIDARG;
  try {
    CComPtr<IBaseField> field;
    HRESULT hr = FaceOf(component, field);
    if (FAILED(hr)) return hr;
    VARIANT id;
    VariantInit(&id);
    if (FAILED(hr = field->get_ID(&id))) return hr;
    const LONG number = AsLong(id);
    VariantClear(&id);

    CComObject<CApplicationAreaResourceAdapter>* made = nullptr;
    if (FAILED(hr = CComObject<CApplicationAreaResourceAdapter>::CreateInstance(&made))) return hr;
    // A new CComObject starts with a reference count of 0. Holding it at once means that each
    // early return below releases it.
    CComPtr<CComObject<CApplicationAreaResourceAdapter>> held(made);
    held->link_ = link;
    if (number < 1) {
      held->component_ = field;
    } else {
      // Only a resource that exists and is an application area stands for
      // the component: a component made after the offset was worked out,
      // or an id of another kind of resource, is never taken for one.
      const LONG offset = held->Offset();
      if (offset <= 0 || number <= offset) return NotAnArea();
      CRemApiLinkXPtr asking = link;
      CComPtr<IDispatch> factoryObject;
      if (FAILED(hr = asking.GetNBResourceFactory(&factoryObject))) return hr;
      CComPtr<IBaseFactory> factory;
      if (FAILED(hr = FaceOf(factoryObject.get(), factory))) return hr;
      VARIANT key;
      VariantInit(&key);
      key.vt = VT_I4;
      // Resource ids are shown raised by the offset. With an offset of 1000, component id 1007
      // stands for resource 7, while 1000 and below have been refused above.
      key.lVal = number - offset;
      CComPtr<IDispatch> item;
      if (FAILED(hr = factory->get_Item(key, &item))) return hr;
      CComPtr<INBResource> resource;
      if (FAILED(hr = FaceOf(item.get(), resource))) return hr;
      BSTR type = nullptr;
      if (FAILED(hr = resource->get_ResourceType(&type))) return hr;
      const bool area = qv::text::EqualsNoCase(CBstr(type, false).View(), kAreaType);
      if (!area) return NotAnArea();
      held->resource_ = resource;
    }
    // The caller's reference is taken here, before held gives up its own at the end of the block.
    return held->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(adapter));
  } catch (...) {
    return Caught();
  }
}

// Tells whether an object is one of these adapters and, if so, gives its offset. The result must
// be tested on its own, because an offset of 0 is also what a foreign object leaves.
bool CApplicationAreaResourceAdapter::OffsetOf(IUnknown* object, LONG& offset) {
  offset = 0;
  if (!object) return false;
  CComPtr<IUnknown> identity;
  // COM returns the same IUnknown pointer for an object whichever interface was passed in, so the
  // cast below starts from a fixed point.
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) return false;
  auto* adapter = dynamic_cast<CApplicationAreaResourceAdapter*>(identity.get());
  if (!adapter) return false;
  offset = adapter->Offset();
  return true;
}

// The adapter stores no offset of its own; the link is asked each time, so ids going out and
// coming in are shifted by one common rule.
LONG CApplicationAreaResourceAdapter::Offset() const { return IdOffset(link_); }

// Returns the resource behind the adapter and makes it when there is none yet. The lock is
// released while MakeResource runs, since that method takes lock_ itself and calls into other
// objects.
HRESULT CApplicationAreaResourceAdapter::Resource(CComPtr<INBResource>& resource) {
  {
    const std::lock_guard guard(lock_);
    if (resource_) {
      resource = resource_;
      return S_OK;
    }
  }
  CComPtr<INBResource> made;
  const HRESULT hr = MakeResource(made);
  if (FAILED(hr)) return hr;
  const std::lock_guard guard(lock_);
  // Another thread may have stored a resource in the meantime. The first one stored stays, and
  // both callers get that one, so later changes all go to the same object.
  if (!resource_) resource_ = made;
  resource = resource_;
  return S_OK;
}

// Builds an unposted resource from the kept component. The out parameter is set only at the very
// end, so a failure on the way hands out no half-filled resource.
HRESULT CApplicationAreaResourceAdapter::MakeResource(CComPtr<INBResource>& resource) {
  CComPtr<IBaseField> component;
  {
    const std::lock_guard guard(lock_);
    component = component_;
  }
  if (!component) return E_UNEXPECTED;
  // Making an application area is what sets its folders up.
  // A column the project's components lack is read as empty.
  CBstr flcaType;
  GetText(component.get(), u"CO_FLCA_COMPONENT_TYPE", flcaType);
  HRESULT hr = S_OK;
  const bool flcee = LeadingNumber(flcaType.View()) == 1000;
  // The folder ids used below are asked for after this call, because the folders may not exist
  // before it.
  if (FAILED(hr = EnsureAreaFolders(link_, flcee))) return hr;
  CComPtr<INBResourceFolder> folder;
  if (FAILED(hr = ResourceFolderOf(link_, AreasFolderId(link_), folder))) return hr;
  CComPtr<IDispatch> factoryObject;
  if (FAILED(hr = folder->get_NBResourceFactory(&factoryObject))) return hr;
  CComPtr<IBaseFactory> factory;
  if (FAILED(hr = FaceOf(factoryObject.get(), factory))) return hr;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> added;
  if (FAILED(hr = factory->AddItem(none, &added))) return hr;
  CComPtr<INBResource> made;
  if (FAILED(hr = FaceOf(added.get(), made))) return hr;

  CBstr name;
  // Copies each mapped column except the id, which the component does not have yet. The folder is
  // replaced by the areas folder, and the name loses everything up to its last colon and is
  // remembered for the template test below.
  for (const ColumnPair& pair : ColumnMap()) {
    const CBstr column(pair.component);
    CBstr value;
    if (column == u"CO_ID") continue;
    if (column == u"CO_FOLDER_ID") {
      value = CBstr(AreasFolderId(link_));
    } else {
      // A column that cannot be read counts as empty and is then skipped, so it does not stop the
      // resource from being made.
      if (FAILED(GetText(component.get(), pair.component, value))) value = CBstr();
      if (column == u"CO_NAME") {
        value = AfterLastColon(value);
        name = value;
      }
    }
    // A new component's empty fields leave the new resource as it is.
    if (value.IsEmpty()) continue;
    if (FAILED(hr = PutText(made.get(), CBstr(pair.resource), value))) return hr;
  }
  // Type and file name are written after the loop, so they win over anything the loop may have
  // copied into the same columns.
  if (FAILED(hr = PutText(made.get(), CBstr(u"RSC_TYPE"), CBstr(kAreaType))) ||
      FAILED(hr = PutText(made.get(), CBstr(u"RSC_FILE_NAME"), CBstr(kScriptFileName)))) {
    return hr;
  }
  if (flcee && FAILED(hr = PutText(made.get(), CBstr(u"RSC_PARENT_ID"), CBstr(FlceeFolderId(link_))))) return hr;
  // Each later write to RSC_PARENT_ID replaces the earlier one: the areas folder first, then the
  // FLCEE folder, and last the system folder. A resource with the template's name thus ends in the
  // system folder even when it is of the FLCEE type.
  if (qv::text::EqualsNoCase(name.View(), kTemplateName) &&
      FAILED(hr = PutText(made.get(), CBstr(u"RSC_PARENT_ID"), CBstr(SystemFolderId(link_))))) {
    return hr;
  }
  resource = made;
  return S_OK;
}

// Gives another interface of the resource. Because it goes through Resource, the first call of
// even a simple getter on a new component sets up the folders and makes the resource.
template <class I>
HRESULT CApplicationAreaResourceAdapter::Face(CComPtr<I>& face) {
  CComPtr<INBResource> resource;
  const HRESULT hr = Resource(resource);
  if (FAILED(hr)) return hr;
  return FaceOf(resource.get(), face);
}

// ---- Members answered by the resource as they are.

#define QV_AREA_FORWARD(Member, Trace, Iface, Call, Out)         \
  HRESULT CApplicationAreaResourceAdapter::Member {                \
    const CLogRecord trace = WrapperTrace(Trace, this);           \
    Out;                                                          \
    try {                                                         \
      CComPtr<Iface> face;                                        \
      const HRESULT hr = Face(face);                              \
      if (FAILED(hr)) return hr;                                  \
      return face->Call;                                          \
    } catch (...) {                                               \
      return Caught();                                            \
    }                                                             \
  }

// Expands to two statements, one of which returns, so it fits only where a function body can take
// both. The out parameter has its default before the resource is asked for, and keeps it if that
// fails.
#define QV_OUT(p, v) \
  if (!(p)) return E_POINTER; \
  *(p) = v

// The last argument runs before the resource is fetched. LockObject alone accepts a null out
// pointer at this point, where the others answer E_POINTER; members without an out parameter pass
// an empty statement.
QV_AREA_FORWARD(get_IsLocked(VARIANT_BOOL* locked), "get_IsLocked", INBResource, get_IsLocked(locked),
                QV_OUT(locked, VARIANT_FALSE))
QV_AREA_FORWARD(LockObject(VARIANT_BOOL* changed), "LockObject", INBResource, LockObject(changed),
                if (changed) *changed = VARIANT_FALSE)
QV_AREA_FORWARD(UnLockObject(), "UnLockObject", INBResource, UnLockObject(), (void)0)
QV_AREA_FORWARD(get_AutoPost(VARIANT_BOOL* autoPost), "get_AutoPost", INBResource, get_AutoPost(autoPost),
                QV_OUT(autoPost, VARIANT_FALSE))
QV_AREA_FORWARD(put_AutoPost(VARIANT_BOOL autoPost), "put_AutoPost", INBResource, put_AutoPost(autoPost), (void)0)
QV_AREA_FORWARD(Refresh(), "Refresh", INBResource, Refresh(), (void)0)
QV_AREA_FORWARD(Undo(), "Undo", INBResource, Undo(), (void)0)
QV_AREA_FORWARD(get_Modified(VARIANT_BOOL* modified), "get_Modified", INBResource, get_Modified(modified),
                QV_OUT(modified, VARIANT_FALSE))
QV_AREA_FORWARD(get_Virtual(VARIANT_BOOL* isVirtual), "get_Virtual", INBResource, get_Virtual(isVirtual),
                QV_OUT(isVirtual, VARIANT_FALSE))
QV_AREA_FORWARD(get_History(IDispatch** pVal), "get_History", INBResource, get_History(pVal), QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_Attachments(IDispatch** pVal), "get_Attachments", INBResource, get_Attachments(pVal),
                QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_HasAttachment(VARIANT_BOOL* pVal), "get_HasAttachment", INBResource, get_HasAttachment(pVal),
                QV_OUT(pVal, VARIANT_FALSE))
QV_AREA_FORWARD(get_AssetRelationFactory(IDispatch** pVal), "get_AssetRelationFactory", ISupportAssetRelations,
                get_AssetRelationFactory(pVal), QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_Using(IList** pVal), "get_Using", ISupportAssetRelations, get_Using(pVal), QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_UsedBy(IList** pVal), "get_UsedBy", ISupportAssetRelations, get_UsedBy(pVal), QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_UserAssetFactory(IDispatch** pVal), "get_UserAssetFactory", ISupportAssets,
                get_UserAssetFactory(pVal), QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_AssetRepositoryItemFactory(IDispatch** pVal), "get_AssetRepositoryItemFactory",
                ISupportAssetRepositoryItems, get_AssetRepositoryItemFactory(pVal), QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_VersionNumber(LONG* pVal), "get_VersionNumber", IVersionedEntity, get_VersionNumber(pVal),
                QV_OUT(pVal, 0))
QV_AREA_FORWARD(get_IsViewOnly(VARIANT_BOOL* pVal), "get_IsViewOnly", IVersionedEntity, get_IsViewOnly(pVal),
                QV_OUT(pVal, VARIANT_FALSE))
QV_AREA_FORWARD(get_VC(IDispatch** pVal), "get_VC", IVersionedEntity, get_VC(pVal), QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_VersionData(IDispatch** pVal), "get_VersionData", IVersionedEntity, get_VersionData(pVal),
                QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_ServerRepositoryPath(BSTR* pVal), "get_ServerRepositoryPath", ISupportAssetsInternal,
                get_ServerRepositoryPath(pVal), QV_OUT(pVal, nullptr))
QV_AREA_FORWARD(get_ClientRepositoryPath(BSTR* pVal), "get_ClientRepositoryPath", ISupportAssetsInternal,
                get_ClientRepositoryPath(pVal), QV_OUT(pVal, nullptr))

#undef QV_AREA_FORWARD

// ---- Fields.

HRESULT CApplicationAreaResourceAdapter::get_Field(BSTR fieldName, VARIANT* value) {
  // Answers a component's column from the resource. The name is translated to the resource's
  // column, and columns whose meaning differs between the two are worked out in the branches
  // below. The caller must pass an initialised variant, because its old content is cleared before
  // the new value is set.
  if (!value) return E_POINTER;
  try {
    CComPtr<INBResource> resource;
    HRESULT hr = Resource(resource);
    if (FAILED(hr)) {
      VariantClear(value);
      return hr;
    }
    const CBstr name(fieldName, true);
    const CBstr column = ResourceColumnOf(name);
    const auto read = [&](const char16_t* resourceColumn, VARIANT* out) {
      return resource->get_Field(CBstr(resourceColumn), out);
    };
    VARIANT got;
    VariantInit(&got);
    // The parent is shown as the templates folder, whichever folder really holds the resource.
    // put_Field understands the same id when it is written back.
    if (column == u"RSC_PARENT_ID") {
      VariantClear(value);
      value->vt = VT_I4;
      value->lVal = kTemplatesFolder;
    } else if (column == u"RSC_ID") {
      if (FAILED(hr = read(u"RSC_ID", &got))) return hr;
      const LONG resourceId = AsLong(got);
      VariantClear(&got);
      LONG shown = 0;
      // This is the reverse of the subtraction in Create, so an id read here can be used to find
      // the resource again. An id that ShiftedId refuses gives an error and not a wrong number.
      if (!ShiftedId(resourceId, Offset(), shown)) return IdOutOfRange(CBstr(resourceId).View());
      VariantClear(value);
      value->vt = VT_I4;
      value->lVal = shown;
    } else if (column == u"RSC_NAME") {
      if (FAILED(hr = read(u"RSC_NAME", &got))) return hr;
      CBstr shown(got);
      // The template's name is shown as stored. Other names are worked out from the parent folder
      // and the stored name; put_Field later keeps only what follows the last colon.
      if (!qv::text::EqualsNoCase(shown.View(), kTemplateName)) {
        LONG parent = 0;
        if (FAILED(hr = resource->get_ParentId(&parent))) {
          VariantClear(&got);
          return hr;
        }
        CFolderPaths paths(link_);
        if (FAILED(hr = paths.ComponentName(parent, shown, shown))) {
          VariantClear(&got);
          return hr;
        }
      }
      VariantClear(value);
      shown.CopyToVariant(value);
    } else if (column == u"RSC_DESCRIPTION") {
      if (FAILED(hr = read(u"RSC_DESCRIPTION", &got))) return hr;
      const CBstr text = got.vt == VT_EMPTY || got.vt == VT_NULL ? CBstr() : CBstr(got);
      VariantClear(value);
      // An empty description is copied as it was stored, so the caller can still tell Null from an
      // empty text.
      if (text.IsEmpty()) {
        VariantCopy(value, &got);
      } else {
        std::u16string_view rest = text.View();
        // The prefix is removed only when the text begins with it, and before the conversion, so
        // it does not show up in the plain text.
        if (rest.substr(0, std::char_traits<char16_t>::length(kDescriptionPrefix)) == kDescriptionPrefix) {
          rest.remove_prefix(std::char_traits<char16_t>::length(kDescriptionPrefix));
        }
        HtmlToPlainText(CBstr(rest).c_str()).CopyToVariant(value);
      }
    } else if (qv::text::EqualsNoCase(name.View(), u"CO_FLCA_COMPONENT_TYPE")) {
      LONG parent = 0;
      if (FAILED(hr = resource->get_ParentId(&parent))) return hr;
      const LONG system = SystemFolderId(link_);
      if (system > 0 && parent == system) {
        if (FAILED(hr = read(u"RSC_NAME", &got))) return hr;
        if (!qv::text::EqualsNoCase(CBstr(got).View(), kTemplateName)) {
          VariantClear(value);
          CBstr(kFlceeType).CopyToVariant(value);
        }
      }
    } else if (qv::text::EqualsNoCase(name.View(), u"CO_STATUS")) {
      // The status does not come from the resource: each area shows the same text from the string
      // table.
      VariantClear(value);
      CBstr(qv::core::LoadStringResource(kStatusText)).CopyToVariant(value);
    } else if (!column.IsEmpty()) {
      VariantClear(value);
      hr = resource->get_Field(column, value);
    } else {
      // A name with no matching column is no error; it reads as Null with a success code.
      // put_Field likewise ignores such a name.
      VariantClear(value);
      value->vt = VT_NULL;
    }
    VariantClear(&got);
    return hr;
  } catch (...) {
    return Caught();
  }
}

HRESULT CApplicationAreaResourceAdapter::put_Field(BSTR fieldName, VARIANT value) {
  try {
    CComPtr<INBResource> resource;
    HRESULT hr = Resource(resource);
    if (FAILED(hr)) return hr;
    const CBstr name(fieldName, true);
    const CBstr column = ResourceColumnOf(name);
    // Some callers pass a reference to a variant instead of the value. One level is unwrapped
    // here, so the tests below see the value itself.
    const VARIANT& given = value.vt == (VT_VARIANT | VT_BYREF) && value.pvarVal ? *value.pvarVal : value;
    if (column.IsEmpty()) return S_OK;
    // The templates folder is only what get_Field shows, so it must not be stored. Writing it back
    // puts the resource in the areas folder, unless it lies in the system folder, where it stays.
    if (qv::text::EqualsNoCase(name.View(), u"CO_FOLDER_ID") && AsLong(given) == kTemplatesFolder) {
      LONG parent = 0;
      if (FAILED(hr = resource->get_ParentId(&parent))) return hr;
      const LONG system = SystemFolderId(link_);
      // A system folder id of 0 or below counts as none, so a resource whose parent is 0 is not
      // mistaken for one inside it.
      if (system > 0 && parent == system) return S_OK;
      return PutText(resource.get(), column, CBstr(AreasFolderId(link_)));
    }
    if (qv::text::EqualsNoCase(name.View(), u"CO_NAME")) {
      // Only the part after the last colon is stored: writing "Area:Login" stores "Login".
      return PutText(resource.get(), column, AfterLastColon(CBstr(given)));
    }
    if (qv::text::EqualsNoCase(name.View(), u"CO_FLCA_COMPONENT_TYPE") && CBstr(given) == u"1000") {
      // A component of the FLCEE type lives in its folder: the type is
      // stored and the post moves the resource there.
      return PutText(resource.get(), column, CBstr(kFlceeType));
    }
    return resource->put_Field(column, given);
  } catch (...) {
    return Caught();
  }
}

HRESULT CApplicationAreaResourceAdapter::get_ID(VARIANT* id) {
  if (!id) return E_POINTER;
  // get_Field clears its target first. An out parameter may hold anything on entry, and clearing
  // it uninitialised could free memory that is not ours.
  VariantInit(id);
  return get_Field(CBstr(u"CO_ID"), id);
}

HRESULT CApplicationAreaResourceAdapter::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = get_Field(CBstr(u"CO_NAME"), &value);
  // The caller receives its own BSTR and has to free it. On failure the pointer stays null.
  if (SUCCEEDED(hr)) *pVal = CBstr(value).AllocSysString();
  VariantClear(&value);
  return hr;
}

// Goes through put_Field, so a name set here loses its leading path in the same way as one written
// by column.
HRESULT CApplicationAreaResourceAdapter::put_Name(BSTR newVal) {
  VARIANT value;
  VariantInit(&value);
  CBstr(newVal, true).CopyToVariant(&value);
  const HRESULT hr = put_Field(CBstr(u"CO_NAME"), value);
  VariantClear(&value);
  return hr;
}

// ---- Posting.

HRESULT CApplicationAreaResourceAdapter::PostWith(VARIANT_BOOL flag) {
  try {
    CComPtr<INBResource> resource;
    HRESULT hr = Resource(resource);
    if (FAILED(hr)) return hr;
    // Asked before the post, because the checkout below depends on the state the resource had
    // until then.
    VARIANT_BOOL isNew = VARIANT_FALSE;
    if (FAILED(hr = resource->get_Virtual(&isNew))) return hr;
    CBstr type;
    if (FAILED(hr = GetText(resource.get(), u"RSC_FLCA_TYPE", type))) return hr;
    if (type == u"1000") {
      // The folder must exist and be set as the parent before the post, since it is the post that
      // moves the resource.
      if (FAILED(hr = EnsureAreaFolders(link_, true))) return hr;
      if (FAILED(hr = PutText(resource.get(), CBstr(u"RSC_PARENT_ID"), CBstr(FlceeFolderId(link_))))) return hr;
    }
    CComPtr<IBaseField3> posting;
    // Only IBaseField3 takes the undo flag. A resource without that interface is posted plainly,
    // and the flag has no effect.
    if (SUCCEEDED(FaceOf(resource.get(), posting))) hr = posting->Post(flag);
    else hr = resource->Post();
    if (FAILED(hr)) return hr;
    if (isNew == VARIANT_FALSE) return hr;
    RefPtr<CProjectData> project;
    // Without project data or version control there is nothing to check out, and the result of the
    // post stands.
    if (FAILED(FindProjectDataOfSession(link_, project)) || !project || !project->VCS) return hr;
    CComPtr<IVersionedEntity> versioned;
    if (FAILED(FaceOf(resource.get(), versioned))) return hr;
    CComPtr<IDispatch> control;
    // The post has already succeeded here. An error returned from this point on concerns version
    // control and does not mean that the resource was not saved.
    HRESULT vc = versioned->get_VC(&control);
    // A kind of resource the project keeps out of version control has none.
    if (FAILED(vc) || !control) return FAILED(vc) ? vc : hr;
    CComPtr<IVersionControl> versions;
    if (FAILED(vc = FaceOf(control.get(), versions))) return vc;
    return versions->CheckOut(CBstr(kCheckoutComment));
  } catch (...) {
    return Caught();
  }
}

// Equal to the other overload called with VARIANT_TRUE.
HRESULT CApplicationAreaResourceAdapter::Post() {
  const CLogRecord trace = WrapperTrace("Post", this);
  return PostWith(VARIANT_TRUE);
}

HRESULT CApplicationAreaResourceAdapter::Post(VARIANT_BOOL UndoOnFailure) {
  const CLogRecord trace = WrapperTrace("Post", this);
  return PostWith(UndoOnFailure);
}

// ---- What a component of the templates folder answers itself.

HRESULT CApplicationAreaResourceAdapter::get_IsObsolete(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return S_OK;
}

// Hands out the templates folder as a component folder, in agreement with the parent id that
// get_Field shows, and not the resource folder that holds the area.
HRESULT CApplicationAreaResourceAdapter::get_Folder(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CRemApiLinkXPtr asking = link_;
    CComPtr<IDispatch> made;
    HRESULT hr = asking.GetComponentFolderFactory(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> folders;
    if (FAILED(hr = FaceOf(made.get(), folders))) return hr;
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = kTemplatesFolder;
    return folders->get_Item(key, pVal);
  } catch (...) {
    return Caught();
  }
}

HRESULT CApplicationAreaResourceAdapter::get_HasScript(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_TRUE;
  return S_OK;
}

HRESULT CApplicationAreaResourceAdapter::get_ScriptType(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = CBstr(u"BR-KW").AllocSysString();
  return S_OK;
}

// The type is fixed, so a new value is dropped. Success is returned so that a client writing back
// what it read does not fail.
HRESULT CApplicationAreaResourceAdapter::put_ScriptType(BSTR) { return S_OK; }

// Builds the storage for the area's script file from the resource's server and client paths. The
// LONG argument is not used.
HRESULT CApplicationAreaResourceAdapter::get_ExtendedStorage(LONG, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CComPtr<ISupportAssetsInternal> folders;
    HRESULT hr = Face(folders);
    if (FAILED(hr)) return hr;
    BSTR server = nullptr;
    BSTR client = nullptr;
    if (FAILED(hr = folders->get_ServerRepositoryPath(&server))) return hr;
    // The file name is appended with no separator, so the repository paths must already end with
    // one. It is the same name that MakeResource writes to RSC_FILE_NAME.
    const CBstr serverPath = CBstr(server, false) + CBstr(kScriptFileName);
    if (FAILED(hr = folders->get_ClientRepositoryPath(&client))) return hr;
    const CBstr clientPath = CBstr(client, false) + CBstr(kScriptFileName);
    return CreateExtendedStorage(serverPath, clientPath, link_, pVal, true, static_cast<IComponent3*>(this));
  } catch (...) {
    return Caught();
  }
}

HRESULT CApplicationAreaResourceAdapter::Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) {
  if (!pDownloadInfoXml) return E_POINTER;
  *pDownloadInfoXml = nullptr;
  try {
    CComPtr<ISupportAssetRelations> relations;
    HRESULT hr = Face(relations);
    if (FAILED(hr)) return hr;
    BSTR text = nullptr;
    if (FAILED(hr = relations->Download(Condition, FilterMask, &text))) return hr;
    std::u16string rewritten = CBstr(text, false).Str();
    // The relations text comes from the resource and is rewritten in place with the offset that
    // get_Field also uses for ids. If the rewrite fails, the out parameter stays null.
    if (FAILED(hr = ConvertRelationsXml(rewritten, Offset()))) return hr;
    *pDownloadInfoXml = CBstr(std::move(rewritten)).AllocSysString();
    return hr;
  } catch (...) {
    return Caught();
  }
}

// No lock holder is reported: both texts are made from an empty CBstr. Either pointer may be null
// and is then skipped.
HRESULT CApplicationAreaResourceAdapter::GetLockParams(BSTR* UserName, BSTR* MachineName) {
  if (UserName) *UserName = CBstr().AllocSysString();
  if (MachineName) *MachineName = CBstr().AllocSysString();
  return S_OK;
}

// ---- What an application area does not have.

HRESULT CApplicationAreaResourceAdapter::get_ComponentParamFactory(IDispatch** pVal) { return NotImplemented(pVal); }
// Getters in this group go through NotImplemented, which empties their out parameter. Setters and
// actions have none and answer E_NOTIMPL directly.
HRESULT CApplicationAreaResourceAdapter::BusinessProcesses(IList** pVal) { return NotImplemented(pVal); }
HRESULT CApplicationAreaResourceAdapter::get_IsIteratable(VARIANT_BOOL* pVal) { return NotImplemented(pVal); }
HRESULT CApplicationAreaResourceAdapter::put_IsIteratable(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CApplicationAreaResourceAdapter::get_HasPicture(VARIANT_BOOL* pVal) { return NotImplemented(pVal); }
HRESULT CApplicationAreaResourceAdapter::put_HasPicture(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CApplicationAreaResourceAdapter::DeletePicture(BSTR) { return E_NOTIMPL; }
HRESULT CApplicationAreaResourceAdapter::get_ComponentStepFactory(IDispatch** pVal) { return NotImplemented(pVal); }
HRESULT CApplicationAreaResourceAdapter::SetStepsData() { return E_NOTIMPL; }
HRESULT CApplicationAreaResourceAdapter::get_ApplicationAreaID(LONG* pVal) { return NotImplemented(pVal); }
HRESULT CApplicationAreaResourceAdapter::put_ApplicationAreaID(LONG) { return E_NOTIMPL; }
HRESULT CApplicationAreaResourceAdapter::get_IsChangeDetectable(VARIANT_BOOL* pVal) { return NotImplemented(pVal); }
HRESULT CApplicationAreaResourceAdapter::get_HasDynamicDateParameterValue(VARIANT_BOOL* pVal) {
  return NotImplemented(pVal);
}
HRESULT CApplicationAreaResourceAdapter::GetFlow(IDispatch** pVal) { return NotImplemented(pVal); }
HRESULT CApplicationAreaResourceAdapter::UploadSnapshot(BSTR) { return E_NOTIMPL; }
// AutoPost is forwarded to the resource, but AutoUnlock is refused for reading and writing alike.
HRESULT CApplicationAreaResourceAdapter::get_AutoUnlock(VARIANT_BOOL* autoUnlock) { return NotImplemented(autoUnlock); }
HRESULT CApplicationAreaResourceAdapter::put_AutoUnlock(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CApplicationAreaResourceAdapter::get_FieldMultiValue(BSTR, IMultiValue** pVal) { return NotImplemented(pVal); }
HRESULT CApplicationAreaResourceAdapter::put_FieldMultiValue(BSTR, IMultiValue*) { return E_NOTIMPL; }
// The text comes back as a null BSTR, which COM reads as an empty string, together with E_NOTIMPL.
HRESULT CApplicationAreaResourceAdapter::get_TypeName(BSTR* pVal) { return NotImplemented(pVal); }
