/*
 * Lists and removes a test's parameters, and the values one owner gives them, by sending record
 * requests to the server and reading its record answers. A test parameter's removal is split over
 * two hooks: the first sends the request and keeps the answer, the second tells the owner what the
 * answer said. The value factory holds its owner's ids as state under its lock, and its listing
 * and removing work from a snapshot of them, so the ids have to be in place before the factory is
 * used. The function that builds a value factory for an owner relies on the makers registered
 * here.
 */
#include "client/entities/test_plan/parameters/parameter_factories.h"

#include <map>
#include <new>
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/test_plan/parameters/parameter_value.h"
#include "client/entities/test_plan/parameters/test_parameter.h"
#include "client/entities/test_plan/parameters/test_parameter_entity.h"
#include "client/framework/factory_overrides/fetch_request_keys.h"
#include "client/framework/factory_overrides/simple_key_delete.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/simple_key_item.h"
#include "client/framework/fields/system_fields.h"
#include "client/idl/fields.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"

namespace {

// RegisterParameterFactories picks these by index, so the order must stay in step with the class
// it pairs with each index.
constexpr const char16_t* kClasses[] = {u"CTestParameterFactory", u"CParameterValueFactory"};
constexpr LONG kParametersChanged = 20;
constexpr LONG kTestType = 10;
constexpr LONG kTestInstanceType = 12;
constexpr LONG kRemoveRefused = 5002;
constexpr UINT kInvalidObject = 235;

// The removal under way on this thread that asked the server to remove
// the parameter from the test level too, and what the server answered.
// The removal runs on its caller's thread, so the request cannot reach a
// removal another thread makes on the same factory meanwhile.
struct AutoDeletion {
  const CTestParameterFactory* factory = nullptr;
  CBstr results;
};
// Points at a local of CTestParameterFactory::Remove and is null while no removal on this thread
// asks for the automatic deletion, so it must never outlive that call.
thread_local AutoDeletion* tAutoDeletion = nullptr;

// Wraps the factory class in the object that exposes its OwnFace. RegisterParameterFactories
// stores an instance of this template as the maker of a class row.
template <class Factory>
HRESULT MakeParameterFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<typename Factory::OwnFace, Factory>>(row, factory);
}

// Follows one level of reference, as script callers pass variants by reference. A reference with a
// null pointer is returned as it stands, so callers still have to check the type.
const VARIANT& Referred(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return *value.pvarVal;
  return value;
}

// A VT_I4 key is the id itself; a key of another type is turned into text first and the id is read
// from that text.
LONG IdOfOwnerKey(const VARIANT& key) {
  const VARIANT& given = Referred(key);
  if (given.vt == VT_I4) return given.lVal;
  return CExtensibleID::GetIdFromText(CBstr(CBstr::FromVariant(given)));
}

// The listed types are answered without the object type table, so type 8 gives RUN even when that
// table is not there. Another type is looked up in it, and the result is an empty text when the
// table or the type is missing.
CBstr TableOfType(LONG type) {
  // The owners that give parameters values.
  static constexpr struct {
    LONG type;
    const char16_t* table;
  } kOwners[] = {{4, u"DESSTEPS"}, {8, u"RUN"}, {10, u"TEST"}, {12, u"TESTCYCL"}, {89, u"TEST_CONFIGS"}};
  for (const auto& owner : kOwners) {
    if (owner.type == type) return CBstr(owner.table);
  }
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* info = types ? types->FindByNumber(type) : nullptr;
  return info ? info->tableName : CBstr();
}

}  // namespace

// ---- test parameters ---------------------------------------------------------

IUnknown* CTestParameterFactory::OwnFaceFor(REFIID iid) {
  // Both ids get the same pointer, because the newer face extends the older one. The inner cast
  // picks the IDispatchImpl base through which the face is reached. No reference is added here.
  if (iid == ITestParameterFactory2::kIid || iid == ITestParameterFactory::kIid) {
    return static_cast<ITestParameterFactory2*>(static_cast<IDispatchImpl<ITestParameterFactory2>*>(this));
  }
  return nullptr;
}

