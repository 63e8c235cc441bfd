// A group's hosts on the server: adding and removing them by name, and the
// list of them. The user's right to modify host groups is asked before
// anything is sent; the server's failure is the group's error.
#include <new>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/customization_service.h"
#include "client/entities/test_lab/hosts/host_entities.h"
#include "client/entities/test_lab/hosts/host_server_call.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/lists/create_list.h"
#include "client/framework/lists/factory_list_core.h"
#include "client/idl/hosts.h"
#include "platform/automation/safearray.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

// Used for the whole argument and again for each VARIANT inside an array, so a reference is
// followed once at either level.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

HRESULT NameOfHostObject(IDispatch* object, CBstr& name) {
  if (!object) return E_INVALIDARG;
  CComPtr<IHost> host;
  // An object that is no IHost counts as a bad argument: the caller sees E_INVALIDARG, not the
  // QueryInterface error.
  if (FAILED(object->QueryInterface(IHost::kIid, reinterpret_cast<void**>(&host))) || !host) return E_INVALIDARG;
  const HRESULT hr = host->get_Name(name.BstrOut());
  name.CommitBstrOut();
  return hr;
}

}  // namespace

// Walks the first dimension from its own lower bound, so an array from 1 to 3 gives three texts
// just as one from 0 to 2 does. An empty array, 0 to -1, adds nothing and succeeds. Texts are
// appended, and those read before a failure stay in names.
HRESULT HostTextsOfArray(SAFEARRAY* array, VARTYPE element, std::vector<CBstr>& names) {
  if (!array) return E_INVALIDARG;
  LONG low = 0, high = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &low);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &high);
  if (FAILED(hr)) return hr;
  for (LONG i = low; i <= high; ++i) {
    if (element == VT_BSTR) {
      BSTR text = nullptr;
      // SafeArrayGetElement hands out a copy of the string, which is ours to free once names has
      // its own.
      if (FAILED(hr = SafeArrayGetElement(array, &i, &text))) return hr;
      names.emplace_back(text ? text : u"");
      SysFreeString(text);
      continue;
    }
    VARIANT value;
    VariantInit(&value);
    if (FAILED(hr = SafeArrayGetElement(array, &i, &value))) return hr;
    const VARIANT& held = Referred(value);
    const bool isText = held.vt == VT_BSTR;
    if (isText) names.emplace_back(held.bstrVal ? held.bstrVal : u"");
    // held may refer to value itself, so the text is copied and its type remembered before this
    // call clears it.
    VariantClear(&value);
    if (!isText) return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT HostNamesOf(const VARIANT& given, bool arrays, std::vector<CBstr>& names) {
  names.clear();
  const VARIANT& value = Referred(given);
  if (value.vt == VT_DISPATCH) {
    CBstr name;
    const HRESULT hr = NameOfHostObject(value.pdispVal, name);
    if (FAILED(hr)) return hr;
    names.push_back(name);
    return S_OK;
  }
  if (value.vt == VT_BSTR) {
    names.emplace_back(value.bstrVal ? value.bstrVal : u"");
    return S_OK;
  }
  if (!arrays || !(value.vt & VT_ARRAY)) return E_INVALIDARG;
  // The mask drops the array and by-reference flags: VT_ARRAY | VT_BYREF | VT_VARIANT, 0x600C,
  // leaves VT_VARIANT, 0x000C.
  const VARTYPE element = value.vt & VT_TYPEMASK;
  if (element != VT_BSTR && element != VT_VARIANT) return E_INVALIDARG;
  // By reference the array pointer lies one level deeper. A null at either level ends as
  // E_INVALIDARG in HostTextsOfArray.
  SAFEARRAY* array = value.vt & VT_BYREF ? (value.pparray ? *value.pparray : nullptr) : value.parray;
  const HRESULT hr = HostTextsOfArray(array, element, names);
  if (FAILED(hr)) return hr;
  // HostTextsOfArray accepts an empty array, so the refusal of a call without names is made here.
  return names.empty() ? E_INVALIDARG : S_OK;
}

HRESULT CQvBaseHostGroup::AddHost(const VARIANT& hosts, const CRemApiLinkXPtr& link) {
  return ChangeMembers(hosts, link, true);
}

HRESULT CQvBaseHostGroup::RemoveHost(const VARIANT& hosts, const CRemApiLinkXPtr& link) {
  return ChangeMembers(hosts, link, false);
}

// The project and the permission are checked before the argument is read, so a user without the
// right gets that error even for a malformed argument. All names are collected before the request
// is built; one bad array element means that no host is sent.
HRESULT CQvBaseHostGroup::ChangeMembers(const VARIANT& hosts, const CRemApiLinkXPtr& link, bool add) {
  try {
    RefPtr<CProjectData> project;
    HRESULT hr = FindProjectDataOfSession(link, project);
    if (FAILED(hr)) return hr;
    if (!project) return Fail(1021, u"Not connected to a project.");
    std::shared_ptr<ICustomizationPermissions> permissions;
    if (FAILED(hr = project->GetPermissions(link, permissions))) return hr;
    if (!permissions) return E_FAIL;
    if (FAILED(hr = permissions->CheckCanModifyItem(CBstr(HOSTGROUP_TABLE)))) return hr;

    std::vector<CBstr> names;
    if (FAILED(hr = HostNamesOf(hosts, true, names))) return hr;
    VARIANT id;
    VariantInit(&id);
    get_ID(&id);
    hr = VariantChangeType(&id, &id, 0, VT_I4);
    // The number is copied out before the VARIANT is cleared. The -1 is never sent, since a failed
    // conversion returns two lines below.
    const LONG group = SUCCEEDED(hr) ? id.lVal : -1;
    VariantClear(&id);
    if (FAILED(hr)) return hr;
    CFrec request;
    // Every record repeats the group: for group 12 and the hosts "a" and "b" the request holds ID
    // 12 with HOSTS "a", then ID 12 with HOSTS "b", and goes out in one call.
    for (const CBstr& name : names) {
      request.AddLong(u"ID", group);
      request.Add(u"HOSTS", name);
      request.EndRecord();
    }
    CBstr answer;
    CallHostServerMember(link, add ? &IQvServerApi::AddHostToGroup : &IQvServerApi::DeleteHostFromGroup, request,
                         answer);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const qv::ComError& error) {
    // The error is made for IHostGroup, the interface for which
    // CHostGroup::InterfaceSupportsErrorInfo answers S_OK.
    return Global::MakeQvError(error, TypeInfo().typeGuid, IHostGroup::kIid);
  }
}

// The caller's pointer is nulled first and set only at the end. Until then made holds the list, so
// a return on failure releases it and the caller keeps a null.
HRESULT CQvBaseHostGroup::NewList(IList** list, const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    VARIANT id;
    VariantInit(&id);
    get_ID(&id);
    CFrec request;
    request.Add(u"ID", CBstr(CBstr::FromVariant(id)));
    VariantClear(&id);
    CBstr answerText;
    CallHostServerMember(link, &IQvServerApi::GetHostsInGroup, request, answerText);
    HRESULT hr = S_OK;
    CComPtr<IList> made;
    if (answerText.IsEmpty()) {
      // No hosts: an empty host list that nobody fills.
      hr = CreateList(FactoryListSite{link, CBstr(HOST_TABLE)}, CBstr(), FactoryListOwner{}, {}, {}, false, false,
                      &made, -1);
      if (FAILED(hr)) return hr;
      *list = made.Detach();
      return S_OK;
    }
    // The link's host factory owns the list and makes its hosts by name.
    CRemApiLinkXPtr through = link;
    CComPtr<IDispatch> factory;
    if (FAILED(hr = through.GetHostFactory(&factory))) return hr;
    CComPtr<IFactoryTemplate> owner;
    // A null factory gets here with hr still a success, so it is reported as E_UNEXPECTED; a
    // failed QueryInterface keeps its own code.
    if (!factory || FAILED(hr = factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&owner)))) {
      return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    // Filter and fields are both empty because the items are set from the answer's VALUE below.
    FetchListParams none{CBstr(), CBstr()};
    if (FAILED(hr = owner->Core().MakeList(CBstr(), &none, &made))) return hr;
    auto* core = dynamic_cast<CFactoryListCore*>(made.get());
    if (!core) return E_UNEXPECTED;
    CFrec answer(answerText);
    answer.ReadRecord();
    // The ID column of these records holds host names, so the keys are read as text and not as
    // numbers.
    if (FAILED(hr = core->SetItemsFromRecords(answer.Get(u"VALUE"), CBstr(u"ID"),
                                              CFactoryListCore::RecordKey::kText))) {
      return hr;
    }
    *list = made.Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IHostGroup::kIid);
  }
}
