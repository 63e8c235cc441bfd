// AddItem of the host and host-group factories, the group factory's
// RemoveHost, and the installation of the two classes. A name is sent only
// once it is known to hold neither a comma nor an apostrophe, in whatever
// form it was given.
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/customization_service.h"
#include "client/entities/test_lab/hosts/host_factories.h"
#include "client/entities/test_lab/hosts/host_server_call.h"
#include "client/framework/factory_template/added_item.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/lists/factory_list_core.h"
#include "platform/automation/safearray.h"

namespace {

// The code and the message number of the error both factories return when the adding notice
// answers VARIANT_FALSE.
constexpr LONG kDisabledByEvent = 1800;
constexpr UINT kDisabledMessage = 429;

// Scripts often pass a variable as a reference to a VARIANT. One level is unwrapped and nothing is
// copied, so the result lives only as long as the caller's value. A null reference comes back as
// it is and matches none of the accepted types later.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// With VT_BYREF the VARIANT holds the address of the array pointer, not the pointer itself. Null
// means there is no array, and callers check for it.
SAFEARRAY* ArrayOf(const VARIANT& value) {
  return value.vt & VT_BYREF ? (value.pparray ? *value.pparray : nullptr) : value.parray;
}

bool IsArrayOf(const VARIANT& value, VARTYPE element) {
  return value.vt == (VT_ARRAY | element) || value.vt == (VT_ARRAY | VT_BYREF | element);
}

// The texts of an array of texts, or of VARIANTs that hold texts; an
// array of anything else, or of none, is E_INVALIDARG.
HRESULT TextsOf(const VARIANT& value, std::vector<CBstr>& texts) {
  // Success promises at least one text, which is why callers may use front() without a check.
  texts.clear();
  const bool ofTexts = IsArrayOf(value, VT_BSTR);
  if (!ofTexts && !IsArrayOf(value, VT_VARIANT)) return E_INVALIDARG;
  SAFEARRAY* array = ArrayOf(value);
  if (!array) return E_INVALIDARG;
  const HRESULT hr = HostTextsOfArray(array, ofTexts ? VT_BSTR : VT_VARIANT, texts);
  if (FAILED(hr)) return hr;
  return texts.empty() ? E_INVALIDARG : S_OK;
}

// Whether an array of VARIANTs starts with a text rather than an array.
bool FirstElementIsText(const VARIANT& value) {
  // The elements must be VARIANTs, which the caller checks first, because SafeArrayGetElement
  // writes one into first. An empty array gives false and is then refused by the branch for
  // several hosts.
  SAFEARRAY* array = ArrayOf(value);
  if (!array) return false;
  LONG low = 0, high = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high)) || high < low) {
    return false;
  }
  VARIANT first;
  VariantInit(&first);
  if (FAILED(SafeArrayGetElement(array, &low, &first))) return false;
  const bool text = Referred(first).vt == VT_BSTR;
  // SafeArrayGetElement made a copy that belongs to this function, so it is cleared once its type
  // has been read.
  VariantClear(&first);
  return text;
}

// One host's record: its name, and with more texts its description (the
// second) and EXITONDUPLICATE (the last; with two texts the second serves
// as both). A single text is a name alone.
void AddHostRecord(CFrec& request, const std::vector<CBstr>& texts) {
  request.Add(HOST_NAME, texts.front());
  // The texts "h1", "lab", "Y" give the name h1, the description lab and EXITONDUPLICATE Y. With
  // four texts the third is not sent.
  if (texts.size() < 2) return;
  request.Add(HOST_DESCRIPTION, texts[1]);
  request.Add(u"EXITONDUPLICATE", texts.back());
}

HRESULT RefusedByEvent() { return Global::MakeQvError(kDisabledByEvent, kDisabledMessage, GUID{}, IID_IBaseFactory); }

// Whether the link's user may modify host groups; the refusal's error.
HRESULT CheckCanModifyGroups(const CRemApiLinkXPtr& link) {
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  // The lookup can succeed and still give no project, so the pointer is checked apart from the
  // result.
  if (!project) return E_UNEXPECTED;
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (FAILED(hr = project->GetPermissions(link, permissions))) return hr;
  if (!permissions) return E_FAIL;
  hr = permissions->CheckCanModifyItem(CBstr(HOSTGROUP_TABLE));
  // Any success code becomes plain S_OK.
  return FAILED(hr) ? hr : S_OK;
}

template <class Class>
HRESULT MakeHostFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<typename Class::OwnFace, Class>>(row, factory);
}

}  // namespace

