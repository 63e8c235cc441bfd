/*
 * Serves business components over server requests and folds in application areas, which are stored
 * as resources and seen by clients under ids above an offset. InitializeFactory stores the owner
 * folder, and lists, additions and removals read it from there later. get_Item tries the
 * application-area path first and falls back to the base's ItemBody; FetchList chooses between a
 * resource request and a component request, and may join the answers of both. Fetching, listing,
 * adding, removing and name checking first clear the thread's error information, then run their
 * body and pass its result to FailTagged, which relies on that clearing.
 */
#include "client/entities/business_components/components/component_factory.h"

#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/business_components/components/application_areas.h"
#include "client/entities/business_components/components/component_name_rule.h"
#include "client/framework/factory/list_params.h"
#include "client/framework/factory_overrides/fetch_request_keys.h"
#include "client/framework/factory_overrides/search_members.h"
#include "client/framework/factory_overrides/setup_entity.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"
#include "platform/automation/safearray.h"
#include "platform/errors/errorinfo.h"
#include "platform/com/com_ptr.h"

namespace {

// Each error code goes to MakeQvError together with the message id declared after it, so the two
// of a pair are changed together.
constexpr LONG kEventRefused = 1800;
constexpr UINT kEventRefusedMessage = 429;
constexpr LONG kWrongArrayLength = 5103;
constexpr UINT kWrongArrayLengthMessage = 228;
constexpr LONG kNotCreated = 1421;
constexpr UINT kNotCreatedMessage = 218;

// Decides which keys get_Item turns into text for the application-area lookup. VT_BOOL, VT_DATE
// and VT_CY are not among them, so such keys go straight to ItemBody.
bool IsNumberKey(const VARIANT& key) {
  switch (key.vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}

// The id of a key text that is a bare decimal number; -1 for any other.
LONG PlainId(const CBstr& text) {
  const std::u16string_view digits = text.View();
  // 2147483647 has ten digits, so a longer text is refused before the loop, even one padded with
  // leading zeros; this also keeps the sum far inside a long long.
  if (digits.empty() || digits.size() > 10) return -1;
  long long value = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  // "0012" gives 12, while "2147483648" passes the length test and is turned into -1 here instead
  // of wrapping to a negative id.
  return value > 0x7fffffffLL ? -1 : static_cast<LONG>(value);
}

// Unwraps one level of VT_BYREF | VT_VARIANT. The result refers to the caller's own VARIANT or the
// one it points to, so it must not outlive the call.
const VARIANT& Given(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

}  // namespace

LONG ComponentOwnerIdOfKey(const VARIANT& ownerKey) {
  const VARIANT& key = Given(ownerKey);
  // Only VT_I4 is read directly; a key of any other type, VT_I2 included, goes through its text.
  return key.vt == VT_I4 ? key.lVal : CExtensibleID::GetIdFromText(CBstr(key));
}

// A failure's tag goes onto the error information the failure left; what
// an earlier call left on the thread is no part of it.
IUnknown* CComponentFactory::OwnFaceFor(REFIID iid) {
  // The three versions share one pointer, reached through IDispatchImpl to name the base it is
  // taken from. No reference is added here, and any other iid gives null.
  if (iid == IComponentFactory3::kIid || iid == IComponentFactory2::kIid || iid == IComponentFactory::kIid) {
    return static_cast<IComponentFactory3*>(static_cast<IDispatchImpl<IComponentFactory3>*>(this));
  }
  return nullptr;
}

HRESULT CComponentFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  // Only the two earlier versions are answered here; IComponentFactory3 is left to the base like
  // any other interface.
  if (riid == IComponentFactory2::kIid || riid == IComponentFactory::kIid) return S_OK;
  return CKeyedFactory::InterfaceSupportsErrorInfo(riid);
}

// FailTagged reads whatever error information the thread holds. Without this call at the start of
// a member, a failure that sets none would be reported with the description of an earlier,
// unrelated one.
void CComponentFactory::ClearStaleErrorInfo() { SetErrorInfo(0, nullptr); }

HRESULT CComponentFactory::FailTagged(const char16_t* tag, HRESULT hr) {
  if (SUCCEEDED(hr)) return hr;
  CComPtr<IErrorInfo> info;
  // GetErrorInfo takes the error object off the thread, so it has to be raised again below. A
  // failure that left none keeps its bare code and gets no tag.
  if (GetErrorInfo(0, &info) != S_OK || !info) return hr;
  BSTR description = nullptr;
  info->GetDescription(&description);
  const CBstr text(description);
  SysFreeString(description);
  // The member's tag goes with the details: the description stays the
  // text clients show and compare.
  return qv::core::RaiseComError(text.Str() + std::u16string(kErrSep) + tag, u"CComponentFactory", hr);
}

HRESULT CComponentFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                             const CRemApiLinkXPtr& link) {
  {
    // The lock covers only the folder's change and is released before the base initializes itself.
    const ScopedLock guard(this);
    ownerFolder_.Set(ComponentOwnerIdOfKey(ownerKey));
  }
  return CKeyedFactory::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
}