// An owner whose key text cannot be read or is empty also counts as no owner and gives -1.
LONG CTestParameterFactory::OwnerId() {
  if (GetOwnerTypeCode() == -1) return -1;
  CBstr owner;
  if (FAILED(GetOwnerKeyText(owner)) || owner.IsEmpty()) return -1;
  return CExtensibleID::GetIdFromText(owner);
}

HRESULT CTestParameterFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeSimpleKeyItemEntity(*this, ItemBinding(), bindings_, item,
                                 [&](const std::shared_ptr<CItemBinding>& binding) {
                                   return CTestParameterEntity::Make(binding, Link());
                                 });
}

HRESULT CTestParameterFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  if (auto* parameter = dynamic_cast<CTestParameterEntity*>(entity.get())) {
    // The entity learns its test before a wrapper exists, so a caller never receives an item that
    // failed to attach. On failure the out pointer is cleared as well.
    const HRESULT hr = parameter->AttachToOwner(OwnerId());
    if (FAILED(hr)) {
      if (item) *item = nullptr;
      return hr;
    }
  }
  return WrapItemAs<CTestParameter>(*this, entity, item, WrapperExtensionKindOf(Row()));
}

HRESULT CTestParameterFactory::FillQvFields() {
  const ScopedLock guard(this);
  // The base call comes first because the group is set on a field that has to be filled in
  // already. The lock spans both, so other holders of the lock do not see the fields half
  // prepared.
  const HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  return SetFieldGroupOfField(CBstr(u"TP_VC_VERSION_NUMBER"), 0);
}

HRESULT CTestParameterFactory::FetchList(FetchListParams& params) {
  const EntityTypeInfo* type = FieldType();
  const IObjectTypeTable* types = ObjectTypeTable();
  // The class may have no field type of its own; the table name is then the second way to find it.
  // If both fail, type stays null and SimpleKeyFetchRange receives null.
  if (!type && types) type = types->FindByTable(TableName());
  CFrec request;
  std::map<LONG, CBstr> levels;
  const bool grouped = BuildListRequest(params.filter, params.fields, SimpleKeyFetchRange(type), request, levels);
  request.Add(u"TABLE_NAME", TableName());
  CBstr owner;
  GetOwnerKeyText(owner);
  // BASELINE_ID or VERSION_NUMBER of the test's key, and OWNER_ID (none
  // for a factory of no test).
  AddFetchRequestKeys(KeyTemplate::kOwned, owner, GetOwnerTypeCode(), request);
  // This has to follow AddFetchRequestKeys, which is what may put VERSION_NUMBER into the request.
  // Its presence alone chooses which server call is made.
  const bool version = request.Exists(u"VERSION_NUMBER");
  CBstr answer;
  const HRESULT hr =
      CallGenericRecord(*this, CBstr(version ? u"GetHistStepParams" : u"GetSimpleKeyEntity"), request, answer);
  if (FAILED(hr)) return hr;
  CFillFieldsParams fill(params, answer);
  fill.groupingRequested = grouped;
  // The levels filled by BuildListRequest are moved, not copied, so the map must not be read after
  // this point.
  fill.groupingFields = std::move(levels);
  return ReadListAnswer(fill);
}

