/*
 * Keeps one test set's conditions in memory, between the text stored in the test set and the
 * objects handed to callers. Loading splits the text into records, puts each into the project's
 * data cache under its joined key and then makes its object, which is held in conditions_. Adding
 * follows the same path for a single new record. Listing and saving go the other way: the held
 * objects are read through their ICondition face and written as record text. InitializeForTestSet
 * has to come first, since it sets the owner that the joined keys are built from.
 */
#include "client/entities/test_lab/conditions/condition_factory.h"

#include <new>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/conditions/condition.h"
#include "client/entities/test_lab/conditions/condition_entity.h"
#include "client/framework/factory_overrides/condition_list_reader.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/link_factories/bound_factory.h"
#include "platform/automation/safearray.h"
#include "platform/text/case.h"

namespace {

constexpr char16_t kClass[] = u"CConditionFactory";
constexpr char16_t kTable[] = u"CONDITION";
constexpr LONG kTestSetType = 11;
constexpr LONG kInvalidParam = 5100;
constexpr LONG kInvalidConditionType = 1442;
constexpr LONG kBadFilter = 1221;
constexpr UINT kNotAnArray = 260;
constexpr UINT kFilterNotEmpty = 261;
constexpr UINT kWrongType = 262;
constexpr UINT kWrongElementCount = 228;
constexpr LONG kRunCondition = 1;
// The columns of a condition, in the order its record holds them.
constexpr const char16_t* kColumns[] = {u"CN_COND_ID", u"CN_TYPE",   u"CN_VALUE",
                                        u"CN_TARGET",  u"CN_SOURCE", u"CN_DESCRIPTION"};

HRESULT MakeConditionFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IConditionFactory, CConditionFactory>>(row, factory);
}

// Unwraps one level of reference only; a null pvarVal gives the argument itself back. The result
// points into the caller's VARIANT, so it must not outlive it.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

HRESULT FailWith(LONG code, UINT messageId) {
  return Global::MakeQvError(code, messageId, EntityClasses::Condition.clsid, IConditionFactory::kIid);
}

// One record of a record stream, written on its own.
CBstr RecordText(const CFrec& records) {
  CFrec one;
  // All columns of the current record are copied, known or not. Extra ones reach the data cache
  // but not the text Save builds, as FaceReads writes just the six of kColumns.
  for (int i = 0; i < records.GetCount(); ++i) one.Add(records.GetNameAt(i), records.GetValueAt(i));
  return one.WriteText();
}

// What a condition's face reads, as record text.
class FaceReads {
 public:
  explicit FaceReads(ICondition& condition) : condition_(condition) {}
  HRESULT Write(CFrec& record) {
    VARIANT id, value, target, source;
    VariantInit(&id);
    VariantInit(&value);
    VariantInit(&target);
    VariantInit(&source);
    SHORT type = 0;
    BSTR description = nullptr;
    HRESULT hr = S_OK;
    // The chain ends at the first getter that fails, and the record is filled only after all six
    // succeed, so no half-read condition gets into the text. The clean-up below suits both
    // outcomes because the VARIANTs were initialised and description starts as null.
    if (SUCCEEDED(hr = condition_.get_ID(&id)) && SUCCEEDED(hr = condition_.get_Type(&type)) &&
        SUCCEEDED(hr = condition_.get_Value(&value)) && SUCCEEDED(hr = condition_.get_Target(&target)) &&
        SUCCEEDED(hr = condition_.get_Source(&source)) && SUCCEEDED(hr = condition_.get_Description(&description))) {
      record.Add(kColumns[0], CBstr::FromVariant(id));
      record.AddLong(kColumns[1], type);
      record.Add(kColumns[2], CBstr::FromVariant(value));
      record.Add(kColumns[3], CBstr::FromVariant(target));
      record.Add(kColumns[4], CBstr::FromVariant(source));
      record.Add(kColumns[5], description ? description : u"");
      record.EndRecord();
    }
    VariantClear(&id);
    VariantClear(&value);
    VariantClear(&target);
    VariantClear(&source);
    SysFreeString(description);
    return hr;
  }

 private:
  ICondition& condition_;
};

}  // namespace

HRESULT CConditionFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::make_shared<CConditionEntity>(binding)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CConditionFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = CQvBaseFactory::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  auto* condition = dynamic_cast<CConditionEntity*>(&item);
  if (!condition) return S_OK;
  CBstr owner;
  GetOwnerKeyText(owner);
  condition->AttachOwner(owner);
  return S_OK;
}

HRESULT CConditionFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CCondition>(*this, entity, item);
}

