// The design-step factory: adding, removing and listing the steps of its
// test, and the events that keep the test's count of steps and its lock in
// step.
#include "client/entities/test_plan/design_steps/design_step_factory.h"

#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/test_plan/design_steps/design_step.h"
#include "client/entities/test_plan/design_steps/design_step_wrapper.h"
#include "client/framework/factory_overrides/fetch_request_keys.h"
#include "client/framework/factory_overrides/simple_key_delete.h"
#include "client/framework/factory_template/added_item.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_mail/factory_clipboard.h"
#include "platform/automation/safearray.h"
#include "platform/clipboard/clipboard.h"

namespace {

// Key of this class's row in the factory class table, used to install the maker and to take it
// away again.
constexpr char16_t kClassName[] = u"CDesignStepFactory";
// These codes go to the test through TellTest. Codes 1 and 2 carry the number of steps at the end
// of their text, as in ADD_DES3 or EMP_DES2.
constexpr LONG kItemsAdded = 1;
constexpr LONG kItemsRemoved = 2;
constexpr LONG kLockOwner = 14;
constexpr LONG kUnlockOwner = 15;
// Errors made here pair a LONG code with a UINT number: 1501 with 228, 1421 with 218, 1800 with
// 429. Code 1055 has no partner, since it goes out with the server's own warning text.
constexpr LONG kStepCreateError = 1501;
constexpr LONG kNoAddError = 1421;
constexpr LONG kDisabledByEventError = 1800;
constexpr LONG kTestExistsError = 1055;
constexpr UINT kWrongElementCount = 228;
constexpr UINT kServerFailedToCreate = 218;
constexpr UINT kDisabledByEvent = 429;
constexpr LONG kOrderAtEnd = -4;
constexpr std::u16string_view kOneStep = u"ADD_DES1";
constexpr std::u16string_view kDefaultDescription = u"Add description here...";

// Unwraps one level of VT_BYREF|VT_VARIANT. A null pointer or another by-reference type comes back
// unchanged. The result refers into the caller's variant, so it must not be used after that one is
// cleared.
const VARIANT& Referred(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return *value.pvarVal;
  return value;
}

HRESULT MakeDesignStepFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBaseFactory, CDesignStepFactory>>(row, factory);
}

}  // namespace

// A missing owner, an unreadable key and an empty key all give -1. The id is taken out of the key
// text because that text can also name a version or a baseline.
LONG CDesignStepFactory::TestId() {
  if (GetOwnerTypeCode() == -1) return -1;
  CBstr owner;
  if (FAILED(GetOwnerKeyText(owner)) || owner.IsEmpty()) return -1;
  return CExtensibleID::GetIdFromText(owner);
}

// Without an owner there is nobody to tell, which counts as success. Other success codes of the
// owner are folded into S_OK, so callers can return the result as their own.
HRESULT CDesignStepFactory::TellTest(LONG code, std::u16string_view text) {
  if (GetOwnerTypeCode() == -1) return S_OK;
  CBstr told(text);
  const HRESULT hr = NotifyOwner(code, told);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CDesignStepFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  try {
    // The cached lists go before the data is looked at, so they are dropped even when the call
    // then fails.
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    const VARIANT& data = Referred(ItemData);
    // VT_EMPTY is refused, while VT_NULL asks for a new unposted step. Anything else is a name or
    // an array and is posted at once.
    if (data.vt == VT_EMPTY) return E_INVALIDARG;
    if (data.vt != VT_NULL) return AddNamedItem(data, pItem);
    // A new step the client fills and posts itself: the test stays locked
    // until it is posted.
    if (FAILED(hr = TellTest(kLockOwner, kOneStep))) return hr;
    return AddItemBody(data, pItem);
  } catch (...) {
    // An exception can come after the item was stored. It is released here so that a failing call
    // never leaves the caller a reference.
    if (*pItem) {
      (*pItem)->Release();
      *pItem = nullptr;
    }
    return FailCaught();
  }
}