HRESULT CHostFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  const VARIANT& data = Referred(ItemData);
  // A null carries no name to check or send, so it goes to AddItemBody and not through the named
  // request.
  if (data.vt == VT_NULL) return AddItemBody(data, pItem);
  return FailOnThrow([&] { return AddNamed(data, ItemData, pItem); });
}

HRESULT CHostFactory::AddNamed(const VARIANT& data, const VARIANT& given, IDispatch** item) {
  // The cache is dropped before anything is sent, so no successful post can leave an old list
  // behind. It stays dropped when the event refuses or the post fails.
  HRESULT hr = InvalidateListCache();
  if (FAILED(hr)) return hr;
  // The notice gets the caller's VARIANT as it was given, not the unwrapped one, and comes before
  // the data is checked.
  if (Link().NotifyAddingItem(TableName(), given) == VARIANT_FALSE) return RefusedByEvent();

  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  CBstr name;
  bool several = false;
  if (data.vt == VT_BSTR) {
    // A null BSTR counts as an empty text.
    name = CBstr(data.bstrVal ? data.bstrVal : u"");
    if (HasForbiddenHostNameCharacter(name.View())) return ForbiddenHostNameError();
    request.Add(HOST_NAME, name);
  } else if (IsArrayOf(data, VT_BSTR)) {
    std::vector<CBstr> texts;
    if (FAILED(hr = TextsOf(data, texts))) return hr;
    name = texts.front();
    if (HasForbiddenHostNameCharacter(name.View())) return ForbiddenHostNameError();
    AddHostRecord(request, texts);
  } else if (IsArrayOf(data, VT_VARIANT) && FirstElementIsText(data)) {
    // A script's array of texts comes as VARIANTs: one host with details.
    std::vector<CBstr> texts;
    if (FAILED(hr = TextsOf(data, texts))) return hr;
    name = texts.front();
    if (HasForbiddenHostNameCharacter(name.View())) return ForbiddenHostNameError();
    AddHostRecord(request, texts);
  } else if (IsArrayOf(data, VT_VARIANT)) {
    // Several hosts in one request: every name is checked before any is
    // sent, and TABLE_NAME stands in the first record only.
    several = true;
    SAFEARRAY* array = ArrayOf(data);
    if (!array) return E_INVALIDARG;
    LONG low = 0, high = -1;
    if (FAILED(hr = SafeArrayGetLBound(array, 1, &low)) || FAILED(hr = SafeArrayGetUBound(array, 1, &high))) return hr;
    if (high < low) return E_INVALIDARG;
    std::vector<std::vector<CBstr>> hosts;
    for (LONG i = low; i <= high; ++i) {
      VARIANT element;
      VariantInit(&element);
      // Each element has to be an array of texts itself: [["h1", "lab"], ["h2"]] makes two hosts,
      // while a bare text after the first element is E_INVALIDARG.
      if (FAILED(hr = SafeArrayGetElement(array, &i, &element))) return hr;
      std::vector<CBstr> texts;
      hr = TextsOf(Referred(element), texts);
      // The copy is cleared before the result is looked at, so the early returns below leak
      // nothing.
      VariantClear(&element);
      if (FAILED(hr)) return hr;
      if (HasForbiddenHostNameCharacter(texts.front().View())) return ForbiddenHostNameError();
      hosts.push_back(std::move(texts));
    }
    for (const std::vector<CBstr>& texts : hosts) {
      AddHostRecord(request, texts);
      // Closing the record after each host keeps the fields apart. The first record holds
      // TABLE_NAME and h1's fields, the second only those of h2.
      request.EndRecord();
    }
  } else {
    return E_INVALIDARG;
  }

  CBstr answer;
  // Several hosts go as the finished text of all their records, a single host as the one record
  // still open in request.
  hr = several ? CallGenericRecords(*this, CBstr(u"PostSimpleKeyEntity"), request.GetText(), answer)
               : CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answer);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> made;
  if (!several) {
    if (FAILED(hr = ItemOfCreated(answer, name, &made))) return hr;
  } else {
    // The hosts made, in the answer's order: a list of this factory's,
    // each item by the number the server gave it.
    FetchListParams none{CBstr(), CBstr()};
    CComPtr<IList> list;
    if (FAILED(hr = MakeList(CBstr(), &none, &list))) return hr;
    // Filling a list from records is a member of the list's class and not of IList, so the object
    // behind the interface is needed.
    auto* core = dynamic_cast<CFactoryListCore*>(list.get());
    if (!core) return E_UNEXPECTED;
    if (FAILED(hr = core->SetItemsFromRecords(answer, CBstr(u"ID"), CFactoryListCore::RecordKey::kNumber))) return hr;
    CFrec records(answer);
    while (records.ReadRecord() == 1) {
      CFrec fields(records.Get(u"FIELDS"));
      if (fields.ReadRecord() != 1 || fields.Get(HOST_NAME).IsEmpty()) continue;
      CBstr key;
      // The hosts exist by now, so a record without a name, or a key that cannot be made into
      // text, only goes without its entry in Names() and does not fail the call.
      if (SUCCEEDED(CBaseFactory::KeyToText(IdKey(records.GetLong(u"ID")), key))) {
        Names().Replace(fields.Get(HOST_NAME).View(), key);
      }
    }
    if (FAILED(hr = list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&made)))) return hr;
  }
  // The notice comes only after the post has succeeded and the result is complete. For several
  // hosts it is sent once, with the list as its item.
  TellItemAdded(Link(), TableName(), made.get());
  *item = made.Detach();
  return S_OK;
}

