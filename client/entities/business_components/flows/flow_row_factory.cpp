/*
 * Creates, removes and moves flow rows by server calls, then brings the objects in memory in line
 * with the answers. Adds and moves pass the answer's moved rows to TellMovedRows, and adds and
 * removals tell the owner whether its test holds rows. Removals run through RemoveItemBody, with
 * BeforeRemoveItems and AfterRemoveItems as its hooks; the public methods speak to these hooks
 * through autoDelete_ and autoDeletionResults_, under the factory's lock. SetTestId must come
 * before rows are added, since the id goes into new rows and removal requests.
 */
#include "client/entities/business_components/flows/flow_row_factory.h"

#include <string>
#include <vector>

#include "client/core/text/value_text.h"
#include "client/entities/business_components/flows/flow_rules.h"
#include "client/framework/factory_overrides/simple_key_delete.h"

namespace {

constexpr LONG kHoldsComponents = 27;
constexpr LONG kParentChanged = 24;

}  // namespace

IUnknown* CBPComponentFactory::OwnFaceFor(REFIID iid) {
  if (iid == IBPComponentFactory::kIid) {
    // The older interface is reached through the implementation of IBPComponentFactory2, which
    // extends it. The cast adds no reference.
    return static_cast<IBPComponentFactory*>(static_cast<IDispatchImpl<IBPComponentFactory2>*>(this));
  }
  return Flow::OwnFaceFor(iid);
}

HRESULT CBPComponentFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IBPComponentFactory::kIid ? S_OK : Flow::InterfaceSupportsErrorInfo(riid);
}

void CBPComponentFactory::SetTestId(LONG testId) {
  const ScopedLock guard(this);
  testId_ = testId;
}

LONG CBPComponentFactory::TestId() {
  const ScopedLock guard(this);
  return testId_;
}

RowTelling CBPComponentFactory::Telling() {
  RowTelling where{Project(), UserSession(), CBstr()};
  // A factory without an owner may leave this key empty; TellRow then builds the row keys from the
  // session.
  GetOwnerKeyText(where.contextKey);
  return where;
}

HRESULT CBPComponentFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = Flow::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  auto* row = dynamic_cast<CBaseBPComponent*>(&item);
  if (!row) return E_UNEXPECTED;
  // Without an owner the row gets -1 whatever testId_ holds, and so stores no BC_FLC_ID.
  return row->TakeTestId(OwnerId() == -1 ? -1 : TestId());
}

