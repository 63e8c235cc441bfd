/*
 * Supplies what a resource adds to the shared child-field base: its owner factory, creation
 * columns, starting values and checks on its names. Calls go to the base first where it has work
 * of its own, and the resource's columns follow only on success. RSC_NAME is trimmed on its way
 * into the base, while RSC_FILE_NAME is trimmed and checked in PutFileName. The version-control
 * decision is the one state that is cached here, under vcLock_.
 */
#include "client/entities/libraries/resources/resource_entity.h"

#include <string>

#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/idl/factory_base.h"

namespace {

constexpr LONG kInvalidName = 1990;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

CBstr TrimmedText(const CBstr& text) {
  std::u16string_view view = text.View();
  while (!view.empty() && IsBlank(view.front())) view.remove_prefix(1);
  while (!view.empty() && IsBlank(view.back())) view.remove_suffix(1);
  return CBstr(std::u16string(view));
}

HRESULT CNBResourceBase::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = asking.GetNBResourceFolderFactory(&object);
  if (FAILED(hr)) return hr;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CNBResourceBase::GetCreationColumns(std::vector<CBstr>& columns) {
  const HRESULT hr = CQvBaseChildField::GetCreationColumns(columns);
  if (FAILED(hr)) return hr;
  for (const char16_t* column : {u"RSC_TYPE", u"RSC_LOCATION_TYPE", u"RSC_CREATED_BY"}) columns.emplace_back(column);
  return hr;
}

HRESULT CNBResourceBase::InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) {
  HRESULT hr = CQvBaseChildField::InitDefaultSubtype(ownerId, link);
  // An entity that is not new keeps its stored location and creator; only a new one receives the
  // values below.
  if (FAILED(hr) || !IsNewEntity()) return hr;
  // Every resource this client makes keeps its file in the repository.
  if (FAILED(hr = StoreOwnerColumn(CBstr(u"RSC_LOCATION_TYPE"), CBstr(u"Local")))) return hr;
  const auto session = UserSessionOf(link);
  return StoreOwnerColumn(CBstr(u"RSC_CREATED_BY"), session ? session->UserName() : CBstr());
}

HRESULT CNBResourceBase::SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                       PutOrigin origin) {
  // Only a string can be trimmed, so a value of another VARIANT type goes to the base unchanged.
  if (name.EqualsNoCase(CBstr(u"RSC_NAME")) && value.vt == VT_BSTR) {
    VARIANT trimmed;
    VariantInit(&trimmed);
    TrimmedText(CBstr(value.bstrVal)).CopyToVariant(&trimmed);
    const HRESULT hr = CQvBaseChildField::SetFieldValue(name, trimmed, wrapper, origin);
    VariantClear(&trimmed);
    return hr;
  }
  return CQvBaseChildField::SetFieldValue(name, value, wrapper, origin);
}

HRESULT CNBResourceBase::PutFileName(const CBstr& value) {
  const CBstr name = TrimmedText(value);
  // For example, " a.txt " is stored as "a.txt", while "dir/a.txt" or a value of blanks alone
  // fails with 1990 before any field is touched.
  if (name.IsEmpty() || name.View().find_first_of(kFileNameForbidden) != std::u16string_view::npos) {
    return Fail(kInvalidName, u"%s is not a valid name for a resource.", name.View());
  }
  HRESULT hr = PutFieldString(CBstr(u"RSC_FILE_NAME"), name);
  if (FAILED(hr)) return hr;
  CBstr current;
  if (SUCCEEDED(GetFieldString(CBstr(u"RSC_NAME"), current)) && current.IsEmpty()) {
    // A resource without a name takes its file's; that put's outcome is
    // not the file name's.
    (void)PutFieldString(CBstr(u"RSC_NAME"), name);
  }
  return S_OK;
}

bool CNBResourceBase::TypeNotUnderVcs() {
  {
    // The lock is dropped before the field and project reads, because a leaf-rank lock must not be
    // held while other locks may be taken.
    const std::lock_guard guard(vcLock_);
    if (vcDecided_) return notUnderVcs_;
  }
  CBstr type;
  GetFieldString(CBstr(u"RSC_TYPE"), type);
  bool listed = false;
  RefPtr<CProjectData> project;
  FindProjectDataOfSession(link_, project);
  if (project) {
    std::vector<CBstr> types;
    project->ResourceTypesNotUnderVcs.SplitByChar(u',', types);
    for (const CBstr& listedType : types) {
      if (listedType == type) listed = true;
    }
  }
  const std::lock_guard guard(vcLock_);
  // Two threads may both have worked out an answer; the first to get here fixes it, and the other
  // returns that same value.
  if (!vcDecided_) {
    vcDecided_ = true;
    notUnderVcs_ = listed;
  }
  return notUnderVcs_;
}