// The server is asked to delete here, before the template goes on. The request is then replaced by
// the IDS and HAS_TEST_PARAMS of the answer, so what follows works with the ids the server
// reported and not with those that were asked for.
HRESULT CTestParameterFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  CFrec sent;
  sent.Add(u"TABLE_NAME", TableName());
  sent.Add(u"IDS", ids);
  sent.AddLong(u"OWNER_ID", OwnerId());
  // The factory is compared too: a removal on another factory, started on this thread while the
  // first is under way, must not pick up the flag.
  AutoDeletion* asked = tAutoDeletion && tAutoDeletion->factory == this ? tAutoDeletion : nullptr;
  if (asked) sent.Add(u"AUTO_DELETION_FOR_TEST_PARAMS", u"");
  CBstr text;
  const HRESULT hr = CallGenericRecord(*this, CBstr(u"DeleteSimpleKeyEntity"), sent, text);
  if (FAILED(hr)) return hr;
  CFrec answer(text);
  answer.ReadRecord();
  if (asked && answer.Exists(u"AUTO_DELETION_RESULTS")) asked->results = answer.Get(u"AUTO_DELETION_RESULTS");
  request = CFrec();
  request.Add(u"IDS", answer.Get(u"IDS"));
  request.Add(u"HAS_TEST_PARAMS", answer.Get(u"HAS_TEST_PARAMS"));
  return S_OK;
}

HRESULT CTestParameterFactory::AfterRemoveItems(const CBstr&, const CBstr&, CFrec& request) {
  if (GetOwnerTypeCode() == -1) return S_OK;
  LONG code = kParametersChanged;
  // This is the value BeforeRemoveItems copied from the server's answer. If that step stops
  // writing it, the owner is no longer told whether parameters remain.
  CBstr has = request.Get(u"HAS_TEST_PARAMS");
  const HRESULT hr = NotifyOwner(code, has);
  return FAILED(hr) ? hr : S_OK;
}

// The flag cannot be passed as an argument through RemoveItemBody, so it travels in the thread's
// slot. BeforeRemoveItems finds it there and writes the server's results back into the local
// record, which is read after the body returns.
HRESULT CTestParameterFactory::Remove(VARIANT key, bool autoDeletion, CBstr* results) {
  AutoDeletion asked;
  asked.factory = this;
  // Removals may nest on one thread. The earlier pointer is kept so that the outer removal finds
  // its own record again, while a plain inner removal sees null and does not inherit the request.
  AutoDeletion* outer = tAutoDeletion;
  // Set for this removal alone and cleared on every way out of it.
  tAutoDeletion = autoDeletion ? &asked : nullptr;
  // A destructor does the restoring because RemoveItemBody may throw; the callers catch outside
  // this function, when the local record is already gone.
  struct Restore {
    AutoDeletion*& slot;
    AutoDeletion* kept;
    ~Restore() { slot = kept; }
  } restore{tAutoDeletion, outer};
  const HRESULT hr = RemoveItemBody(key);
  if (SUCCEEDED(hr) && results) *results = asked.results;
  return hr;
}