LONG CComponentFactory::OwnerFolderId() { return ownerFolder_.Get(); }

HRESULT CComponentFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  ownerFolder_.AddTo(request);
  return S_OK;
}

HRESULT CComponentFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  HRESULT hr = CKeyedFactory::InitItemSubtype(item, key, link);
  // Only a VT_NULL key marks a new component; an item opened by a real key leaves here with the
  // base's result and keeps its own folder.
  if (FAILED(hr) || key.vt != VT_NULL) return hr;
  auto* component = dynamic_cast<CQvBaseComponent*>(&item);
  if (!component) return E_NOINTERFACE;
  return component->InitNewComponent(OwnerFolderId());
}

HRESULT CComponentFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  const HRESULT hr = CKeyedFactory::CreateItemCOMWrapper(std::move(entity), item);
  if (FAILED(hr)) return hr;
  // The connection's component and resource column names follow the
  // components handed out; a failure there costs the caller no item.
  FinishWrapperExtensions(kComponentExtensionKind, Link());
  return hr;
}

HRESULT CComponentFactory::FetchList(FetchListParams& params) {
  ClearStaleErrorInfo();
  const std::shared_ptr<IApplicationAreaService> areas = ApplicationAreaService();
  // With no application-area service installed the list is the base's own, and only a failure's
  // tag differs.
  if (!areas) return FailTagged(u"FillItemList::", CKeyedFactory::FetchList(params));
  bool allAreas = false;
  const HRESULT hr = FailOnThrow([&]() -> HRESULT {
    const CRemApiLinkXPtr link = Link();
    // The maps are initialized before the service is asked anything about the filter, and a
    // failure there ends the listing before a request is sent.
    HRESULT hr = areas->InitializeMaps(link);
    if (FAILED(hr)) return hr;
    const LONG folder = OwnerFolderId();
    const LONG limit = SimpleKeyFetchRange(FieldType());
    CFrec request;
    CBstr answer;
    // A filter on application areas is answered from RESOURCES alone: the resource factory gets
    // the raw answer first, then it is converted to the component form that the shared reading
    // step at the end expects.
    if (areas->IsApplicationAreaQuery(link, params.filter, folder)) {
      if (FAILED(hr = areas->BuildResourceListRequest(link, params.filter, limit, request))) return hr;
      request.Set(u"TABLE_NAME", u"RESOURCES");
      CBstr resources;
      if (FAILED(hr = CallGeneric(CBstr(u"GetSimpleKeyEntity"), request, resources))) return hr;
      if (FAILED(hr = areas->PassAnswerToResourceFactory(link, resources))) return hr;
      if (FAILED(hr = areas->ConvertResourceAnswer(link, resources, answer))) return hr;
    } else {
      std::map<LONG, CBstr> levels;
      BuildListRequest(params.filter, params.fields, limit, request, levels);
      request.Add(u"TABLE_NAME", TableName());
      if (FAILED(hr = AddOwnerContext(request, params.filter))) return hr;
      if (FAILED(hr = CallGeneric(CBstr(u"GetSimpleKeyEntity"), request, answer))) return hr;
      // Keyword-driven and scripted components are listed with every
      // application area.
      if (folder == -1 && areas->IsScriptTypeQuery(params.filter)) {
        // The flag is up only while the extra request runs. A failure in between returns with it
        // set and gets the longer GETAllAAs tag; a later failure in ReadListAnswer gets the plain
        // one.
        allAreas = true;
        CFrec all;
        if (FAILED(hr = areas->BuildAllApplicationAreasRequest(limit, all))) return hr;
        CBstr resources, converted;
        if (FAILED(hr = CallGeneric(CBstr(u"GetSimpleKeyEntity"), all, resources))) return hr;
        if (FAILED(hr = areas->ConvertResourceAnswer(link, resources, converted))) return hr;
        // The converted records are appended to the component answer's text, so one ReadListAnswer
        // call reads both kinds as a single list.
        answer += converted;
        allAreas = false;
      }
    }
    CFillFieldsParams fill(params, answer);
    return ReadListAnswer(fill);
  });
  return FailTagged(allAreas ? u"FillItemList::GETAllAAs::" : u"FillItemList::", hr);
}