// Adds the two interfaces of the group factory to those CHostFactoryBase answers for.
HRESULT CHostGroupFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IHostGroupFactory::kIid || riid == IBaseFactoryEx::kIid ? S_OK
                                                                          : CHostFactoryBase::InterfaceSupportsErrorInfo(riid);
}

HRESULT CHostGroupFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  // An empty value, direct or by reference, is refused here, before AddNamed would drop the list
  // cache and send the adding notice.
  if (ItemData.vt == VT_EMPTY || (ItemData.vt == (VT_BYREF | VT_VARIANT) && ItemData.pvarVal &&
                                  ItemData.pvarVal->vt == VT_EMPTY)) {
    return E_INVALIDARG;
  }
  // A new group is offered to OnAddingItem itself, once made.
  if (ItemData.vt == VT_NULL) return AddItemBody(ItemData, pItem);
  return FailOnThrow([&] { return AddNamed(ItemData, pItem); });
}

HRESULT CHostGroupFactory::AddNamed(const VARIANT& given, IDispatch** item) {
  HRESULT hr = InvalidateListCache();
  if (FAILED(hr)) return hr;
  if (Link().NotifyAddingItem(TableName(), given) == VARIANT_FALSE) return RefusedByEvent();
  // A group is given by its name alone; the array forms a host accepts are refused here.
  if (given.vt != VT_BSTR) return E_INVALIDARG;
  const CBstr name(given.bstrVal ? given.bstrVal : u"");
  // The name is checked before the request is built, so a forbidden one never reaches the server.
  if (HasForbiddenHostNameCharacter(name.View())) return ForbiddenHostNameError();
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.Add(HOSTGROUP_NAME, name);
  CBstr answer;
  if (FAILED(hr = CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answer))) return hr;
  CComPtr<IDispatch> made;
  if (FAILED(hr = ItemOfCreated(answer, name, &made))) return hr;
  TellItemAdded(Link(), TableName(), made.get());
  *item = made.Detach();
  return S_OK;
}

HRESULT CHostGroupFactory::RemoveHost(VARIANT Host) {
  const CLogRecord trace = WrapperTrace("RemoveHost", this);
  return FailOnThrow([&]() -> HRESULT {
    const CRemApiLinkXPtr link = Link();
    // The permission comes first, so a user who may not modify groups is refused before the
    // argument is read or a request made.
    HRESULT hr = CheckCanModifyGroups(link);
    if (FAILED(hr)) return hr;
    std::vector<CBstr> names;
    if (FAILED(hr = HostNamesOf(Host, false, names))) return hr;
    CFrec request;
    request.Add(u"HOSTS", names.front());
    request.Add(u"ALL", u"Y");
    CBstr answer;
    CallHostServerMember(link, &IQvServerApi::DeleteHostFromGroup, request, answer);
    return S_OK;
  });
}

void RegisterHostFactories() {
  // A class without a row in the factory table is skipped without an error, and the other one is
  // still installed.
  if (const FactoryClass* row = FindFactoryClass(u"CHostFactory")) {
    SetFactoryObjectMaker(*row, &MakeHostFactory<CHostFactory>);
  }
  if (const FactoryClass* row = FindFactoryClass(u"CHostGroupFactory")) {
    SetFactoryObjectMaker(*row, &MakeHostFactory<CHostGroupFactory>);
  }
}

void UnregisterHostFactories() {
  for (const char16_t* name : {u"CHostFactory", u"CHostGroupFactory"}) {
    // A null maker takes back what RegisterHostFactories set, so the row no longer points at
    // MakeHostFactory.
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
}
