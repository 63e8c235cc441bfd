// The test-instance factory: its owner, the keys of its items and how its
// items are made and set up.
#include "client/entities/test_lab/test_instances/test_instance_factory.h"

#include <new>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/test_instances/instance_keys.h"
#include "client/entities/test_lab/test_instances/test_instance.h"
#include "client/entities/test_lab/test_instances/test_instance_entity.h"
#include "client/framework/factory_mail/copy_paste_members.h"
#include "client/framework/factory_template/extensible_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"

namespace {

// Resolves the many forms a test instance can be asked by, and makes, lists fields for, removes
// and copies instances on behalf of one owner. A key given to get_Item is first flattened to text
// if it is an array, then KeyToText and EntityIdOfKey resolve it through the project's named
// values or hand it to the base class. New items pass through CreateItemObject, InitItemSubtype
// and CreateItemCOMWrapper. The owner's state, testSetId_ and folderPath_, is set by the
// Initialize methods and OnNotify under the factory's lock. Until a test set binds the factory its
// id is -1, and that value goes into lookups and requests alike.
constexpr char16_t kClass[] = u"CTSTestFactory";
constexpr LONG kOwnerGotId = 9;
constexpr LONG kNotFound = 1420;

HRESULT MakeTSTestFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBaseFactory, CTSTestFactory>>(row, factory);
}

// Follows one level of reference only. The result may point into the caller's variant, so it must
// not outlive the argument; a reference with a null target is returned as it stands.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// Only arrays of VARIANT count. An array of plain longs (VT_ARRAY | VT_I4) is no array key here
// and takes the path of single keys.
bool IsArray(const VARIANT& key) {
  return key.vt == (VT_ARRAY | VT_VARIANT) || key.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF);
}

bool IsText(const VARIANT& key) { return key.vt == VT_BSTR || key.vt == (VT_BSTR | VT_BYREF); }

// The id an owner key names: a number, else a key text's id or the number
// the text holds.
LONG IdOfOwnerKey(const VARIANT& given) {
  const VARIANT& key = Referred(given);
  // Only VT_I4 is read directly. Other types go through their text, so a BSTR "12" gives 12, and
  // an empty text gives -1, the same as no test set.
  if (key.vt == VT_I4) return key.lVal;
  const CBstr text(CBstr::FromVariant(key));
  if (CExtensibleID::Parse(text)) return CExtensibleID::GetIdFromText(text);
  return text.IsEmpty() ? -1 : StrToLong(text.View());
}

}  // namespace

LONG CTSTestFactory::TestSetId() {
  // The id is copied out under the lock, so callers can go on to a server call or a lookup without
  // holding it.
  const ScopedLock guard(this);
  return testSetId_;
}

HRESULT CTSTestFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                          const CRemApiLinkXPtr& link) {
  // The lock is held across the base call too, so no other thread sees the new test set id with
  // the old owner. InitializeForFolder already holds it when it comes here, which means the lock
  // must stay re-entrant.
  const ScopedLock guard(this);
  testSetId_ = ownerTypeCode == kTestSetType ? IdOfOwnerKey(ownerKey) : -1;
  // A folder's path was stored by InitializeForFolder just before this call and has to survive it.
  // Binding to another kind of owner drops the path, otherwise BuildInstanceListRequest would go
  // on asking for the folder's flat view.
  if (ownerTypeCode != kFolderType) folderPath_ = CBstr();
  return CQvBaseFactory::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
}

HRESULT CTSTestFactory::InitializeForTestSet(const VARIANT& ownerKey, bool ownerIsVirtual,
                                             const CRemApiLinkXPtr& link) {
  return InitializeFactory(kTestSetType, ownerKey, ownerIsVirtual, link);
}

HRESULT CTSTestFactory::InitializeForFolder(const VARIANT& folderKey, const CBstr& folderPath,
                                            const CRemApiLinkXPtr& link) {
  const ScopedLock guard(this);
  // Stored before the binding and under the same lock, so a list request cannot meet the folder as
  // owner without its path.
  folderPath_ = folderPath;
  return InitializeFactory(kFolderType, folderKey, false, link);
}