// Tells three outcomes apart: a failure, handled set to true (the result is final, whatever
// ItemBody returned), and S_OK with handled false, on which get_Item goes on to the ordinary
// component path.
HRESULT CComponentFactory::ItemOfApplicationArea(const CBstr& keyText, IDispatch** item, bool& handled) {
  handled = false;
  const std::shared_ptr<IApplicationAreaService> areas = ApplicationAreaService();
  if (!areas) return S_OK;
  CBstr domain, project, type;
  LONG id = 0;
  const CRemApiLinkXPtr link = Link();
  HRESULT hr = areas->InitializeMaps(link);
  if (FAILED(hr)) return hr;
  const LONG offset = areas->IdOffset(link);
  if (!CExtensibleID::ParseExtensible(keyText, domain, project, type, id)) id = PlainId(keyText);
  // With an offset of 1000, key "1005" goes on to the resource request and key "7" returns
  // unhandled. A text that is no id became -1 through PlainId and returns here too, as does every
  // key when the offset is not positive.
  if (offset <= 0 || id <= offset) return S_OK;
  CFrec request;
  if (FAILED(hr = areas->BuildResourceRequestByIds(link, keyText, request))) return hr;
  CBstr resources;
  {
    const ScopedLock guard(this);
    // This factory stands for the templates folder from now on; a factory
    // the caller shares keeps the folder it was made for.
    if (FAILED(hr = CallGeneric(CBstr(u"GetSimpleKeyEntity"), request, resources))) return hr;
  }
  if (FAILED(hr = areas->PassAnswerToResourceFactory(link, resources))) return hr;
  CBstr converted;
  if (FAILED(hr = areas->ConvertResourceAnswer(link, resources, converted))) return hr;
  CFrec answer(converted);
  while (answer.ReadRecord() == 1) {
    const CBstr fields = answer.Get(u"FIELDS");
    // A record without FIELDS does not count as a stored application area, so the loop moves on to
    // the next one.
    if (fields.IsEmpty()) continue;
    // Only a stored application area answers for the id; any other id is
    // a component's.
    handled = true;
    // The fetched fields enter the project's cache under the same key text that ItemBody is then
    // called with, so the entry must be put before that call.
    if (Project()) Project()->PutDataCacheEntry(TableName(), keyText, fields);
    VARIANT key;
    VariantInit(&key);
    keyText.CopyToVariant(&key);
    hr = ItemBody(key, item);
    VariantClear(&key);
    return hr;
  }
  return S_OK;
}

