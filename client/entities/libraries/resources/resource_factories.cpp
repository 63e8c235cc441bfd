/*
 * Makes folders and resources for the resource tree, by two routes. A null, or a plain name for a
 * resource, gives an unposted item through AddItemBody; a folder name or a [name, type] array is
 * sent to the server at once. The second route runs MayAdd, builds a request with the owner
 * folder's id and ends in CreateOnServer, which turns the returned id into an item. Besides
 * adding, the code answers filtered folder lists and adds a baseline override to the owner context
 * of requests.
 */
#include "client/entities/libraries/resources/resource_factories.h"

#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/framework/factory_template/added_item.h"
#include "client/idl/filter.h"
#include "platform/automation/safearray.h"

namespace {

constexpr LONG kWrongElementCount = 1002;
constexpr LONG kNotCreated = 1421;
constexpr LONG kEventRefused = 1800;

// Unwraps one level of VT_BYREF | VT_VARIANT, the form in which a script variable may arrive. The
// result refers to the caller's data, so it must not outlive the argument.
const VARIANT& Given(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

// The array of VARIANTs the argument holds, directly or by reference.
SAFEARRAY* VariantArrayOf(const VARIANT& data) {
  // The array stays the caller's in both cases: it is only read, never destroyed here.
  if (data.vt == (VT_ARRAY | VT_VARIANT)) return data.parray;
  if (data.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && data.pparray) return *data.pparray;
  return nullptr;
}

// Frees a VARIANT on every path.
struct HeldVariant {
  VARIANT value;
  HeldVariant() { VariantInit(&value); }
  ~HeldVariant() { VariantClear(&value); }
  // A bitwise copy would make two destructors clear the same string or object, so copying is ruled
  // out.
  HeldVariant(const HeldVariant&) = delete;
  HeldVariant& operator=(const HeldVariant&) = delete;
};

}  // namespace

// The add permission and the adding event, before a form of AddItem that
// creates on the server at once.
template <class Factory>
HRESULT ResourceFactoryAccess::MayAdd(Factory& factory, const VARIANT& data) {
  // Permission comes before the event, so handlers are not asked about an add that the user has no
  // right to make.
  const HRESULT hr = factory.CheckCanAddItem();
  if (FAILED(hr)) return hr;
  if (factory.Link().NotifyAddingItem(factory.TableName(), data) == VARIANT_FALSE) {
    return factory.Fail(kEventRefused, u"This method is disabled by event handler.");
  }
  return S_OK;
}

// "PostSimpleKeyEntity" of the request, then the new item through Item,
// told to the connection's receivers.
template <class Factory>
HRESULT ResourceFactoryAccess::CreateOnServer(Factory& factory, const CFrec& request, IDispatch** item) {
  CBstr answerText;
  HRESULT hr = factory.CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answerText);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  // An answer without an ID field counts as 0 and fails with 1421 like any other id that is not
  // positive. For example, ID 57 goes on to build the item with key 57.
  const LONG id = answer.Exists(u"ID") ? answer.GetLong(u"ID") : 0;
  if (id <= 0) return factory.Fail(kNotCreated, u"Server failed to create requested object");
  return HandOutAddedItem(factory.Link(), factory.TableName(), item,
                          [&](IDispatch** made) { return factory.ItemBody(IdKey(id), made); });
}

template <class Factory>
LONG ResourceFactoryAccess::OwnerFolderId(Factory& factory) {
  CBstr owner;
  factory.GetOwnerKeyText(owner);
  // A factory without an owner key sends -1 as OWNER_ID.
  return owner.IsEmpty() ? -1 : CExtensibleID::GetIdFromText(owner);
}

// ---- CNBResourceFolderFactory -------------------------------------------------

CNBResourceFolderFactory::CNBResourceFolderFactory(const FactoryClass& row) : Keyed(row) {
  RegisterDualFace(static_cast<IDispatchImpl<IContainsSupportAssetRelations>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
}

IUnknown* CNBResourceFolderFactory::OwnFaceFor(REFIID iid) {
  if (iid == IContainsSupportAssetRelations::kIid) {
    // The class inherits IDispatch along several paths, so the cast names the IDispatchImpl base
    // first to pick one subobject. The same path is registered in the constructor.
    return static_cast<IContainsSupportAssetRelations*>(
        static_cast<IDispatchImpl<IContainsSupportAssetRelations>*>(this));
  }
  if (iid == ISupportHierarchicalFilter::kIid) {
    return static_cast<ISupportHierarchicalFilter*>(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
  }
  return Keyed::OwnFaceFor(iid);
}

HRESULT CNBResourceFolderFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IContainsSupportAssetRelations::kIid || riid == ISupportHierarchicalFilter::kIid) return S_OK;
  return Keyed::InterfaceSupportsErrorInfo(riid);
}