// Builds the PostDesStep request. The array {"Login", "Open page", 2, 57} gives NAME Login, DESC
// Open page, ORDER 2 and a NEW_VALUES record with DS_LINK_TEST 57. The plain text "Login" gives
// the default description, ORDER -4 and no NEW_VALUES.
HRESULT CDesignStepFactory::ReadItemData(const VARIANT& data, CFrec& request) {
  CBstr name;
  CBstr description(kDefaultDescription);
  LONG order = kOrderAtEnd;
  LONG linkedTest = 0;
  bool linked = false;
  if ((data.vt & VT_ARRAY) == 0) {
    name = CBstr(CBstr::FromVariant(data));
  } else {
    SAFEARRAY* array = nullptr;
    HRESULT hr = GetVariantSafeArray(data, &array);
    if (FAILED(hr)) return hr;
    LONG lower = 0, upper = -1;
    if (FAILED(hr = SafeArrayGetLBound(array, 1, &lower)) || FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) {
      return hr;
    }
    // Both bounds are inclusive: 1 to 3 makes three elements, and an empty array (0 to -1) makes
    // none and is refused.
    const LONG count = upper - lower + 1;
    if (count < 1 || count > 4) {
      return Global::MakeQvError(kStepCreateError, kWrongElementCount, SourceGuid(), IBaseFactory::kIid);
    }
    for (LONG i = 0; i < count; ++i) {
      // The meaning of an element depends on i, its distance from the lower bound, so arrays
      // starting at 0 and at 1 read alike.
      LONG index = lower + i;
      VARIANT element;
      VariantInit(&element);
      // SafeArrayGetElement returns a copy that belongs to this loop. It is cleared at the end of
      // the round, after the last use of value, which may refer to it.
      if (FAILED(hr = SafeArrayGetElement(array, &index, &element))) return hr;
      const VARIANT& value = Referred(element);
      if (i == 0) name = CBstr(CBstr::FromVariant(value));
      if (i == 1) description = CBstr(CBstr::FromVariant(value));
      if (i == 2) order = VariantToEntityId(value);
      if (i == 3) {
        linkedTest = VariantToEntityId(value);
        // Tells a called test that was given from one left out: a given 0 is still sent.
        linked = true;
      }
      VariantClear(&element);
    }
  }
  if (name.IsBlank()) return E_INVALIDARG;
  request.AddLong(u"TESTID", TestId());
  request.Add(u"NAME", name);
  request.AddLong(u"ORDER", order);
  if (linked) {
    CFrec values;
    values.AddLong(u"DS_LINK_TEST", linkedTest);
    request.Add(u"NEW_VALUES", values.WriteText());
  }
  request.Add(u"DESC", description);
  return S_OK;
}

// Asks the listeners, posts the step, has the test release its lock and count the step, then reads
// the new step back by its id for the caller.
HRESULT CDesignStepFactory::AddNamedItem(const VARIANT& data, IDispatch** item) {
  CRemApiLinkXPtr link = Link();
  // Asked before anything is sent, so a refusal leaves nothing to undo on the server.
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Global::MakeQvError(kDisabledByEventError, kDisabledByEvent, SourceGuid(), IBaseFactory::kIid);
  }
  CFrec request;
  HRESULT hr = ReadItemData(data, request);
  if (FAILED(hr)) return hr;
  CBstr answer;
  if (FAILED(hr = CallServer(&IQvServerApi::PostDesStep, request, answer))) return hr;
  // The test lets go of the lock the server took for the step.
  TellTest(kUnlockOwner, kOneStep);
  CFrec read(answer);
  read.ReadRecord();
  const LONG id = read.GetLong(u"ID");
  // The call can succeed and still bring no usable id. This is checked before event 1, so the test
  // does not count a step that was not made.
  if (id == 0 || id == -1) {
    return Global::MakeQvError(kNoAddError, kServerFailedToCreate, SourceGuid(), IBaseFactory::kIid);
  }
  // The step exists on the server from here on, so the test counts it even if handing it out fails
  // afterwards.
  if (FAILED(hr = TellTest(kItemsAdded, kOneStep))) return hr;
  return HandOutAddedItem(link, TableName(), item, [&](IDispatch** made) { return get_Item(IdKey(id), made); });
}