HRESULT CComponentFactory::get_Item(VARIANT ItemKey, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("get_Item", this);
  ClearStaleErrorInfo();
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  return FailTagged(u"Get_Item::", FailOnThrow([&]() -> HRESULT {
    const VARIANT& key = Given(ItemKey);
    // A number names the same item as its text, so an application area's
    // id reaches its resource whichever form the caller passed it in.
    CBstr keyText;
    if (key.vt == VT_BSTR) {
      keyText = CBstr(key);
    } else if (IsNumberKey(key)) {
      VARIANT number;
      VariantInit(&number);
      // A number that does not fit VT_I4, such as 3000000000, leaves keyText empty; the area
      // lookup is skipped and ItemBody gets the key as the caller passed it.
      if (SUCCEEDED(VariantChangeType(&number, &key, 0, VT_I4))) keyText = CBstr(number.lVal);
    }
    if (!keyText.IsEmpty()) {
      bool handled = false;
      const HRESULT hr = ItemOfApplicationArea(keyText, pItem, handled);
      // A failure of the lookup ends the call even when handled is false; only a clean "not an
      // application area" reaches ItemBody.
      if (handled || FAILED(hr)) return hr;
    }
    return ItemBody(key, pItem);
  }));
}

HRESULT CComponentFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  ClearStaleErrorInfo();
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  return FailTagged(u"AddItem", FailOnThrow([&]() -> HRESULT {
    if (const std::shared_ptr<IApplicationAreaService> areas = ApplicationAreaService()) {
      const HRESULT hr = areas->InitializeMaps(Link());
      if (FAILED(hr)) return hr;
    }
    const VARIANT& given = Given(ItemData);
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    // The test looks at the factory's own folder before the data is read, so a factory on the root
    // folder refuses even a pair that names another folder.
    if (OwnerFolderId() == kComponentRootFolder) {
      return Global::MakeQvError(kInvalidComponentParam, kRootFolderRefused, FieldType() ? FieldType()->typeGuid : GUID{},
                                 IID_IBaseFactory);
    }
    // The item is held here until the addition has succeeded, so on failure the caller's pointer
    // stays null and a half-made item is released.
    CComPtr<IDispatch> made;
    HRESULT hr = given.vt == VT_NULL ? AddItemBody(given, &made) : AddNamed(given, made);
    if (FAILED(hr)) return hr;
    *pItem = made.Detach();
    return S_OK;
  }));
}

HRESULT CComponentFactory::AddNamed(const VARIANT& data, CComPtr<IDispatch>& item) {
  const GUID source = FieldType() ? FieldType()->typeGuid : GUID{};
  // The list cache is dropped before the listeners are asked and before the server is called, so
  // it is gone even when the addition is refused later.
  HRESULT hr = InvalidateListCache();
  if (FAILED(hr)) return hr;
  const CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Global::MakeQvError(kEventRefused, kEventRefusedMessage, source, IID_IBaseFactory);
  }
  LONG folder = -1;
  CBstr name;
  // VT_BYREF is masked out so that an array passed by reference takes this branch too; any other
  // data is read as the name itself.
  if ((data.vt & ~VT_BYREF) == (VT_ARRAY | VT_VARIANT)) {
    SAFEARRAY* array = data.vt & VT_BYREF ? (data.pparray ? *data.pparray : nullptr) : data.parray;
    if (!array) return E_INVALIDARG;
    LONG low = 0, high = -1;
    if (FAILED(hr = SafeArrayGetLBound(array, 1, &low)) || FAILED(hr = SafeArrayGetUBound(array, 1, &high))) {
      return hr;
    }
    // Exactly two elements are accepted, whatever the lower bound: bounds 0 to 1 and 1 to 2 both
    // pass, and an empty array with bounds 0 to -1 is refused.
    if (high != low + 1) return Global::MakeQvError(kWrongArrayLength, kWrongArrayLengthMessage, source, IID_IBaseFactory);
    VARIANT element;
    VariantInit(&element);
    if (FAILED(hr = SafeArrayGetElement(array, &low, &element))) return hr;
    VARIANT number;
    VariantInit(&number);
    hr = VariantChangeType(&number, &element, 0, VT_I4);
    // SafeArrayGetElement hands out a copy that belongs to this method, so it is cleared before
    // the variable is reused for the name. The converted number is a plain VT_I4 and needs no
    // clearing.
    VariantClear(&element);
    if (FAILED(hr)) return E_INVALIDARG;
    folder = number.lVal;
    if (FAILED(hr = SafeArrayGetElement(array, &high, &element))) return hr;
    name = CBstr(element);
    VariantClear(&element);
  } else {
    name = CBstr(data);
  }
  CBstr trimmed;
  if (FAILED(hr = CheckComponentName(name, true, trimmed))) return hr;

  CFrec values;
  values.Add(u"CO_STATUS", qv::core::LoadStringResource(kDefaultComponentStatus));
  values.Add(u"CO_SCRIPT_TYPE", u"MANUAL");
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  // Only a positive folder from the pair is used. {12, "Login"} goes to folder 12, while {0,
  // "Login"} and a bare name go to the factory's own folder.
  request.AddLong(u"OWNER_ID", folder > 0 ? folder : OwnerFolderId());
  request.Add(u"CO_NAME", trimmed);
  request.Add(u"NEW_VALUES", values.WriteText());
  CBstr answerText;
  if (FAILED(hr = CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answerText))) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  const LONG id = answer.GetLong(u"ID");
  // The request can succeed without creating anything: an answer whose ID is 0 or -1 is reported
  // as not created, and no item is made for it.
  if (id == 0 || id == -1) return Global::MakeQvError(kNotCreated, kNotCreatedMessage, source, IID_IBaseFactory);
  return HandOutAdded(id, link, item);
}