HRESULT CConditionFactory::KeyToText(const VARIANT& keyIn, CBstr& text) {
  const VARIANT& key = Referred(keyIn);
  // Number 7 in a test set with key text 12 becomes "7|12", the same text
  // CConditionEntity::GetKeyText builds; the two must stay in step or the record would be filed
  // under one key and the entity known by another. Other types get no suffix here, so a caller
  // passing text has to give the joined form.
  if (key.vt != VT_I4) return CQvBaseFactory::KeyToText(key, text);
  CBstr own;
  HRESULT hr = CQvBaseFactory::KeyToText(key, own);
  if (FAILED(hr)) return hr;
  CBstr owner;
  GetOwnerKeyText(owner);
  text = CBstr(std::u16string(own.View()) + u'|' + std::u16string(owner.View()));
  return S_OK;
}

HRESULT CConditionFactory::FillQvFields() {
  const ScopedLock guard(this);
  // The groups are filled with nothing of the project's metadata (no
  // field has an empty table), then group 0 takes the six columns.
  CFrec none;
  none.Add(u"SF_TABLE_NAME", u"");
  const CBstr selection = none.WriteText();
  for (int group = 0; group < kFieldGroups; ++group) {
    const HRESULT hr = FillQvFieldsAt(group, selection);
    if (FAILED(hr)) return hr;
  }
  for (const char16_t* column : kColumns) SetFieldGroupOfField(CBstr(column), 0);
  return S_OK;
}

LONG CConditionFactory::NextConditionNumber() {
  const ScopedLock guard(this);
  return nextNumber_;
}

LONG CConditionFactory::TestSetId() {
  const ScopedLock guard(this);
  return testSetId_;
}