HRESULT CDesignStepFactory::CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) {
  if (pVal) *pVal = nullptr;
  BSTR copied = nullptr;
  // The base does its copy before pVal is checked, so its failure is reported ahead of E_POINTER.
  const HRESULT hr = CQvBaseFactory::CopyToClipBoard(IDSFilter, mode, Path, &copied);
  const CBstr text(copied, false);  // taken over and freed
  if (FAILED(hr)) return hr;
  if (!pVal) return E_POINTER;
  try {
    CFrec record(text);
    record.ReadRecord();
    record.Set(u"TESTID", CBstr(TestId()));
    const CBstr written = record.WriteText();
    // The clipboard text is replaced by the record that now holds TESTID. A table without a
    // clipboard format skips this, and the caller still gets the text.
    if (const char16_t* format = ClipboardFormatOfTable(TableName())) {
      qv::clip::ReplaceClipboardText(qv::clip::RegisterClipboardFormat(format), written.View());
    }
    *pVal = written.AllocSysString();
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CDesignStepFactory::PasteSteps(BSTR data, BSTR target, LONG mode, LONG order, CBstr& answer) {
  CFactoryClipboard clipboard(*this);
  HRESULT hr = clipboard.PasteFromClipBoardAt(CBstr(data, true), CBstr(target, true), mode, order, answer);
  // Any result other than S_OK, S_FALSE included, ends the paste without telling the test.
  if (hr != S_OK) return hr;
  // The first record that counts steps pasted, and its warning.
  CFrec read(answer);
  LONG count = 0;
  CBstr warning;
  // With records counting 0 and then 3, the loop stops at the second and the test hears ADD_DES3.
  // The warning is that of the record the loop stopped at. If no record counts a step, the count
  // stays 0.
  while (read.ReadRecord() == 1) {
    count = read.GetLong(u"COUNT");
    warning = read.Get(u"WARNING_DESC");
    if (count != 0) break;
  }
  if (FAILED(hr = TellTest(kItemsAdded, u"ADD_DES" + std::u16string(CBstr(count).View())))) return hr;
  // Comes after event 1 because the steps are already pasted: the caller gets a failure, yet the
  // test's count includes them.
  if (!warning.IsEmpty()) return Fail(kTestExistsError, warning.c_str());
  return S_OK;
}

HRESULT CDesignStepFactory::PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) {
  const CLogRecord trace = WrapperTrace("PasteFromClipBoard", this);
  try {
    CBstr answer;
    return PasteSteps(ClipboardData, TargetID, mode, OrderID, answer);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CDesignStepFactory::PasteFromClipBoardEx(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID,
                                                 BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("PasteFromClipBoardEx", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr answer;
    // The answer is handed out whatever the result, so a client that gets 1055 can still read what
    // the server reported.
    const HRESULT hr = PasteSteps(ClipboardData, TargetID, mode, OrderID, answer);
    *pVal = answer.AllocSysString();
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CDesignStepFactory::FillQvFields() {
  const ScopedLock guard(this);
  // The base runs first, since the groups are set on the fields it fills in. The lock is held over
  // both steps.
  HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  for (const char16_t* name : {u"TS_STEP_PARAMS_DATA", u"DS_VC_VERSION_NUMBER"}) {
    if (FAILED(hr = SetFieldGroupOfField(CBstr(name), 0))) return hr;
  }
  return S_OK;
}

HRESULT CDesignStepFactory::AddOwnerContext(CFrec& request, const CBstr& filter) {
  const HRESULT hr = CQvBaseFactory::AddOwnerContext(request, filter);
  if (FAILED(hr)) return hr;
  request.AddLong(u"TESTID", TestId());
  request.Add(u"INCLUDE_RELATED_DATA", u"");
  CBstr owner;
  GetOwnerKeyText(owner);
  // The owner's keys are expanded into a scratch record, so that just the baseline and version
  // reach the request and its other keys stay out.
  CFrec keys;
  AddFetchRequestKeys(KeyTemplate::kOwned, owner, GetOwnerTypeCode(), keys);
  for (const char16_t* name : {u"BASELINE_ID", u"VERSION_NUMBER"}) {
    if (keys.Exists(name)) request.Set(name, keys.Get(name));
  }
  return S_OK;
}

// Decided from the owner's key alone, by the same expansion AddOwnerContext uses. FetchList picks
// the server call by it.
bool CDesignStepFactory::ShowsVersion() {
  CBstr owner;
  GetOwnerKeyText(owner);
  CFrec keys;
  AddFetchRequestKeys(KeyTemplate::kOwned, owner, GetOwnerTypeCode(), keys);
  return keys.Exists(u"BASELINE_ID") || keys.Exists(u"VERSION_NUMBER");
}

HRESULT CDesignStepFactory::FetchList(FetchListParams& params) {
  if (!ShowsVersion()) return CQvBaseFactory::FetchList(params);
  const EntityTypeInfo* type = FieldType();
  const IObjectTypeTable* types = ObjectTypeTable();
  // The chunk size comes from the field type, else from the type found by table name, else from
  // the default of an empty EntityTypeInfo.
  if (!type && types) type = types->FindByTable(TableName());
  CFrec request;
  std::map<LONG, CBstr> levels;
  const bool grouped = BuildListRequest(params.filter, params.fields,
                                        type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize, request, levels);
  // This path does not go through the base's FetchList, so the test's id and version are added
  // here by hand.
  HRESULT hr = AddOwnerContext(request, params.filter);
  if (FAILED(hr)) return hr;
  CBstr answer;
  if (FAILED(hr = CallGenericRecord(*this, CBstr(u"GetHistDesStepValue"), request, answer))) return hr;
  // The answer is read with the grouping BuildListRequest worked out, so both results of that call
  // must travel with it.
  CFillFieldsParams fill(params, answer);
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  return ReadListAnswer(fill);
}

LONG CDesignStepFactory::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  const ScopedLock guard(this);
  // Event 19 ends here and is not passed on to the base.
  if (eventValue == 19) {
    CBaseFactory::RemoveCachedList(CBstr(u"[empty]"));
    return S_OK;
  }
  return CQvBaseFactory::OnNotify(eventValue, text, argument);
}

// Deletes the steps on the server, then replaces the request with one that holds the ids the
// answer names. If "4,5,6" is asked for and "4,6" comes back, AfterRemoveItems tells the test
// EMP_DES2.
HRESULT CDesignStepFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  CFrec sent;
  sent.AddLong(u"TESTID", TestId());
  sent.Add(u"IDS", ids);
  CBstr answer;
  const HRESULT hr = CallServer(&IQvServerApi::DeleteDesStep, sent, answer);
  if (FAILED(hr)) return hr;
  CFrec read(answer);
  read.ReadRecord();
  // The steps are already deleted, so a failure to tell the test does not fail the removal.
  TellTest(kUnlockOwner, read.Get(u"TS_STEP_PARAMS_DATA").View());
  request = CFrec();
  request.Add(u"IDS", read.Get(u"IDS"));
  return S_OK;
}

HRESULT CDesignStepFactory::AfterRemoveItems(const CBstr&, const CBstr&, CFrec& request) {
  std::vector<CBstr> parts;
  request.Get(u"IDS").SplitByChar(u',', parts);
  LONG count = 0;
  for (const CBstr& part : parts) {
    // Empty parts are not counted: "4,6," makes two.
    if (!part.IsEmpty()) ++count;
  }
  if (count == 0) return S_OK;
  return TellTest(kItemsRemoved, u"EMP_DES" + std::u16string(CBstr(count).View()));
}

// The entity does not know its test yet; CreateItemCOMWrapper attaches it.
HRESULT CDesignStepFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeLinkedItemEntity<CQvBaseDesignStep>(*this, ItemBinding(), item);
}

HRESULT CDesignStepFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  if (CQvBaseDesignStep* step = DesignStepOf(entity.get())) {
    // Attached before it is wrapped, so the automation object never shows a step that does not
    // know its test. An entity that is no design step is wrapped as it is.
    const HRESULT hr = step->AttachToOwner(TestId());
    if (FAILED(hr)) {
      if (item) *item = nullptr;
      return hr;
    }
  }
  return WrapItemAs<CDesignStep>(*this, entity, item);
}

// Does nothing when the class table has no such row.
void RegisterDesignStepFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClassName)) SetFactoryObjectMaker(*row, &MakeDesignStepFactory);
}

void UnregisterDesignStepFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClassName)) SetFactoryObjectMaker(*row, nullptr);
}