LONG CTSTestFactory::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  {
    const ScopedLock guard(this);
    // A folder's flat view has no test set; its owner's id is no test set's.
    if (eventValue == kOwnerGotId && folderPath_.IsEmpty()) {
      const CBstr named = text;
      // Accepts the same two text forms as IdOfOwnerKey: a key text gives its id, plain digits
      // their number. Lookups and requests made after this use the new id.
      testSetId_ = CExtensibleID::Parse(named) ? CExtensibleID::GetIdFromText(named) : StrToLong(named.View());
    }
  }
  return CQvBaseFactory::OnNotify(eventValue, text, argument);
}

HRESULT CTSTestFactory::KeyToText(const VARIANT& given, CBstr& text) {
  text = CBstr();
  const VARIANT& key = Referred(given);
  // A null key succeeds with an empty text, so S_OK alone does not tell a caller that a key was
  // found.
  if (key.vt == VT_NULL) return S_OK;
  if (key.vt == VT_I4 || key.vt == VT_I8 || key.vt == (VT_I4 | VT_BYREF) || key.vt == (VT_I8 | VT_BYREF)) {
    // Numbers bypass the map. RegisterCompositeKeys and BeforeRemoveItems depend on this to turn
    // an ID into the key text that the map holds as its value.
    return CQvBaseFactory::KeyToText(key, text);
  }
  CBstr lookup;
  bool formed = false;
  // The map's names are written as test set, test and instance number, so "12~3" asked in test set
  // 5 has to be looked up as "5~12~3".
  HRESULT hr = qv::test_lab::LookupTextOfKey(key, TestSetId(), lookup, formed);
  if (FAILED(hr)) return hr;
  if (formed && qv::test_lab::IsCompositeKeyText(lookup)) {
    RefPtr<CProjectData> project = Project();
    if (project) {
      const CBstr mapped = project->GetNamedValue(lookup);
      // The text "-1" stands for no entry; the key then falls through to the forms below.
      if (mapped != CBstr(u"-1")) {
        text = mapped;
        return S_OK;
      }
    }
  }
  // Reached when the map gave nothing. A text of three parts such as "5~12~40" then stands for ID
  // 40, while "12~3" has only two parts and goes to the base class unchanged.
  if (IsText(key)) {
    const CBstr own(CBstr::FromVariant(key));
    if (qv::test_lab::IsCompositeKeyText(own) && qv::test_lab::ReadCompositeKey(own).parts >= 3) {
      // Test set, test and ID: the instance is the ID's.
      VARIANT id;
      VariantInit(&id);
      id.vt = VT_I4;
      id.lVal = qv::test_lab::ReadCompositeKey(own).third;
      return CQvBaseFactory::KeyToText(id, text);
    }
  }
  return CQvBaseFactory::KeyToText(key, text);
}

HRESULT CTSTestFactory::EntityIdOfKey(const VARIANT& given, VARIANT* id) {
  if (!id) return E_POINTER;
  VariantInit(id);
  const VARIANT& key = Referred(given);
  // Keys that are not composite text, numbers included, need no map and are left to the base
  // class.
  if (!IsText(key)) return CQvBaseFactory::EntityIdOfKey(key, id);
  const CBstr text(CBstr::FromVariant(key));
  if (!qv::test_lab::IsCompositeKeyText(text)) return CQvBaseFactory::EntityIdOfKey(key, id);
  CBstr mapped;
  HRESULT hr = KeyToText(key, mapped);
  if (FAILED(hr)) return hr;
  // KeyToText also succeeds for a composite key it could not map, so the parse decides whether the
  // result is a real key text.
  if (CExtensibleID::Parse(mapped)) {
    mapped.CopyToVariant(id);
    return S_OK;
  }
  const qv::test_lab::CompositeKey parts = qv::test_lab::ReadCompositeKey(text);
  id->vt = VT_I4;
  // An unmapped "12~3" gives -1, while three parts give the third as the ID.
  id->lVal = parts.parts >= 3 ? parts.third : -1;
  return S_OK;
}