HRESULT CBPComponentFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  try {
    const VARIANT& given = flows::Deref(ItemData);
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    // The generic road asks the add check and the adding event itself.
    if (given.vt == VT_NULL) return AddItemBody(given, pItem);
    return AddOnServer(given, pItem);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CBPComponentFactory::AddOnServer(const VARIANT& given, IDispatch** item) {
  // This road does not go through AddItemBody, so it has to ask the add check itself, before
  // anything is sent.
  HRESULT hr = MayAdd(given);
  if (FAILED(hr)) return hr;
  flows::NewRowValues values;
  if (const flows::Refusal refusal = flows::ReadNewRowValues(given, values)) {
    return Fail(refusal.code, refusal.text.c_str());
  }
  const CBstr ownerTable = OwnerTable();
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.AddLong(u"OWNER_ID", OwnerId());
  // The same fallback as in the CBaseBPComponent constructor: no owner table means the flow's top
  // level.
  request.Add(u"OWNER_TYPE", ownerTable.IsEmpty() ? CBstr(u"TEST") : ownerTable);
  request.AddLong(u"BC_FLC_ID", TestId());
  request.Add(u"NEW_VALUES", flows::NewRowRecord(values));
  CFrec answer;
  CComPtr<IDispatch> made;
  if (FAILED(hr = CreateOnServer(request, answer, &made))) return hr;
  *item = made.Detach();
  // The row is made: what follows only brings the objects in memory in
  // line, and its failure is the call's all the same.
  if (FAILED(hr = TellOwner(CBstr(u"Y")))) return hr;
  if (answer.Exists(u"MOVED_BPCOMPS")) {
    return TellMovedRows(Telling(), answer.Get(u"MOVED_BPCOMPS"));
  }
  return S_OK;
}

HRESULT CBPComponentFactory::TellOwner(const CBstr& hasComponents) {
  // Type code -1 means there is no owner to tell.
  if (GetOwnerTypeCode() == -1) return S_OK;
  // The notification takes its code and text by reference, hence the local copies.
  LONG code = kHoldsComponents;
  CBstr text = hasComponents;
  const HRESULT hr = NotifyOwner(code, text);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CBPComponentFactory::RemoveItem(VARIANT ItemKey) {
  const CLogRecord trace = WrapperTrace("RemoveItem", this);
  try {
    {
      const ScopedLock guard(this);
      // The flag outlives a call, so a plain removal must reset it, or it would still ask for the
      // parameter deletion of an earlier one.
      autoDelete_ = false;
    }
    return RemoveItemBody(ItemKey);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CBPComponentFactory::RemoveItemAndAutoDeleteParametersFromTestLevel(VARIANT ItemKey, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("RemoveItemAndAutoDeleteParametersFromTestLevel", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    {
      const ScopedLock guard(this);
      autoDelete_ = true;
      // Cleared first, so an answer without AUTO_DELETION_RESULTS does not return the results of
      // an earlier removal.
      autoDeletionResults_ = CBstr();
    }
    const HRESULT hr = RemoveItemBody(ItemKey);
    if (FAILED(hr)) return hr;
    const ScopedLock guard(this);
    *pVal = autoDeletionResults_.AllocSysString();
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

// Makes the delete call itself and hands the first record of its answer back through request. The
// flag and test id are copied out first, so the lock is not held during the call.
HRESULT CBPComponentFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  bool autoDelete = false;
  LONG testId = -1;
  {
    const ScopedLock guard(this);
    autoDelete = autoDelete_;
    testId = testId_;
  }
  CFrec sent;
  sent.Add(u"TABLE_NAME", TableName());
  sent.Add(u"IDS", ids);
  if (testId != -1) sent.AddLong(u"PARENT_TEST_ID", testId);
  if (autoDelete) sent.Add(u"AUTO_DELETION_FOR_TEST_PARAMS", u"");
  CBstr answer;
  const HRESULT hr = CallGenericRecord(*this, CBstr(u"DeleteSimpleKeyEntity"), sent, answer);
  // Emptied before the result is checked, so a failed call leaves no old entries in the caller's
  // record.
  request = CFrec();
  if (FAILED(hr)) return hr;
  request.SetText(answer);
  request.ReadRecord();
  return S_OK;
}

HRESULT CBPComponentFactory::AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& answer) {
  const HRESULT hr = Flow::AfterRemoveItems(ids, text, answer);
  if (FAILED(hr)) return hr;
  if (answer.Exists(u"AUTO_DELETION_RESULTS")) {
    const ScopedLock guard(this);
    autoDeletionResults_ = answer.Get(u"AUTO_DELETION_RESULTS");
  }
  // The owner hears the server's own value here, whereas AddOnServer sends a fixed "Y", since a
  // row was just made. An answer without the entry tells the owner nothing.
  return answer.Exists(u"TS_HAS_COMPONENTS") ? TellOwner(answer.Get(u"TS_HAS_COMPONENTS")) : S_OK;
}

// The server moves the rows first; the objects in memory follow from its answer. An error while
// telling them is returned but does not undo the move.
HRESULT CBPComponentFactory::MoveList(VARIANT vBPComponentIds, LONG StartingOrder, LONG NewParentId,
                                      BSTR NewParentType, LONG bpCompAfterNewLocationId) {
  const CLogRecord trace = WrapperTrace("MoveList", this);
  try {
    const VARIANT& given = flows::Deref(vBPComponentIds);
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    std::vector<std::u16string> ids;
    if (const flows::Refusal refusal = flows::ReadMovedIds(given, ids)) return E_INVALIDARG;
    std::vector<CBstr> texts(ids.begin(), ids.end());
    const CBstr parentType(NewParentType);
    CFrec request;
    request.Add(u"IDS", CBstr::JoinList(texts, u','));
    request.AddLong(u"STARTING_ORDER", StartingOrder);
    request.Add(u"OWNER_TYPE", parentType);
    request.AddLong(u"OWNER_ID", NewParentId);
    request.AddLong(u"BP_COMPONENT_AFTER_NEW_LOCATION", bpCompAfterNewLocationId);
    CBstr answerText;
    HRESULT hr = CallGeneric(CBstr(u"MoveBpToComponents"), request, answerText);
    if (FAILED(hr)) return hr;
    const RowTelling where = Telling();
    // The form CBaseBPComponent::OnNotify splits at the comma: parent 40 of type TEST gives
    // "40,TEST".
    const CBstr newParent = CBstr(NewParentId) + CBstr(u",") + parentType;
    CFrec answer(answerText);
    while (answer.ReadRecord() == 1) {
      if (answer.Exists(u"MOVED_BPCOMPS")) {
        if (FAILED(hr = TellMovedRows(where, answer.Get(u"MOVED_BPCOMPS")))) return hr;
      }
      // Orders go to the rows the answer names, which may include others than those moved. The new
      // parent goes to just the ids passed in, and only for a record with CHANGED_PARENT.
      if (!answer.Exists(u"CHANGED_PARENT")) continue;
      for (const std::u16string& id : ids) {
        if (FAILED(hr = TellRow(where, StrToLong(id), kParentChanged, newParent))) return hr;
      }
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CBPComponentFactory::IsValidMoveList(BSTR movedBPComponentIds, LONG bpCompAfterNewLocationId,
                                             VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("IsValidMoveList", this);
  if (!pVal) return E_POINTER;
  try {
    CFrec request;
    // The ids are sent as the caller wrote them, without the parsing MoveList does. The result is
    // written only when the call succeeds.
    request.Add(u"MOVED_BPCOMPS", CBstr(movedBPComponentIds));
    request.AddLong(u"BP_COMPONENT_AFTER_NEW_LOCATION", bpCompAfterNewLocationId);
    CBstr answer;
    const HRESULT hr = CallGeneric(CBstr(u"CheckIsValidMoveBpToComponents"), request, answer);
    if (FAILED(hr)) return hr;
    *pVal = flows::IsYes(answer.View()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// The name is the key by which Unregister removes the class and OpenBPComponentFactory asks for
// it, so it must be the same in all three.
void RegisterBPComponentFactory() { InstallKeyedFactory<CBPComponentFactory>(u"CBPComponentFactory"); }

void UnregisterBPComponentFactory() { RemoveKeyedFactory(u"CBPComponentFactory"); }

HRESULT OpenBPComponentFactory(LONG testId, LONG ownerTypeCode, const CBstr& ownerKey, bool ownerIsNew,
                               const CRemApiLinkXPtr& link, bool itemsAutoPost, IDispatch** factory) {
  CComPtr<IDispatch> made;
  HRESULT hr = flows::OpenFlowFactory(u"CBPComponentFactory", ownerTypeCode, ownerKey, ownerIsNew, link,
                                      itemsAutoPost, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IBPComponentFactory> typed;
  if (FAILED(hr = made->QueryInterface(IBPComponentFactory::kIid, reinterpret_cast<void**>(&typed)))) return hr;
  // SetTestId is not part of the COM interface, so the class itself is needed. The plain pointer
  // is valid while typed holds its reference.
  auto* rows = dynamic_cast<CBPComponentFactory*>(typed.get());
  if (!rows) return E_UNEXPECTED;
  // Set before the factory is handed out, so its first row already gets the flow's id. On any
  // failure above, *factory stays unwritten.
  rows->SetTestId(testId);
  *factory = made.Detach();
  return S_OK;
}