HRESULT CConditionFactory::InitializeForTestSet(const VARIANT& ownerKey, const CBstr& given, bool ownerIsNew,
                                                const CRemApiLinkXPtr& link) {
  HRESULT hr = S_OK;
  {
    const ScopedLock guard(this);
    if (FAILED(hr = InitializeFactory(kTestSetType, ownerKey, ownerIsNew, link))) return hr;
    const VARIANT& key = Referred(ownerKey);
    testSetId_ = CExtensibleID::GetIdFromText(CBstr(CBstr::FromVariant(key)));
    // -1 means the text gave no id; the key itself is then converted to a number. If that fails
    // too, testSetId_ stays -1 and the method goes on.
    if (testSetId_ == -1) {
      VARIANT number;
      VariantInit(&number);
      if (SUCCEEDED(VariantChangeType(&number, &key, 0, VT_I4))) testSetId_ = number.lVal;
    }
  }
  CBstr conditions = given;
  if (conditions.IsEmpty()) {
    // Read from the test set itself, with the factory's lock let go: the
    // read names its item to the connection's sinks.
    CComPtr<IDispatch> testSet;
    CRemApiLinkXPtr through = link;
    if (FAILED(hr = through.GetItemByTypeAndId(kTestSetType, TestSetId(), &testSet))) return hr;
    CComPtr<IBaseField> fields;
    if (!testSet || FAILED(hr = testSet->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) {
      return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    VARIANT stored;
    VariantInit(&stored);
    BSTR column = SysAllocString(u"CY_DESCRIPTION");
    hr = fields->get_Field(column, &stored);
    SysFreeString(column);
    if (FAILED(hr)) return hr;
    conditions = CBstr(CBstr::FromVariant(stored));
    VariantClear(&stored);
  }
  // Tested after both sources have been tried, so the marker means no conditions whether it was
  // given or stored, in any letter case.
  if (qv::text::EqualsNoCase(conditions.View(), u"[EMPTY]")) conditions = CBstr();
  return LoadConditions(conditions);
}

// conditions_ is not emptied first: a record whose key is already held replaces that entry, and
// conditions the text does not name stay. An error ends the load with the records before it
// already entered.
HRESULT CConditionFactory::LoadConditions(const CBstr& conditions) {
  const ScopedLock guard(this);
  return FailOnThrow([&]() -> HRESULT {
    text_ = conditions;
    const RefPtr<CProjectData> project = Project();
    if (!project) return Fail(5010, u"Invalid project data pointer.");
    CFrec records(conditions);
    while (records.ReadRecord() == 1) {
      const LONG number = StrToLong(records.Get(kColumns[0]).View());
      if (number < 0) continue;
      // The counter only rises. Starting from 0, records numbered 0, 4 and 2 leave it at 5, so
      // AddItem does not reuse a loaded number.
      if (number >= nextNumber_) nextNumber_ = number + 1;
      const VARIANT key = Number(number);
      CBstr keyText;
      HRESULT hr = KeyToText(key, keyText);
      if (FAILED(hr)) return hr;
      // The record must be in the cache before ItemEntered makes the condition, because its entity
      // reads from there and asks no server.
      project->PutDataCacheEntry(CBstr(kTable), keyText, RecordText(records));
      CComPtr<IDispatch> made;
      if (FAILED(hr = ItemEntered(key, &made))) return hr;
    }
    return S_OK;
  });
}

// Gives the caller one reference and puts another in the map, replacing what was held under the
// same key text. item may already be set when a later step fails, so callers pass a local smart
// pointer and not their own out parameter.
HRESULT CConditionFactory::ItemEntered(const VARIANT& key, IDispatch** item) {
  HRESULT hr = ItemBody(key, item);
  if (FAILED(hr)) return hr;
  CBstr keyText;
  if (FAILED(hr = KeyToText(key, keyText))) return hr;
  CComPtr<ICondition> condition;
  if (FAILED(hr = (*item)->QueryInterface(ICondition::kIid, reinterpret_cast<void**>(&condition)))) return hr;
  // LoadConditions and AddItem already hold this lock when they get here, so it has to be one that
  // the same thread can take again.
  const ScopedLock guard(this);
  conditions_[keyText.Str()] = condition;
  return S_OK;
}

HRESULT CConditionFactory::get_Item(const VARIANT& key, IDispatch** item) { return ItemOfKey(key, item); }

HRESULT CConditionFactory::get_Item(VARIANT ItemKey, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("get_Item", this);
  return ItemOfKey(ItemKey, pItem);
}

HRESULT CConditionFactory::ItemOfKey(const VARIANT& key, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  CComPtr<IDispatch> made;
  const HRESULT hr = FailOnThrow([&] { return ItemEntered(key, &made); });
  if (FAILED(hr)) return hr;
  *item = made.Detach();
  return S_OK;
}

HRESULT CConditionFactory::NewList(BSTR Filter, IList** pList) {
  const CLogRecord trace = WrapperTrace("NewList", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  const CBstr filter(Filter);
  const bool empty = qv::text::EqualsNoCase(filter.View(), u"[empty]");
  if (!filter.IsEmpty() && !empty) return FailWith(kBadFilter, kFilterNotEmpty);
  return FailOnThrow([&]() -> HRESULT {
    const ScopedLock guard(this);
    CBstr records;
    if (!empty) {
      const HRESULT hr = WriteConditions(records);
      if (FAILED(hr)) return hr;
    }
    // The condition list's reader gives the keys, in record order.
    qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "condition list"};
    std::vector<LONG> numbers, ratios;
    HRESULT hr = ReadConditionList({lock, numbers, ratios}, records, EntityClasses::Condition.clsid);
    if (FAILED(hr)) return hr;
    FetchListParams fetched{CBstr(), CBstr()};
    for (const LONG number : numbers) fetched.keys.push_back(Number(number));
    return MakeList(CBstr(), &fetched, pList);
  });
}

// Reading through the faces picks up changes made to the conditions since they were loaded. Text
// order is not number order: "10|5" comes before "2|5", and the saved text follows it. On failure
// records is left as it was.
HRESULT CConditionFactory::WriteConditions(CBstr& records) {
  const ScopedLock guard(this);
  CFrec written;
  for (const auto& [keyText, condition] : conditions_) {
    const HRESULT hr = FaceReads(*condition).Write(written);
    if (FAILED(hr)) return hr;
  }
  records = written.GetText();
  return S_OK;
}

HRESULT CConditionFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    const VARIANT& data = Referred(ItemData);
    const VARTYPE arrayOfVariants = VT_ARRAY | VT_VARIANT;
    if (data.vt != arrayOfVariants && data.vt != (arrayOfVariants | VT_BYREF)) {
      return FailWith(kInvalidParam, kNotAnArray);
    }
    // The array may come by value or by reference, and the reference or the array behind it may be
    // null; these null cases are refused as no array.
    SAFEARRAY* array = data.vt & VT_BYREF ? (data.pparray ? *data.pparray : nullptr) : data.parray;
    if (!array) return FailWith(kInvalidParam, kNotAnArray);
    LONG low = 0, high = -1;
    HRESULT hr = S_OK;
    if (FAILED(hr = SafeArrayGetLBound(array, 1, &low)) || FAILED(hr = SafeArrayGetUBound(array, 1, &high))) return hr;
    // The bounds are the caller's choice: 0 to 3 and 1 to 4 both give 4 elements.
    const LONG count = high - low + 1;
    if (count != 4 && count != 5) return FailWith(kInvalidParam, kWrongElementCount);
    std::vector<CBstr> texts;
    LONG type = 0, value = 0;
    for (LONG i = low; i <= high; ++i) {
      VARIANT element;
      VariantInit(&element);
      if (FAILED(hr = SafeArrayGetElement(array, &i, &element))) return hr;
      // Counted from the lower bound: places 0 and 3 are type and value and must convert to
      // numbers, while 1, 2 and 4 go into texts as entries 0, 1 and 2, giving source, target and
      // description.
      const LONG place = i - low;
      if (place == 0 || place == 3) {
        VARIANT number;
        VariantInit(&number);
        hr = VariantChangeType(&number, &element, 0, VT_I4);
        VariantClear(&element);
        if (FAILED(hr)) return place == 0 ? FailWith(kInvalidConditionType, kWrongType) : E_INVALIDARG;
        (place == 0 ? type : value) = number.lVal;
        if (place == 0 && type != kRunCondition) return FailWith(kInvalidConditionType, kWrongType);
        continue;
      }
      texts.push_back(CBstr(CBstr::FromVariant(element)));
      VariantClear(&element);
    }
    const CBstr& source = texts[0];
    const CBstr& target = texts[1];
    const CBstr description = texts.size() > 2 ? texts[2] : CBstr();

    // The array is fully checked before the lock is taken, so a refused one uses up no number and
    // leaves map and cache untouched.
    const ScopedLock guard(this);
    const RefPtr<CProjectData> project = Project();
    if (!project) return Fail(5010, u"Invalid project data pointer.");
    // The number is spent even when a later step fails, which leaves a gap but gives no number
    // twice.
    const LONG number = nextNumber_++;
    CFrec record;
    record.AddLong(kColumns[0], number);
    record.AddLong(kColumns[1], type);
    record.AddLong(kColumns[2], value);
    record.Add(kColumns[3], target);
    record.Add(kColumns[4], source);
    record.Add(kColumns[5], description);
    const VARIANT key = Number(number);
    CBstr keyText;
    if (FAILED(hr = KeyToText(key, keyText))) return hr;
    project->PutDataCacheEntry(CBstr(kTable), keyText, record.WriteText());
    CComPtr<IDispatch> made;
    if (FAILED(hr = ItemEntered(key, &made))) return hr;
    *pItem = made.Detach();
    return S_OK;
  });
}