HRESULT CTSTestFactory::ArrayKeyAsText(const VARIANT& key, VARIANT& text) {
  // Initialised before anything can fail, since get_Item clears this variant whether or not the
  // call succeeds.
  VariantInit(&text);
  CBstr mapped;
  HRESULT hr = KeyToText(key, mapped);
  if (FAILED(hr)) return hr;
  if (CExtensibleID::Parse(mapped)) {
    mapped.CopyToVariant(&text);
    return S_OK;
  }
  CBstr lookup;
  bool formed = false;
  // The key is not mapped, so its numbers are needed. In test set 5 the array [12, 3] is looked up
  // as "5~12~3", and its second and third parts make the text "12~3" that get_Item passes on.
  if (FAILED(hr = qv::test_lab::LookupTextOfKey(key, TestSetId(), lookup, formed))) return hr;
  const qv::test_lab::CompositeKey parts = qv::test_lab::ReadCompositeKey(lookup);
  // One element names no test: only the map could have known it.
  if (parts.parts < 3) {
    return Global::MakeQvError(kNotFound, u"The test instance is not found.", SourceGuid(), IBaseFactory::kIid);
  }
  // The test and number, read in the factory's test set.
  const CBstr asText = CBstr(parts.second) + CBstr(u"~") + CBstr(parts.third);
  asText.CopyToVariant(&text);
  return S_OK;
}

HRESULT CTSTestFactory::get_Item(VARIANT ItemKey, IDispatch** pItem) {
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  const VARIANT& key = Referred(ItemKey);
  if (!IsArray(key)) return ItemBody(key, pItem);
  // Building the texts can throw, and an exception must not leave a COM method, so it is turned
  // into a failure code here.
  return FailOnThrow([&] {
    VARIANT text;
    HRESULT hr = ArrayKeyAsText(key, text);
    if (SUCCEEDED(hr)) hr = ItemBody(text, pItem);
    VariantClear(&text);
    return hr;
  });
}

HRESULT CTSTestFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  // The item shares ownership of the binding. Without a binding there is no project to work on,
  // and error 1021 is returned instead of an item.
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(
        new SharedEntityRef(std::make_shared<CQvBaseTSTest>(binding, EntityExtensionKindOf(Row()), Link())));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CTSTestFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  // The base set-up comes first; the key and the test set are added to an instance that is already
  // initialised.
  const HRESULT hr = CQvBaseFactory::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  CQvBaseTSTest* instance = TestInstanceOf(&item);
  if (!instance) return S_OK;
  const VARIANT& given = Referred(key);
  // Array keys also arrive here as text, because get_Item has converted them. Numeric keys are not
  // passed to TakeKey.
  if (IsText(given)) instance->TakeKey(CBstr(CBstr::FromVariant(given)));
  return instance->AttachToOwner(TestSetId());
}

HRESULT CTSTestFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CTSTest>(*this, entity, item, WrapperExtensionKindOf(Row()));
}