HRESULT CNBResourceFolderFactory::get_Root(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  VARIANT root;
  VariantInit(&root);
  // A VT_I4 key owns no memory, so this VARIANT needs no VariantClear.
  root.vt = VT_I4;
  root.lVal = kResourceRootFolderId;
  return ItemBody(root, pVal);
}

HRESULT CNBResourceFolderFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  // Exceptions must not cross the COM boundary; FailCaught turns them into a result code.
  try {
    const VARIANT& given = Given(ItemData);
    if (given.vt == VT_NULL) return AddItemBody(given, pItem);
    // A value that is neither null nor a string gives S_OK with a null item, so a caller has to
    // test the pointer as well as the result.
    if (given.vt != VT_BSTR) return S_OK;
    const CBstr name(given.bstrVal);
    // An empty name is refused before the permission check and the event, so handlers never hear
    // of it.
    if (name.IsEmpty()) return E_INVALIDARG;
    return AddNamed(given, name, pItem);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CNBResourceFolderFactory::AddNamed(const VARIANT& data, const CBstr& name, IDispatch** item) {
  // The event receives the caller's original value, whereas the request below carries the name
  // taken from it.
  HRESULT hr = ResourceFactoryAccess::MayAdd(*this, data);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.AddLong(u"OWNER_ID", ResourceFactoryAccess::OwnerFolderId(*this));
  request.Add(u"RFO_NAME", name);
  return ResourceFactoryAccess::CreateOnServer(*this, request, item);
}

HRESULT CNBResourceFolderFactory::get_ContainsUsedBy(VARIANT ItemKey, VARIANT_BOOL* pVal) {
  return contained_.get_ContainsUsedBy(Link(), ItemKey, AutomationFace(), pVal);
}

HRESULT CNBResourceFolderFactory::GetFilteredChildren(LONG FatherID, IDispatch* Filter, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetFilteredChildren", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  try {
    HRESULT hr = S_OK;
    CBstr resourcesText;
    // The filter's text is read out first, since it is handed on as text to the factory's own
    // filter. Without a Filter no cross filter is set by this call.
    if (Filter) {
      CComPtr<IQvFilter2> given;
      if (FAILED(hr = Filter->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&given)))) return hr;
      BSTR text = nullptr;
      if (FAILED(hr = given->get__Text(&text))) return hr;
      resourcesText = CBstr(text);
      SysFreeString(text);
    }
    CComPtr<IDispatch> own;
    // Success with a null filter is turned into E_UNEXPECTED, as the steps below dereference it.
    if (FAILED(hr = get_Filter(&own)) || !own) return FAILED(hr) ? hr : E_UNEXPECTED;
    CComPtr<IHierarchyFilter> filter;
    if (FAILED(hr = own->QueryInterface(IHierarchyFilter::kIid, reinterpret_cast<void**>(&filter)))) return hr;
    if (FAILED(hr = filter->put_KeepHierarchical(VARIANT_TRUE))) return hr;
    if (Filter) {
      BSTR cross = SysAllocString(u"RESOURCE_FOLD-RESOURCE");
      BSTR text = resourcesText.AllocSysString();
      // Restricts the folders by the resources filed in them, using the text of the caller's
      // filter. Both strings are freed before the result is tested, so a failure does not leak
      // them.
      hr = filter->SetXFilter(cross, VARIANT_TRUE, text);
      SysFreeString(cross);
      SysFreeString(text);
      if (FAILED(hr)) return hr;
    }
    BSTR column = SysAllocString(u"RFO_ID");
    // The id is passed as filter text: FatherID 12 becomes the condition "12" on RFO_ID.
    BSTR father = CBstr(FatherID).AllocSysString();
    hr = filter->put_Filter(column, father);
    SysFreeString(column);
    SysFreeString(father);
    if (FAILED(hr)) return hr;
    return filter->NewList(pList);
  } catch (...) {
    return FailCaught();
  }
}