HRESULT CTestParameterFactory::RemoveItem(VARIANT ItemKey) {
  const CLogRecord trace = WrapperTrace("RemoveItem", this);
  try {
    return Remove(ItemKey, false, nullptr);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTestParameterFactory::RemoveFlowItemAndAutoDeleteFromTestLevel(VARIANT ItemKey, BSTR* pResults) {
  const CLogRecord trace = WrapperTrace("RemoveFlowItemAndAutoDeleteFromTestLevel", this);
  // Cleared before the work, so that a failure or an exception leaves the caller with null and not
  // with an old pointer.
  if (pResults) *pResults = nullptr;
  try {
    CBstr results;
    const HRESULT hr = Remove(ItemKey, true, &results);
    if (SUCCEEDED(hr) && pResults) *pResults = results.AllocSysString();
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

// ---- parameter values --------------------------------------------------------

void CParameterValueFactory::SetOwnerKeys(LONG testId, LONG key3) {
  const ScopedLock guard(this);
  testId_ = testId;
  key3_ = key3;
}

// Copies the whole owner under one lock, so that the ids belong together and the caller can go on
// to server calls without holding it. The suffix is the owner's key text, the same text KeyToText
// puts after the bar.
ParameterValueOwner CParameterValueFactory::Owner() {
  ParameterValueOwner owner;
  const ScopedLock guard(this);
  owner.ownerId = ownerId_;
  owner.ownerType = ownerType_;
  owner.testId = testId_;
  owner.key3 = key3_;
  owner.ownerTable = TableOfType(ownerType_);
  GetOwnerKeyText(owner.suffix);
  return owner;
}

HRESULT CParameterValueFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                                  const CRemApiLinkXPtr& link) {
  {
    // The ids are stored before the base class binds the factory, and the lock's scope ends before
    // that call. For a test with key 42 and no test id set, ownerId_ and testId_ both become 42;
    // for a run, an unset testId_ stays -1.
    const ScopedLock guard(this);
    ownerId_ = IdOfOwnerKey(ownerKey);
    ownerType_ = ownerTypeCode;
    if (testId_ == -1 && ownerTypeCode == kTestType) testId_ = ownerId_;
  }
  return CFactoryTemplateCore::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
}

HRESULT CParameterValueFactory::FillQvFields() {
  const ScopedLock guard(this);
  HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  // The base call fills the fields of the factory's own table. An item also shows the parameter's
  // name, description and default, so the fields of TEST_PARAMS are added before the groups are
  // set.
  if (FAILED(hr = FillQvFieldsOfTable(CBstr(u"TEST_PARAMS")))) return hr;
  for (const char16_t* name :
       {u"SP_ID", u"SP_ENTITY", u"SP_PARAM_ACTUAL_VALUE", u"SP_TEST_PARAM_ID", u"SP_OWNER_ID"}) {
    if (FAILED(hr = SetFieldGroupOfField(CBstr(name), 0))) return hr;
  }
  return S_OK;
}

// Makes keys unique per owner: a base text of 7 under an owner with key text 42 becomes 7|42, so
// one parameter listed for two owners has two different keys. The bar test makes the call
// repeatable, since 7|42 passes through unchanged.
HRESULT CParameterValueFactory::KeyToText(const VARIANT& key, CBstr& text) {
  const HRESULT hr = CQvBaseFactory::KeyToText(key, text);
  // A text made here already (the item's key, which GetItem hands back)
  // keeps its owner.
  if (FAILED(hr) || text.IsEmpty() || text.Find(u'|') >= 0) return hr;
  CBstr owner;
  GetOwnerKeyText(owner);
  text = CBstr(std::u16string(text.View()) + u"|" + std::u16string(owner.View()));
  return S_OK;
}

HRESULT CParameterValueFactory::Fields(IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  static constexpr const char16_t* kValueColumns[] = {u"SP_ID",
                                                      u"SP_ENTITY",
                                                      u"SP_PARAM_ACTUAL_VALUE",
                                                      u"SP_TEST_PARAM_ID",
                                                      u"SP_IGNORE_TEST_INSTANCE_PARAMETERS",
                                                      u"SP_OWNER_ID"};
  const ScopedLock guard(this);
  if (!project_) return Fail(1021, u"Not connected to a project.");
  // The store takes its own lock; the metadata may be made here, which may
  // load the customization.
  const std::shared_ptr<CSystemFields> metadata =
      std::dynamic_pointer_cast<CSystemFields>(project_->SystemFields(link_));
  if (!metadata) return Fail(5010, u"Invalid project data pointer.");
  CComPtr<IList> parameters, values, all;
  HRESULT hr = metadata->CreateFieldsList(CBstr(u"TEST_PARAMS"), &parameters, link_);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = metadata->CreateFieldsList(TableName(), &values, link_))) return hr;
  if (FAILED(hr = CVariantList::CreateList(&all))) return hr;
  // The order of the two sources is the order of the result: the parameter fields in full, then
  // the chosen value fields.
  for (IList* source : {parameters.get(), values.get()}) {
    LONG count = 0;
    // A missing list can come with a success code, so that case is turned into E_FAIL instead of
    // being reported as success.
    if (!source || FAILED(hr = source->get_Count(&count))) return FAILED(hr) ? hr : E_FAIL;
    // The list counts from 1, so the last index is count itself.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      // From here on item owns what get_Item put into it, so each way out of the loop body below
      // clears it first.
      if (FAILED(hr = source->get_Item(i, &item))) return hr;
      if (source == values.get()) {
        if (item.vt != VT_DISPATCH || !item.pdispVal) {
          VariantClear(&item);
          return E_FAIL;
        }
        CComPtr<IQvField> field;
        if (FAILED(item.pdispVal->QueryInterface(IQvField::kIid, reinterpret_cast<void**>(&field)))) {
          VariantClear(&item);
          return E_NOINTERFACE;
        }
        CBstr name;
        hr = field->get_Name(name.BstrOut());
        name.CommitBstrOut();
        bool wanted = false;
        // Only fields of the value table are filtered, by name and without regard to case. An
        // unwanted one is skipped and does not end the loop.
        for (const char16_t* column : kValueColumns) wanted = wanted || name.EqualsNoCase(CBstr(column));
        if (FAILED(hr) || !wanted) {
          VariantClear(&item);
          if (FAILED(hr)) return hr;
          continue;
        }
      }
      hr = all->Add(item);
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
  }
  *fields = all.Detach();
  return S_OK;
}

HRESULT CParameterValueFactory::FetchList(FetchListParams& params) {
  // One snapshot serves both the request and the completion of the answer, so the defaults are
  // filled in for the same owner that was asked about.
  const ParameterValueOwner owner = Owner();
  const EntityTypeInfo* type = FieldType();
  const IObjectTypeTable* types = ObjectTypeTable();
  if (!type && types) type = types->FindByTable(TableName());
  CFrec request;
  std::map<LONG, CBstr> levels;
  // The list request is built apart because only its IDS, FIELDS and LIMIT are wanted. The final
  // request names TEST_PARAMS, not this factory's own table.
  CFrec listed;
  // LIMIT is the parameter values' own fetch size.
  BuildListRequest(params.filter, params.fields, type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize,
                   listed, levels);
  CFrec ownerKeys;
  AddFetchRequestKeys(KeyTemplate::kOwned, owner.suffix, owner.ownerType, ownerKeys);
  if (ownerKeys.Exists(u"BASELINE_ID")) request.Add(u"BASELINE_ID", ownerKeys.Get(u"BASELINE_ID"));
  request.Add(u"TABLE_NAME", u"TEST_PARAMS");
  request.Add(u"SP_ENTITY", owner.ownerTable);
  request.AddLong(u"SP_OWNER_ID", owner.ownerId);
  request.AddLong(u"OWNER_ID", owner.ownerId);
  request.Add(u"IDS", listed.Get(u"IDS"));
  // LIMIT goes along only with FIELDS; a request that names no fields carries neither.
  if (listed.Exists(u"FIELDS")) {
    request.Add(u"FIELDS", listed.Get(u"FIELDS"));
    request.Add(u"LIMIT", listed.Get(u"LIMIT"));
  }
  request.AddLong(u"KEY1", owner.testId);
  request.AddLong(u"KEY2", owner.ownerId);
  request.AddLong(u"KEY3", owner.key3);
  const bool version = ownerKeys.Exists(u"VERSION_NUMBER");
  if (version) request.Add(u"VERSION_NUMBER", ownerKeys.Get(u"VERSION_NUMBER"));
  CBstr answer;
  const HRESULT hr =
      CallGenericRecord(*this, CBstr(version ? u"GetHistStepParams" : u"GetSimpleKeyEntity"), request, answer);
  if (FAILED(hr)) return hr;
  // An owner that stores no value of a parameter shows the defaults.
  CFrec reader(answer);
  // The answer is rebuilt item by item in its original order. Only FIELDS in a record that also
  // has an ID is completed, as the ID says which parameter the defaults belong to; everything else
  // is copied as it came.
  CFrec completed;
  while (reader.ReadRecord() == 1) {
    for (int i = 0; i < reader.GetCount(); ++i) {
      const CBstr& name = reader.GetNameAt(i);
      const bool fields = reader.Exists(u"ID") && name.EqualsNoCase(CBstr(u"FIELDS"));
      completed.Add(name, fields ? CompleteParameterValueFields(reader.GetValueAt(i), reader.Get(u"ID"),
                                                                owner.ownerId, owner.ownerTable)
                                 : reader.GetValueAt(i));
    }
    // Closes the copy of the current record; without it the items of successive records would run
    // together.
    completed.EndRecord();
  }
  const CBstr text = completed.GetText();
  CFillFieldsParams fill(params, text);
  return ReadListAnswer(fill);
}

HRESULT CParameterValueFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    // The entity gets the owner as it stands now. Only a failed allocation is turned into a code
    // here; another exception passes on to the caller.
    item = RefPtr<ICachedEntity>(
        new SharedEntityRef(std::make_shared<CQvBaseParameterValue>(binding, Link(), Owner())));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CParameterValueFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CParameterValue>(*this, entity, item);
}

