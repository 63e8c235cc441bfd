// Adding test instances: a new one the client fills and posts, or the
// instances of planning tests the server makes at once, one per test, in
// one PostTSTest.
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/test_instances/instance_keys.h"
#include "client/entities/test_lab/test_instances/test_instance_factory.h"
#include "client/entities/test_lab/test_sets/server_call.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/framework/factory_template/added_item.h"
#include "client/idl/entity_base.h"
#include "client/idl/list.h"
#include "platform/automation/safearray.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kDisabledByEvent = 1800;
constexpr UINT kDisabledMessage = 429;
// A value or element that yields no id fails with this code, and an object that is neither an
// entity nor a list fails with the next one; both show message 235.
constexpr LONG kBadObject = 5100;
constexpr LONG kOtherObject = 1402;
constexpr UINT kInvalidObject = 235;
// Compared with the low 16 bits of a failed HRESULT, so 0x800429FE matches (0x29FE is 10750)
// whatever its facility bits are.
constexpr LONG kNoSuchObject = 10750;
constexpr LONG kNoAdd = 1421;
constexpr UINT kServerFailedToCreate = 218;

// Unwraps one level of by-reference variant without copying, so the result is valid only as long
// as the argument is.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// The server's "no such object", however it travelled.
bool IsNotFound(HRESULT hr) { return FAILED(hr) && (static_cast<ULONG>(hr) & 0xFFFF) == kNoSuchObject; }

// The ID of an entity object; false when it has no IBaseField.
bool IdOfEntity(IUnknown* object, LONG& id) {
  CComPtr<IBaseField> field;
  if (!object || FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) || !field) {
    return false;
  }
  VARIANT value;
  VariantInit(&value);
  const bool read = SUCCEEDED(field->get_ID(&value)) && qv::test_lab::ReadInstanceId(value, id);
  VariantClear(&value);
  return read;
}

// The pointer is borrowed: no reference is added, so it must not outlive the variant. A variant
// that holds a null object gives null, just like one that holds no object.
IUnknown* ObjectOf(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return value.pdispVal;
  if (value.vt == VT_UNKNOWN) return value.punkVal;
  if (value.vt == (VT_DISPATCH | VT_BYREF) && value.ppdispVal) return *value.ppdispVal;
  return nullptr;
}

}  // namespace

HRESULT CTSTestFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  // Raises adding_ for the length of the call and lowers it on every way out, early returns and
  // exceptions included. The factory's lock is held only for each change of the flag, not during
  // the server calls.
  struct Adding {
    CTSTestFactory& factory;
    explicit Adding(CTSTestFactory& f) : factory(f) {
      const ScopedLock guard(&factory);
      factory.adding_ = true;
    }
    ~Adding() {
      const ScopedLock guard(&factory);
      factory.adding_ = false;
    }
  } adding(*this);
  return FailOnThrow([&]() -> HRESULT {
    // Cached lists would lack the new instances, so they are dropped before anything is added.
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    const VARIANT& data = Referred(ItemData);
    if (data.vt == VT_EMPTY) return E_INVALIDARG;
    // A new instance the client fills and posts; the template asks the
    // connection's sinks about it.
    if (data.vt == VT_NULL) return AddItemBody(data, pItem);
    return AddInstances(data, pItem);
  });
}