HRESULT CComponentFactory::BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) {
  ClearStaleErrorInfo();
  return FailTagged(u"ExecuteDeleteItem::", FailOnThrow([&] { return RemoveFromServer(ids, text, request); }));
}

HRESULT CComponentFactory::RemoveFromServer(const CBstr& ids, const CBstr&, CFrec& request) {
  const LONG folder = OwnerFolderId();
  // A factory with no owner folder (-1) names none, so its removal request is not tied to a
  // folder.
  if (folder != -1) request.AddLong(u"OWNER_ID", folder);
  const std::shared_ptr<IApplicationAreaService> areas = ApplicationAreaService();
  const CRemApiLinkXPtr link = Link();
  CBstr resourceIds;
  bool areaIds = areas && areas->ComponentIdsToResourceIds(link, ids, resourceIds);
  // Ids above the offset are resources only when every one of them is a
  // stored application area: no other resource is removed for them.
  if (areaIds) {
    // The call rewrites areaIds, so the branches below and the translation of the answer follow
    // this check and not the first guess made from the offset.
    HRESULT checked = areas->AreApplicationAreas(link, resourceIds, areaIds);
    if (FAILED(checked)) return checked;
  }
  if (areaIds) {
    request.Set(u"TABLE_NAME", u"RESOURCES");
    request.Set(u"IDS", resourceIds);
  } else {
    request.Set(u"TABLE_NAME", TableName());
    request.Set(u"IDS", ids);
  }
  CBstr answerText;
  HRESULT hr = CallGeneric(CBstr(u"DeleteSimpleKeyEntity"), request, answerText);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  const CBstr removed = answer.Get(u"IDS");
  // The server names what it removed in the numbering of the table it was
  // asked: resource ids leave the cache as the components they stand for
  // (a component may have the same id as a resource and stays).
  std::vector<CBstr> parts;
  (areaIds ? areas->ResourceIdsToComponentIds(link, removed) : removed).SplitByChar(u',', parts);
  for (const CBstr& part : parts) {
    // An empty answer or a stray comma yields empty parts; they are skipped because they name no
    // item to take out of the cache.
    if (part.IsEmpty()) continue;
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = StrToLong(part.View());
    if (FAILED(hr = UncacheItem(id))) return hr;
  }
  return S_OK;
}

