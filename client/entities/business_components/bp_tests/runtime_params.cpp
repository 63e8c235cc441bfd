#include "client/entities/business_components/bp_tests/runtime_params.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/values/variant_helpers.h"
#include "client/core/values/variant_list.h"
#include "client/entities/business_components/bp_tests/flow_walk.h"
#include "client/entities/business_components/bp_tests/flow_walk_support.h"
#include "client/entities/business_components/bp_tests/per_test_slots.h"
#include "client/entities/business_components/bp_tests/rt_param.h"
#include "client/entities/business_components/flows/flow_rules.h"
#include "client/framework/lists/create_list.h"
#include "client/idl/components.h"
#include "client/idl/flows.h"
#include "platform/locks/ranked.h"
#include "platform/text/case.h"

namespace bp_tests {
namespace {

// The cache of a test that has one, kept with its entity.
const PerTestSlots<IList>& Caches() {
  static const PerTestSlots<IList> slots(TestPartSlot::kRuntimeParameters);
  return slots;
}

CComPtr<IList> CacheOf(const std::shared_ptr<CQvBaseBusinessProcess>& test) { return Caches().Get(test); }

// Keeps made as the test's cache unless it has one already; the one kept.
CComPtr<IList> KeepCache(const std::shared_ptr<CQvBaseBusinessProcess>& test, const CComPtr<IList>& made) {
  return Caches().KeepFirst(test, made);
}

std::atomic<RTParamAddPause>& AddPause() {
  static std::atomic<RTParamAddPause> pause{nullptr};
  return pause;
}

// A list of test parameters that holds its items itself, posted in one
// request like a factory's; the factory is kept alive by it.
HRESULT NewParameterList(IDispatch* paramFactory, const CRemApiLinkXPtr& link, IList** list) {
  return CreateList(FactoryListSite{link, CBstr(u"TEST_PARAMS")}, CBstr(u"[empty]"),
                    FactoryListOwner{nullptr, paramFactory}, {}, {}, false, false, list, -1);
}

HRESULT AddObject(IList* list, IDispatch* object) {
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = object;  // borrowed: Add copies it
  return list->Add(item);
}

// Posts the list's parameters in one request: the server stores them all
// or none, so a refused post leaves every one of them to post again.
HRESULT PostList(IList* list) {
  CComPtr<IFactoryList> posted;
  HRESULT hr = FaceOf(list, posted);
  if (FAILED(hr)) return hr;
  // S_FALSE: nothing in it had to be sent.
  hr = posted->Post();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ReadField(IBaseField* param, const char16_t* column, VARIANT& value) {
  return param->get_Field(CBstr(column), &value);
}

HRESULT NameOf(IBaseField* param, std::u16string& name) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = ReadField(param, u"TP_NAME", value);
  if (SUCCEEDED(hr)) name = VariantToText(value).Str();
  VariantClear(&value);
  return hr;
}

// The description, default value and order of a cached parameter given to
// the stored one of its name.
HRESULT MergeRTParamValues(IBaseField* cached, IBaseField* stored) {
  for (const char16_t* column : {u"TP_DESCRIPTION", u"TP_DEFAULT_VALUE", u"TP_ORDER"}) {
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = ReadField(cached, column, value);
    if (SUCCEEDED(hr)) hr = stored->put_Field(CBstr(column), value);
    VariantClear(&value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT Fields(IDispatch* object, CComPtr<IBaseField>& fields) { return FaceOf(object, fields); }

// The fields of the list's item at the position.
HRESULT FieldsAt(IList* list, LONG at, CComPtr<IBaseField>& fields) {
  VARIANT item;
  VariantInit(&item);
  HRESULT hr = list->get_Item(at, &item);
  const VARIANT& value = flows::Deref(item);
  if (SUCCEEDED(hr)) hr = value.vt == VT_DISPATCH ? Fields(value.pdispVal, fields) : E_UNEXPECTED;
  VariantClear(&item);
  return hr;
}

// Whether the server holds the parameter as the client has it.
HRESULT IsSent(IBaseField* param, bool& sent) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  VARIANT_BOOL modified = VARIANT_FALSE;
  HRESULT hr = param->get_Virtual(&isVirtual);
  if (SUCCEEDED(hr)) hr = param->get_Modified(&modified);
  sent = isVirtual == VARIANT_FALSE && modified == VARIANT_FALSE;
  return hr;
}

// Takes out of the cache the parameters the server now holds as they are.
// Other threads only ever append to the cache meanwhile, so the positions
// walked do not move and what they append stays.
HRESULT DropSent(IList* cache) {
  LONG count = 0;
  HRESULT hr = cache->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG at = 1; at <= count;) {
    CComPtr<IBaseField> param;
    bool sent = false;
    if (FAILED(hr = FieldsAt(cache, at, param)) || FAILED(hr = IsSent(param.get(), sent))) return hr;
    if (!sent) {
      ++at;
      continue;
    }
    if (FAILED(hr = cache->Remove(at))) return hr;
    --count;
  }
  return S_OK;
}

// The runtime parameter's name; E_INVALIDARG for an object that is none.
HRESULT RTParamName(IDispatch* rtParam, std::u16string& name) {
  CComPtr<IRTParam> param;
  if (!rtParam || FAILED(FaceOf(rtParam, param))) return E_INVALIDARG;
  BSTR text = nullptr;
  const HRESULT hr = param->get_Name(&text);
  name = CBstr(text, false).Str();
  return FAILED(hr) ? hr : S_OK;
}

// Whether an iteration value of the row names the parameter.
HRESULT RowUsesName(IDispatch* row, std::u16string_view name, bool& uses) {
  uses = false;
  CComPtr<IBPComponent> flowRow;
  CComPtr<IList> iterations;
  HRESULT hr = FaceOf(row, flowRow);
  if (FAILED(hr) || FAILED(hr = flowRow->get_Iterations(&iterations))) return hr;
  std::vector<CComPtr<IDispatch>> walked;
  if (!iterations || FAILED(hr = ListItems(iterations.get(), walked))) return hr;
  for (const CComPtr<IDispatch>& object : walked) {
    CComPtr<IBPIteration> iteration;
    CComPtr<IList> params;
    if (FAILED(hr = FaceOf(object.get(), iteration)) || FAILED(hr = iteration->get_IterationParams(&params))) {
      return hr;
    }
    std::vector<CComPtr<IDispatch>> values;
    if (!params || FAILED(hr = ListItems(params.get(), values))) return hr;
    for (const CComPtr<IDispatch>& valueObject : values) {
      CComPtr<IBPIterationParam> param;
      if (FAILED(hr = FaceOf(valueObject.get(), param))) return hr;
      BSTR text = nullptr;
      hr = param->get_Value(&text);
      const CBstr value(text, false);
      if (FAILED(hr)) return hr;
      if (IsBracedReference(value.Str()) && qv::text::EqualsNoCase(StripBraces(value.Str()), name)) {
        uses = true;
        return S_OK;
      }
    }
  }
  return S_OK;
}

}  // namespace

bool IsBracedReference(std::u16string_view value) {
  return value.size() >= 2 && value.front() == u'{' && value.back() == u'}';
}

std::u16string_view StripBraces(std::u16string_view value) {
  return IsBracedReference(value) ? value.substr(1, value.size() - 2) : value;
}

HRESULT RTParameters(IDispatch* paramFactory, const CRemApiLinkXPtr& link, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IBaseFactory> factory;
  CComPtr<IList> stored;
  CComPtr<IList> made;
  HRESULT hr = FaceOf(paramFactory, factory);
  if (FAILED(hr) || FAILED(hr = factory->NewList(CBstr(), &stored)) || FAILED(hr = CVariantList::CreateList(&made))) {
    return hr;
  }
  std::vector<CComPtr<IDispatch>> params;
  if (FAILED(hr = ListItems(stored.get(), params))) return hr;
  for (const CComPtr<IDispatch>& param : params) {
    CComPtr<IRTParam> wrapped;
    if (FAILED(hr = MakeRTParam(link, param.get(), &wrapped)) || FAILED(hr = AddObject(made.get(), wrapped.get()))) {
      return hr;
    }
  }
  *list = made.Detach();
  return S_OK;
}

bool HasRTParamCache(const std::shared_ptr<CQvBaseBusinessProcess>& test) { return CacheOf(test).get() != nullptr; }

LONG CachedRTParamCount(const std::shared_ptr<CQvBaseBusinessProcess>& test) {
  const CComPtr<IList> cache = CacheOf(test);
  LONG count = 0;
  if (cache && FAILED(cache->get_Count(&count))) count = 0;
  return count;
}

HRESULT LoadRTParams(const std::shared_ptr<CQvBaseBusinessProcess>& test, IDispatch* paramFactory,
                     const CRemApiLinkXPtr& link) {
  if (CacheOf(test)) return S_OK;
  CComPtr<IBaseFactory> factory;
  CComPtr<IList> made;
  HRESULT hr = FaceOf(paramFactory, factory);
  if (FAILED(hr) || FAILED(hr = NewParameterList(paramFactory, link, &made))) return hr;
  KeepCache(test, made);
  return S_OK;
}

void SetRTParamAddPause(RTParamAddPause pause) { AddPause().store(pause); }

HRESULT AddRTParam(const std::shared_ptr<CQvBaseBusinessProcess>& test, IDispatch* paramFactory,
                   const CRemApiLinkXPtr& link, IRTParam** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComPtr<IBaseFactory> factory;
  HRESULT hr = FaceOf(paramFactory, factory);
  if (FAILED(hr)) return hr;
  // A parameter added before Load would be saved by nothing: the cache is
  // made for it.
  if (FAILED(hr = LoadRTParams(test, paramFactory, link))) return hr;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new parameter, with no values given
  CComPtr<IDispatch> param;
  CComPtr<IRTParam> wrapped;
  if (FAILED(hr = factory->AddItem(none, &param)) || FAILED(hr = MakeRTParam(link, param.get(), &wrapped))) return hr;
  const CComPtr<IList> cache = CacheOf(test);
  if (!cache) return E_UNEXPECTED;
  if (const RTParamAddPause pause = AddPause().load()) pause();
  if (FAILED(hr = AddObject(cache.get(), param.get()))) return hr;
  *made = wrapped.Detach();
  return S_OK;
}

HRESULT DeleteRTParam(IDispatch* paramFactory, IDispatch* rtParam) {
  CComPtr<IRTParam> param;
  if (!rtParam || FAILED(FaceOf(rtParam, param))) return E_INVALIDARG;
  CComPtr<IBaseFactory> factory;
  HRESULT hr = FaceOf(paramFactory, factory);
  if (FAILED(hr)) return hr;
  VARIANT id;
  VariantInit(&id);
  if (FAILED(hr = param->get_ID(&id))) return hr;
  hr = factory->RemoveItem(id);
  VariantClear(&id);
  return hr;
}

HRESULT SaveRTParams(const std::shared_ptr<CQvBaseBusinessProcess>& test, IDispatch* paramFactory,
                     const CRemApiLinkXPtr& link) {
  const CComPtr<IList> cache = CacheOf(test);
  if (!cache) return S_OK;
  CComPtr<IBaseFactory> factory;
  CComPtr<IList> merged;
  CComPtr<IList> stored;
  HRESULT hr = FaceOf(paramFactory, factory);
  if (FAILED(hr) || FAILED(hr = NewParameterList(paramFactory, link, &merged)) ||
      FAILED(hr = factory->NewList(CBstr(), &stored))) {
    return hr;
  }
  std::vector<CComPtr<IDispatch>> storedParams;
  if (FAILED(hr = ListItems(stored.get(), storedParams))) return hr;
  for (const CComPtr<IDispatch>& object : storedParams) {
    CComPtr<IBaseField> target;
    std::u16string name;
    if (FAILED(hr = Fields(object.get(), target)) || FAILED(hr = NameOf(target.get(), name))) return hr;
    // Every cached parameter of the name is merged, in cache order, so no
    // second stored parameter of that name is created.
    bool any = false;
    LONG count = 0;
    if (FAILED(hr = cache->get_Count(&count))) return hr;
    for (LONG at = 1; at <= count;) {
      CComPtr<IBaseField> cached;
      std::u16string cachedName;
      if (FAILED(hr = FieldsAt(cache.get(), at, cached)) || FAILED(hr = NameOf(cached.get(), cachedName))) return hr;
      if (!qv::text::EqualsNoCase(cachedName, name)) {
        ++at;
        continue;
      }
      if (FAILED(hr = MergeRTParamValues(cached.get(), target.get())) || FAILED(hr = cache->Remove(at))) return hr;
      --count;
      any = true;
    }
    if (any && FAILED(hr = AddObject(merged.get(), object.get()))) return hr;
  }
  LONG left = 0;
  if (FAILED(hr = PostList(merged.get())) || FAILED(hr = cache->get_Count(&left))) return hr;
  if (left > 0 && FAILED(hr = PostList(cache.get()))) return hr;
  // The cache stays the test's: a parameter added on another thread at any
  // time (even by a caller that found the cache before this Save began)
  // lands in it. What the requests did not take (a parameter added, or one
  // changed, while they were on the wire) stays for the next Save.
  return DropSent(cache.get());
}

HRESULT RTParamOccurrences(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* rtParam,
                           IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  std::u16string name;
  HRESULT hr = RTParamName(rtParam, name);
  if (FAILED(hr)) return hr;
  CComPtr<IList> flow;
  CComPtr<IList> made;
  if (FAILED(hr = FlowComponents(test, link, &flow)) || FAILED(hr = CVariantList::CreateList(&made))) return hr;
  std::vector<CComPtr<IDispatch>> rows;
  if (FAILED(hr = ListItems(flow.get(), rows))) return hr;
  std::set<LONG> reported;
  for (const CComPtr<IDispatch>& row : rows) {
    CComPtr<IBPComponent> flowRow;
    CComPtr<IDispatch> component;
    if (FAILED(hr = FaceOf(row.get(), flowRow)) || FAILED(hr = flowRow->get_Component(&component))) return hr;
    if (!component) continue;
    CComPtr<IBaseField> fields;
    if (FAILED(hr = Fields(component.get(), fields))) return hr;
    VARIANT id;
    VariantInit(&id);
    LONG componentId = 0;
    hr = fields->get_ID(&id);
    const bool read = SUCCEEDED(hr) && flows::ToLong(id, componentId);
    VariantClear(&id);
    if (FAILED(hr)) return hr;
    if (!read || reported.contains(componentId)) continue;
    bool uses = false;
    if (FAILED(hr = RowUsesName(row.get(), name, uses))) return hr;
    if (!uses) continue;
    CComPtr<IComponent> face;
    if (FAILED(hr = FaceOf(component.get(), face)) || FAILED(hr = AddObject(made.get(), face.get()))) return hr;
    reported.insert(componentId);
  }
  *list = made.Detach();
  return S_OK;
}

HRESULT IterParamsUsingTestParameters(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IList* ids,
                                      IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  if (!ids) return E_INVALIDARG;
  CFrec request;
  request.Add(u"IDS", JoinListValuesWith(ids, CBstr(u",")));
  LONG baseline = 0;
  if (BaselineOf(test, baseline)) request.AddLong(u"BASELINE_ID", baseline);
  CBstr answer;
  HRESULT hr = CallServer(link, u"AreFLCParametersUsed", request, answer);
  if (FAILED(hr)) return hr;
  std::map<LONG, CBstr> users;
  CFrec records(answer);
  while (records.ReadRecord() == 1) users[records.GetLong(u"ID")] = records.Get(u"USERS");
  CComPtr<IList> made;
  LONG count = 0;
  if (FAILED(hr = CVariantList::CreateList(&made)) || FAILED(hr = ids->get_Count(&count))) return hr;
  for (LONG at = 1; at <= count; ++at) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = ids->get_Item(at, &item))) return hr;
    LONG id = 0;
    // Only numbers name test parameters; any other item gets "".
    const bool number = flows::ToLong(flows::Deref(item), id);
    VariantClear(&item);
    const auto found = number ? users.find(id) : users.end();
    VARIANT text;
    VariantInit(&text);
    (found == users.end() ? CBstr() : found->second).CopyToVariant(&text);
    hr = made->Add(text);
    VariantClear(&text);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

}  // namespace bp_tests