// Tries the forms in turn: array of variants, entity object, list object, plain value. Only an
// entity or a plain value sets single; an array with one element still makes the caller return a
// list. On failure ids may already hold the elements read so far.
HRESULT CTSTestFactory::CollectTestIds(const VARIANT& data, std::vector<LONG>& ids, bool& single) {
  single = false;
  const auto refuse = [&](LONG code) {
    return Global::MakeQvError(code, kInvalidObject, SourceGuid(), IBaseFactory::kIid);
  };
  const VARTYPE arrayOfVariants = VT_ARRAY | VT_VARIANT;
  if (data.vt == arrayOfVariants || data.vt == (arrayOfVariants | VT_BYREF)) {
    SAFEARRAY* array = data.vt & VT_BYREF ? (data.pparray ? *data.pparray : nullptr) : data.parray;
    if (!array) return E_INVALIDARG;
    // Both bounds are inclusive, so 0 to 2 gives three ids. An empty array has its upper bound
    // below its lower one, the loop is skipped, and AddInstances refuses the empty result.
    LONG low = 0, high = -1;
    HRESULT hr = SafeArrayGetLBound(array, 1, &low);
    if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &high);
    if (FAILED(hr)) return hr;
    for (LONG index = low; index <= high; ++index) {
      VARIANT element;
      VariantInit(&element);
      if (FAILED(hr = SafeArrayGetElement(array, &index, &element))) return hr;
      LONG id = -1;
      const VARIANT& value = Referred(element);
      const bool read = ObjectOf(value) ? IdOfEntity(ObjectOf(value), id) : qv::test_lab::ReadInstanceId(value, id);
      // The element is an own copy and value may point into it, so it is cleared only after the id
      // has been read.
      VariantClear(&element);
      if (!read) return refuse(kBadObject);
      ids.push_back(id);
    }
    return S_OK;
  }
  if (IUnknown* object = ObjectOf(data)) {
    LONG id = -1;
    // The entity test comes first; only an object that gives no ID is asked whether it is a list.
    if (IdOfEntity(object, id)) {
      ids.push_back(id);
      single = true;
      return S_OK;
    }
    CComPtr<IList> list;
    if (FAILED(object->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list))) || !list) {
      return refuse(kOtherObject);
    }
    LONG count = 0;
    HRESULT hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
    // List positions start at 1. Items must be entity objects here: a bare number, which an array
    // element may be, is refused.
    for (LONG index = 1; index <= count; ++index) {
      VARIANT item;
      VariantInit(&item);
      if (FAILED(hr = list->get_Item(index, &item))) return hr;
      const bool read = IdOfEntity(ObjectOf(item), id);
      VariantClear(&item);
      if (!read) return refuse(kBadObject);
      ids.push_back(id);
    }
    return S_OK;
  }
  LONG id = -1;
  if (!qv::test_lab::ReadInstanceId(data, id)) return refuse(kBadObject);
  ids.push_back(id);
  single = true;
  return S_OK;
}

// The order matters: the sinks may veto first, then the ids are collected and each test is looked
// up, and only then does one post create all the instances.
HRESULT CTSTestFactory::AddInstances(const VARIANT& data, IDispatch** item) {
  CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Global::MakeQvError(kDisabledByEvent, kDisabledMessage, SourceGuid(), IBaseFactory::kIid);
  }
  std::vector<LONG> ids;
  bool single = false;
  HRESULT hr = CollectTestIds(data, ids, single);
  if (FAILED(hr)) return hr;
  const auto notFound = [&] {
    return Global::MakeQvError(kNoSuchObject, u"The test is not found.", SourceGuid(), IBaseFactory::kIid);
  };
  const LONG testSet = TestSetId();
  CFrec request;
  // A missing test ends the call before anything is posted, so no part of the batch is created.
  // With test set 5, ids 12 and 15 make two records, 5/12 and 5/15; a repeated id makes a record
  // of its own each time.
  for (const LONG id : ids) {
    CComPtr<IDispatch> test;
    hr = GetFactoryItemById(id, &test, link);
    if (IsNotFound(hr)) return notFound();
    if (FAILED(hr)) return hr;
    request.AddLong(u"TESTSET", testSet);
    request.AddLong(u"TESTID", id);
    request.Add(u"TESTER", u"");
    request.EndRecord();
  }
  if (ids.empty()) return E_INVALIDARG;
  CBstr answerText;
  try {
    // One record per test: the whole text goes, not the last record.
    CallServerMember(link, &IQvServerApi::PostTSTest, request, answerText);
  } catch (const qv::ComError& error) {
    if (IsNotFound(error.Error())) return notFound();
    return Fail(error);
  }

  // The answer's records are the new instances: their values go to the
  // data cache and their composite keys to the project's map.
  FetchListParams made{CBstr(), CBstr()};
  CFillFieldsParams fill(made, answerText);
  if (FAILED(hr = ReadListAnswer(fill))) return hr;
  RegisterCompositeKeys(answerText);
  if (single) {
    // An answer without keys, or with 0 or -1 as its first key, means that no instance was
    // created.
    if (made.keys.empty() || made.keys.front().lVal == 0 || made.keys.front().lVal == -1) {
      return Global::MakeQvError(kNoAdd, kServerFailedToCreate, SourceGuid(), IBaseFactory::kIid);
    }
    return HandOutAddedItem(link, TableName(), item,
                            [&](IDispatch** added) { return ItemBody(made.keys.front(), added); });
  }
  CComPtr<IList> list;
  if (FAILED(hr = MakeList(CBstr(), &made, &list))) return hr;
  // The caller gets a reference of its own through IDispatch; the local pointer releases the one
  // it holds.
  return list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(item));
}