HRESULT CTSTestFactory::FillQvFields() {
  const ScopedLock guard(this);
  // The base class fills the fields first; the group settings and the additional columns below
  // build on them.
  HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  for (const char16_t* name : {u"TS_STEP_PARAMS_DATA", u"ALERT_DATA", u"HAS_LINKAGE", u"TEST_INSTANCE_COVER_COUNT"}) {
    if (FAILED(hr = SetFieldGroupOfField(CBstr(name), 0))) return hr;
  }
  // The planning test's, the configuration's and the test set's columns
  // the server sends with each instance.
  CFrec selection;
  selection.Add(u"SF_TABLE_NAME", u"TEST");
  selection.Add(u"SF_IS_SYSTEM", u"Y");
  selection.Add(u"SF_IS_VIRTUAL", u"N");
  for (const char16_t* left : {u"!TS_TEST_ID", u"!TS_ATTACHMENT", u"!TS_TEST_VER_STAMP"}) {
    selection.Add(u"SF_COLUMN_NAME", left);
  }
  selection.EndRecord();
  // The rows differ in length and are padded with null pairs, which the loop skips: TEST_CONFIGS
  // has two conditions, CYCLE three. A new condition beyond four needs a wider array.
  const char16_t* const rows[][4][2] = {
      {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}},
      {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_VIRTUAL", u"N"}},
      {{u"SF_TABLE_NAME", u"TEST_CONFIGS"}, {u"SF_IS_VIRTUAL", u"N"}, {nullptr, nullptr}, {nullptr, nullptr}},
      {{u"SF_TABLE_NAME", u"CYCLE"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {nullptr, nullptr}},
  };
  for (const auto& row : rows) {
    for (const auto& entry : row) {
      if (entry[0]) selection.Add(entry[0], entry[1]);
    }
    selection.EndRecord();
  }
  // Five records go out in one request: the one for the system columns of TEST and the four from
  // the table above.
  return FillQvFieldsAt(0, selection.GetText());
}

HRESULT CTSTestFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  CFrec sent;
  sent.AddLong(u"TESTSET", TestSetId());
  sent.Add(u"IDS", ids);
  CBstr answer;
  // The server deletes here, before any local state changes, so a failure leaves the map and the
  // caller's request untouched.
  const HRESULT hr = CallServer(&IQvServerApi::DeleteTSTest, sent, answer);
  if (FAILED(hr)) return hr;
  CFrec read(answer);
  read.ReadRecord();
  // What follows uses the ids the server reports, not those asked for. If "7,8,9" was sent and
  // "7,9" comes back, only 7 and 9 leave the map and enter the new request.
  const CBstr removed = read.Get(u"IDS");
  std::vector<CBstr> parts;
  removed.SplitByChar(u',', parts);
  RefPtr<CProjectData> project = Project();
  for (const CBstr& part : parts) {
    if (part.IsEmpty() || !project) continue;
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = StrToLong(part.View());
    CBstr keyText;
    // The map is named by composite key, but only the ID is known here, so the entry is found by
    // its value, the key text RegisterCompositeKeys stored.
    if (SUCCEEDED(KeyToText(id, keyText))) project->RemoveNamedValueByValue(keyText);
  }
  request = CFrec();
  request.Add(u"IDS", removed);
  return S_OK;
}

HRESULT CTSTestFactory::CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) {
  if (pVal) *pVal = nullptr;
  BSTR copied = nullptr;
  const HRESULT hr = copy_paste::CopyToClipBoard(clipboard_, IDSFilter, mode, Path, &copied);
  const CBstr text(copied, false);  // taken over and freed
  if (FAILED(hr)) return hr;
  if (!pVal) return E_POINTER;
  try {
    // The shared copy's text, with the test set the items come from. Test
    // instances have no clipboard format of their own, so the text is only
    // handed out, never placed on the system clipboard.
    CFrec record(text);
    // The record has to be read before SOURCEID is set, so that the copied entries are written out
    // together with it.
    record.ReadRecord();
    record.Set(u"SOURCEID", CBstr(TestSetId()));
    *pVal = record.WriteText().AllocSysString();
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTSTestFactory::PasteFromClipBoard(BSTR ClipboardData, BSTR, LONG mode, LONG OrderID) {
  const CLogRecord trace = WrapperTrace("PasteFromClipBoard", this);
  CBstr answer;
  // The answer is dropped here; PasteFromClipBoardEx does the same paste and returns it.
  return clipboard_.PasteFromClipBoardAt(CBstr(ClipboardData, true), CBstr(TestSetId()), mode, OrderID, answer);
}

HRESULT CTSTestFactory::PasteFromClipBoardEx(BSTR ClipboardData, BSTR, LONG mode, LONG OrderID, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("PasteFromClipBoardEx", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CBstr answer;
  const HRESULT hr =
      clipboard_.PasteFromClipBoardAt(CBstr(ClipboardData, true), CBstr(TestSetId()), mode, OrderID, answer);
  *pVal = answer.AllocSysString();
  return hr;
}

void RegisterTSTestFactory() {
  // Without a row for the class nothing is registered, and no error is reported.
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, &MakeTSTestFactory);
}

void UnregisterTSTestFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, nullptr);
}