// Finds the item, checks that it may be removed, reads the id of the stored row and asks the
// server to delete that row. Only then are the cached record dropped and the owner told, so a
// refused deletion leaves both untouched.
HRESULT CParameterValueFactory::RemoveValue(const VARIANT& keyIn) {
  const VARIANT& key = Referred(keyIn);
  if (key.vt == VT_EMPTY) return E_INVALIDARG;
  CComPtr<IDispatch> item;
  HRESULT hr = S_OK;
  // The caller may pass the item itself in place of its key. It must offer IBaseField, otherwise
  // the removal is refused with an error of its own; any other key goes through get_Item.
  if (key.vt == VT_DISPATCH) {
    CComPtr<IBaseField> field;
    if (!key.pdispVal ||
        FAILED(key.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
      return Global::MakeQvError(kRemoveRefused, kInvalidObject, FieldType() ? FieldType()->typeGuid : GUID{},
                                 IParameterValueFactory::kIid);
    }
    item = CComPtr<IDispatch>(key.pdispVal);
  } else if (FAILED(hr = get_Item(key, &item))) {
    return hr;
  }
  if (FAILED(hr = CheckCanRemoveItem(item.get(), TableName()))) return hr;
  CComPtr<IBaseField> field;
  if (!item || FAILED(hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
    return E_NOINTERFACE;
  }
  VARIANT stored;
  VariantInit(&stored);
  // SP_ID is the id of the stored value's row, not the parameter's id by which the item is keyed.
  // The delete request needs the row.
  if (FAILED(hr = field->get_Field(CBstr(u"SP_ID"), &stored))) return hr;
  const CBstr id(CBstr::FromVariant(stored));
  VariantClear(&stored);
  // An owner that stores no value has nothing to remove.
  if (StrToLong(id.View()) <= 0) return S_OK;
  const ParameterValueOwner owner = Owner();
  CFrec sent;
  sent.Add(u"TABLE_NAME", u"STEP_PARAMS");
  // The id is sent as a list closed by a comma, so row 15 goes out as "15,".
  sent.Add(u"IDS", CBstr(std::u16string(id.View()) + u","));
  sent.Add(u"SP_ENTITY", owner.ownerTable);
  sent.AddLong(u"SP_OWNER_ID", owner.ownerId);
  sent.AddLong(u"KEY1", owner.testId);
  CBstr text;
  if (FAILED(hr = CallGenericRecord(*this, CBstr(u"DeleteSimpleKeyEntity"), sent, text))) return hr;
  CFrec answer(text);
  answer.ReadRecord();
  std::vector<CBstr> removed;
  answer.Get(u"IDS").SplitByChar(u',', removed);
  for (const CBstr& one : removed) {
    // The answer lists the ids that were removed, and the cache is touched only if this one is
    // among them.
    if (one == id) {
      // The value the owner stored is gone: its record may not come back
      // from the cache.
      VARIANT entityId;
      VariantInit(&entityId);
      if (SUCCEEDED(field->get_ID(&entityId))) {
        CBstr keyText;
        // The cache is addressed by the key text with the owner's part, so the record of the same
        // parameter under another owner stays. A failure to build the key does not fail the
        // removal.
        if (SUCCEEDED(KeyToText(entityId, keyText)) && Project()) Project()->InvalidateDataCache(TableName(), keyText, 0);
      }
      VariantClear(&entityId);
    }
  }
  if (GetOwnerTypeCode() == -1) return S_OK;
  LONG code = kParametersChanged;
  // Unlike a test parameter's removal, this event carries an empty text, as no HAS_TEST_PARAMS is
  // read from the answer.
  CBstr empty;
  hr = NotifyOwner(code, empty);
  // The deletion is already done by now, so a failure from the owner's side does not mean that the
  // value is still stored.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CParameterValueFactory::RemoveItem(VARIANT ItemKey) {
  const CLogRecord trace = WrapperTrace("RemoveItem", this);
  try {
    // Without the factory's lock: the item is read and the owner told as
    // any caller would.
    return RemoveValue(ItemKey);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CParameterValueFactory::TestInstancesParametersSummary(BSTR testInstaceIDs, BSTR* pResult) {
  const CLogRecord trace = WrapperTrace("TestInstancesParametersSummary", this);
  if (!pResult) return E_POINTER;
  *pResult = nullptr;
  try {
    const ScopedLock guard(this);
    if (ownerType_ != kTestInstanceType) return E_NOTIMPL;
    CFrec request;
    request.Add(u"TABLE_NAME", u"TEST_PARAMS");
    // The ids go to the server exactly as the caller wrote them, and the answer text is handed
    // back unread.
    request.Add(u"IDS", CBstr(testInstaceIDs));
    CBstr answer;
    const HRESULT hr = CallGenericRecord(*this, CBstr(u"GetTestInstancesParametersSummary"), request, answer);
    if (FAILED(hr)) return hr;
    *pResult = answer.AllocSysString();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

void RegisterParameterFactories() {
  // A class without a row is passed over without an error, so one missing row does not keep the
  // other class from being registered.
  if (const FactoryClass* row = FindFactoryClass(kClasses[0])) {
    SetFactoryObjectMaker(*row, &MakeParameterFactory<CTestParameterFactory>);
  }
  if (const FactoryClass* row = FindFactoryClass(kClasses[1])) {
    SetFactoryObjectMaker(*row, &MakeParameterFactory<CParameterValueFactory>);
  }
}

void UnregisterParameterFactories() {
  for (const char16_t* name : kClasses) {
    // A null maker takes ours away from the row.
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
}

// Creates the object through its class row, sets the test's keys, binds it to the owner and hands
// out its IDispatch. The out pointer is null until the last step, so a failure on the way never
// exposes a factory that is only partly bound.
HRESULT MakeParameterValueFactory(LONG ownerType, const CBstr& ownerKey, bool ownerIsNew, LONG testId,
                                  const CRemApiLinkXPtr& link, IDispatch** factory, LONG key3) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(u"CParameterValueFactory");
  if (!row) return E_INVALIDARG;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IFactoryTemplate> bindable;
  if (!made || FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bindable)))) {
    return FAILED(hr) ? hr : E_POINTER;
  }
  // The cast succeeds only if the registered maker built the object. When
  // RegisterParameterFactories has not run, the row yields something else and the call ends with
  // E_NOINTERFACE.
  auto* values = dynamic_cast<CParameterValueFactory*>(&bindable->Core());
  if (!values) return E_NOINTERFACE;
  // This must come before InitializeFactory, which fills in a test's own id only where testId_ is
  // still -1. In the other order a testId of -1 would overwrite the id just taken.
  values->SetOwnerKeys(testId, key3);
  VARIANT owner;
  VariantInit(&owner);
  ownerKey.CopyToVariant(&owner);
  hr = values->InitializeFactory(ownerType, owner, ownerIsNew, link);
  // Cleared before the result is looked at, so the key's text is released on failure too.
  VariantClear(&owner);
  if (FAILED(hr)) return hr;
  // The caller receives a reference of its own; the one held by made is dropped on return.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}