HRESULT CComponentFactory::IsComponentNameValid(BSTR Name, BSTR* ErrorString, VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("IsComponentNameValid", this);
  ClearStaleErrorInfo();
  if (ErrorString) *ErrorString = nullptr;
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_TRUE;
  return FailTagged(u"IsComponentNameValid::", FailOnThrow([&]() -> HRESULT {
    CBstr trimmed;
    // A refused name is a result and not a failure: the method still returns S_OK, with pVal false
    // and the rule's text in ErrorString.
    if (SUCCEEDED(CheckComponentName(CBstr(Name), false, trimmed))) return S_OK;
    *pVal = VARIANT_FALSE;
    // The rule left its text as the thread's error information.
    CComPtr<IErrorInfo> info;
    BSTR description = nullptr;
    // GetDescription gives a string that this method owns. It passes to the caller through
    // ErrorString, or is freed when the caller asked for no text.
    if (GetErrorInfo(0, &info) == S_OK && info && SUCCEEDED(info->GetDescription(&description))) {
      if (ErrorString) {
        *ErrorString = description;
      } else {
        SysFreeString(description);
      }
    }
    return S_OK;
  }));
}

HRESULT CComponentFactory::convertManualTestToComponent(LONG DestinationFolderID, BSTR NewComponentName,
                                                        BSTR TestIDs, INT NumberOfTests, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("convertManualTestToComponent", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    CBstr trimmed;
    // The name is checked whatever the number of tests, so a bad one fails the call even when
    // several tests are converted and NEWNAME is not sent.
    HRESULT hr = CheckComponentName(TrimmedComponentText(CBstr(NewComponentName)), false, trimmed);
    if (FAILED(hr)) return hr;
    CFrec inner;
    inner.Add(u"TESTKEYS", CBstr(TestIDs));
    inner.AddLong(u"DESTINATIONFOLDER", DestinationFolderID);
    inner.AddLong(u"NUMBEROFTESTS", NumberOfTests);
    if (NumberOfTests == 1) inner.Add(u"NEWNAME", trimmed);
    CFrec request;
    // The parameters are written as a record of their own and travel as the text of the single
    // DATA field.
    request.Add(u"DATA", inner.WriteText());
    CBstr answer;
    if (FAILED(hr = CallGeneric(CBstr(u"ConvertManualTestToComponent"), request, answer))) return hr;
    *pVal = answer.AllocSysString();
    return S_OK;
  });
}

HRESULT CComponentFactory::convertAllManualTestsInFolder(LONG DestinationFolderID, BSTR SourceFolderIDs,
                                                         INT Recursive, BSTR NewFolderName, INT NumberOfFolders,
                                                         BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("convertAllManualTestsInFolder", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    const CBstr newName(NewFolderName);
    HRESULT hr = S_OK;
    // An empty folder name skips the check but is still sent as an empty NEWNAME.
    if (!newName.IsEmpty() && FAILED(hr = CheckComponentFolderName(newName))) return hr;
    CFrec inner;
    inner.AddLong(u"DESTINATIONFOLDER", DestinationFolderID);
    inner.Add(u"SOURCEFOLDERIDLIST", CBstr(SourceFolderIDs));
    inner.AddLong(u"RECURSIVE", Recursive);
    inner.AddLong(u"NUMBEROFFOLDERS", NumberOfFolders);
    inner.Add(u"NEWNAME", newName);
    CFrec request;
    request.Add(u"DATA", inner.WriteText());
    CBstr answer;
    if (FAILED(hr = CallGeneric(CBstr(u"ConvertAllManualTestsInFolder"), request, answer))) return hr;
    *pVal = answer.AllocSysString();
    return S_OK;
  });
}

HRESULT CComponentFactory::get_IsSearchable(VARIANT_BOOL* pResult) {
  if (!pResult) return E_POINTER;
  *pResult = VARIANT_FALSE;
  HRESULT hr = IsSearchableTable(Link(), TableName(), pResult);
  // The step table is asked only when the component table answered "no"; a failure of the first
  // question is returned at once.
  if (FAILED(hr) || *pResult != VARIANT_FALSE) return hr;
  return IsSearchableTable(Link(), CBstr(u"COMPONENT_STEP"), pResult);
}

// The name is the key under which UnregisterComponentFactory removes the factory again, so both
// must use the same text.
void RegisterComponentFactory() { InstallKeyedFactory<CComponentFactory>(u"CComponentFactory"); }

void UnregisterComponentFactory() { RemoveKeyedFactory(u"CComponentFactory"); }