// Drops the condition from the map and the cache; the test set's stored text is not changed until
// Save. A key that is not held is no error, and objects that callers still hold live on by their
// own references.
HRESULT CConditionFactory::RemoveItem(VARIANT ItemKey) {
  const CLogRecord trace = WrapperTrace("RemoveItem", this);
  return FailOnThrow([&]() -> HRESULT {
    CBstr keyText;
    const HRESULT hr = KeyToText(ItemKey, keyText);
    if (FAILED(hr)) return hr;
    const ScopedLock guard(this);
    conditions_.erase(keyText.Str());
    // Without this the record would still be there for a later get_Item on the same key to build
    // the condition from.
    if (const RefPtr<CProjectData> project = Project()) project->InvalidateDataCache(CBstr(kTable), keyText, 0);
    return S_OK;
  });
}

HRESULT CConditionFactory::Save() {
  const CLogRecord trace = WrapperTrace("Save", this);
  return FailOnThrow([&]() -> HRESULT {
    CBstr records;
    HRESULT hr = S_OK;
    {
      // Both steps share one lock, so no other thread can add or remove a condition between them.
      // Reloading the text just written brings the cached records up to the values the faces gave.
      const ScopedLock guard(this);
      if (FAILED(hr = WriteConditions(records))) return hr;
      if (FAILED(hr = LoadConditions(records))) return hr;
    }
    // The test set is changed and posted with the factory's lock let go:
    // its put and post name it to the connection's sinks.
    CComPtr<IDispatch> testSet;
    // From here on records is a snapshot; conditions changed in the meantime wait for the next
    // Save.
    if (FAILED(hr = Link().GetItemByTypeAndId(kTestSetType, TestSetId(), &testSet))) return hr;
    CComPtr<IBaseField> fields;
    if (!testSet || FAILED(hr = testSet->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) {
      return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = records.AllocSysString();
    BSTR column = SysAllocString(u"CY_DESCRIPTION");
    hr = fields->put_Field(column, text);
    SysFreeString(column);
    VariantClear(&text);
    if (FAILED(hr)) return hr;
    return fields->Post();
  });
}

HRESULT CreateConditionFactory(const VARIANT& ownerKey, const CBstr& conditions, bool ownerIsNew,
                               const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(kClass);
  if (!row) return REGDB_E_CLASSNOTREG;
  // Loading runs inside the making of the factory, through the callback, so a failed load is
  // reported to MakeBoundFactory as a failed start.
  return MakeBoundFactory<IConditionFactory, CConditionFactory>(
      *row, [&](CConditionFactory& made) { return made.InitializeForTestSet(ownerKey, conditions, ownerIsNew, link); },
      factory);
}

void RegisterConditionFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, &MakeConditionFactory);
}

void UnregisterConditionFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, nullptr);
}