// ---- CNBResourceFactory --------------------------------------------------------

HRESULT CNBResourceFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  try {
    const VARIANT& given = Given(ItemData);
    // Arrays are taken out first because the type test below would treat them as an unsupported
    // value.
    if (VariantArrayOf(given)) return AddFromArray(given, pItem);
    if (given.vt != VT_NULL && given.vt != VT_BSTR) return S_OK;
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> made;
    // The item is made unnamed and then named through put_Name. It stays in a local pointer until
    // that succeeds, so a refused name releases it and leaves the caller's pointer null.
    HRESULT hr = AddItemBody(none, &made);
    if (FAILED(hr)) return hr;
    // A null BSTR means an empty string in COM; either one leaves the new resource unnamed.
    if (given.vt == VT_BSTR && given.bstrVal && *given.bstrVal) {
      CComPtr<INBResource> resource;
      if (FAILED(hr = made->QueryInterface(INBResource::kIid, reinterpret_cast<void**>(&resource)))) return hr;
      if (FAILED(hr = resource->put_Name(given.bstrVal))) return hr;
    }
    *pItem = made.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CNBResourceFactory::AddFromArray(const VARIANT& data, IDispatch** item) {
  SAFEARRAY* array = VariantArrayOf(data);
  LONG lower = 0;
  LONG upper = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (FAILED(hr) || FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) return hr;
  // The lower bound need not be 0: bounds 0 to 1 and 1 to 2 both hold two elements and pass, while
  // 0 to 2 fails with 1002.
  if (upper != lower + 1) return Fail(kWrongElementCount, u"Wrong number of array elements.");
  // SafeArrayGetElement hands out copies that must be cleared, also when the second read fails.
  HeldVariant element[2];
  for (LONG i = 0; i < 2; ++i) {
    LONG index = lower + i;
    if (FAILED(hr = SafeArrayGetElement(array, &index, &element[i].value))) return hr;
  }
  const CBstr name(element[0].value);
  const CBstr type(element[1].value);
  if (name.IsEmpty() || type.IsEmpty()) return E_INVALIDARG;
  if (FAILED(hr = ResourceFactoryAccess::MayAdd(*this, data))) return hr;
  const auto session = UserSessionOf(Link());
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.AddLong(u"OWNER_ID", ResourceFactoryAccess::OwnerFolderId(*this));
  request.Add(u"RSC_NAME", name);
  // The location type and creator match what InitDefaultSubtype stores for an unposted resource.
  // The two places must be kept in step, or resources would differ by the way they were added.
  request.Add(u"RSC_LOCATION_TYPE", u"Local");
  request.Add(u"RSC_CREATED_BY", session ? session->UserName() : CBstr());
  request.Add(u"RSC_TYPE", type);
  return ResourceFactoryAccess::CreateOnServer(*this, request, item);
}

HRESULT CNBResourceFactory::put_OverrideOwnerBaselineId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_OverrideOwnerBaselineId", this);
  {
    // The lock covers only the assignment and is released before the cache is invalidated. The new
    // value is in place by then, so a list asked for afterwards is requested with it.
    const ScopedLock guard(this);
    baselineOverride_ = newVal;
  }
  // Lists kept under the earlier baseline no longer answer.
  return InvalidateListCache();
}

HRESULT CNBResourceFactory::AddOwnerContext(CFrec& request, const CBstr& filter) {
  const HRESULT hr = CKeyedFactory::AddOwnerContext(request, filter);
  if (FAILED(hr)) return hr;
  LONG baseline = 0;
  {
    const ScopedLock guard(this);
    baseline = baselineOverride_;
  }
  // Zero, the initial value, and negative numbers mean no override, and the request then carries
  // no BASELINE_ID.
  if (baseline > 0) request.AddLong(u"BASELINE_ID", baseline);
  return S_OK;
}

void RegisterResourceFactories() {
  // The names are lookup keys: they must match those in UnregisterResourceFactories and those that
  // resource folders pass when they ask for an owned factory.
  InstallKeyedFactory<CNBResourceFolderFactory>(u"CNBResourceFolderFactory");
  InstallKeyedFactory<CNBResourceFactory>(u"CNBResourceFactory");
}

void UnregisterResourceFactories() {
  RemoveKeyedFactory(u"CNBResourceFactory");
  RemoveKeyedFactory(u"CNBResourceFolderFactory");
}
