/*
 * Adds, lists, copies, pastes and removes the manual steps of one facet, and tells that facet
 * about changes through numbered events. The facet id comes from the owner key or from
 * UpdateExistingComponentStepFactory, and list requests, new steps and copy records read it from
 * there. A Null add goes through the framework and InitItemSubtype, while an add with data goes
 * through AddWithText, which creates the step on the server before handing it out. stateLock_
 * covers only short reads and writes of the facet id and the flag, and is released before the
 * facet, a step or the server is called.
 */
#include "client/entities/business_components/component_steps/component_step_factory.h"

#include <memory>
#include <mutex>
#include <string_view>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/business_components/component_parameters/owner_version.h"
#include "client/entities/business_components/facets/item_data.h"
#include "client/framework/factory_mail/factory_clipboard.h"
#include "client/framework/factory_overrides/simple_key_delete.h"

namespace {

// The numbers from here to kFacetMustPost are events sent to the owner facet by TellFacet.
constexpr LONG kChanged = 1;
constexpr LONG kRemoved = 2;
constexpr LONG kLockRequest = 14;
constexpr LONG kUnlockRequest = 15;
constexpr LONG kFacetMustPost = 28;
// From here on the numbers are error codes for Refuse, not events.
constexpr LONG kEventRefused = 1800;
constexpr LONG kWrongArrayLength = 7008;
constexpr LONG kNotCreated = 1421;

// The final 1 is the number of steps added. PasteFromClipBoard builds the same form with its own
// count, so a text with another ending would report another number.
const CBstr kAddText(u"ADD_COMPSTEP1");

HRESULT Refuse(LONG code, const OLECHAR* text) {
  return Global::MakeQvError(code, text, EntityClasses::ComponentStep.clsid, IID_IBaseFactory);
}

// Empty text counts as blank, because the search finds nothing there either. Only spaces are
// skipped: a text holding just a tab or a line break is not blank.
bool IsBlank(const CBstr& text) { return text.View().find_first_not_of(u' ') == std::u16string_view::npos; }

}  // namespace

HRESULT CComponentStepFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                                 const CRemApiLinkXPtr& link) {
  {
    // The factory's own lock is taken first and the leaf lock last, once the id has been worked
    // out. Both are released before the framework's InitializeFactory runs.
    const ScopedLock guard(this);
    const LONG facet = component_items::OwnerIdOfKey(ownerKey);
    const std::lock_guard state(stateLock_);
    ownerFacetId_ = facet;
  }
  return Keyed::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
}

LONG CComponentStepFactory::OwnerFacetId() {
  const std::lock_guard guard(stateLock_);
  return ownerFacetId_;
}

HRESULT CComponentStepFactory::UpdateExistingComponentStepFactory(LONG nParentFacetId,
                                                                  VARIANT_BOOL vbIsCreatedDirectlyFromComponent) {
  const CLogRecord trace = WrapperTrace("UpdateExistingComponentStepFactory", this);
  // The id and the flag change under one lock, so InitItemSubtype and AddOwnerContext cannot read
  // the new id with the old flag.
  const std::lock_guard guard(stateLock_);
  ownerFacetId_ = nParentFacetId;
  createdFromComponent_ = vbIsCreatedDirectlyFromComponent != VARIANT_FALSE;
  return S_OK;
}

HRESULT CComponentStepFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = Keyed::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  auto* step = dynamic_cast<CQvBaseComponentStep*>(&item);
  if (!step) return E_NOINTERFACE;
  LONG facet = -1;
  bool fromComponent = false;
  {
    // Both values are copied out so that the leaf lock is free again before InitStep runs; the
    // step has a leaf lock of its own for the same two values.
    const std::lock_guard guard(stateLock_);
    facet = ownerFacetId_;
    fromComponent = createdFromComponent_;
  }
  // A Null key marks a new step, which InitStep places last; a step with a real key keeps its
  // position.
  return step->InitStep(facet, fromComponent, key.vt == VT_NULL);
}

HRESULT CComponentStepFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  LONG facet = -1;
  bool fromComponent = false;
  {
    const std::lock_guard guard(stateLock_);
    facet = ownerFacetId_;
    fromComponent = createdFromComponent_;
  }
  // Facet 12 is sent as 12, and an id of 0 is sent too. With -1 the field is left out, unless the
  // factory was made directly from the component: then -1 itself is sent.
  if (facet >= 0 || fromComponent) request.AddLong(u"CS_FACET_ID", facet);
  // A baseline's or a version's facet lists the ones it had.
  CBstr owner;
  GetOwnerKeyText(owner);
  component_items::AddOwnerVersion(request, owner);
  return S_OK;
}

HRESULT CComponentStepFactory::TellFacet(LONG event, const CBstr& text) {
  // The owner is given a local copy, so anything it writes into the text is dropped. Success codes
  // other than S_OK are folded into S_OK, and callers need only test for failure.
  CBstr told = text;
  const HRESULT hr = NotifyOwner(event, told);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CComponentStepFactory::PostUnsavedFacet(LONG& facet) {
  // A step sent under a facet the server does not have would be stored
  // under no facet at all: the facet posts itself first, as it does for a
  // step posted on its own, and its new key reaches this factory (event 9).
  HRESULT hr = TellFacet(kFacetMustPost, CBstr(u"CComponentStepFactory"));
  if (FAILED(hr)) return hr;
  // The event returns no id, so it is read back from the owner key text. This relies on the new
  // key having arrived by the time TellFacet returns.
  CBstr owner;
  GetOwnerKeyText(owner);
  facet = CExtensibleID::GetIdFromText(owner);
  if (facet <= 0) return Refuse(kNotCreated, u"The step's facet is not on the server.");
  // The id is stored as well as returned, so the next add finds it and does not ask the facet to
  // post again.
  const std::lock_guard guard(stateLock_);
  ownerFacetId_ = facet;
  return S_OK;
}

HRESULT CComponentStepFactory::AddWithText(const VARIANT& data, CComPtr<IDispatch>& item) {
  const CRemApiLinkXPtr link = Link();
  // The event handler is asked before the data is read or anything is sent, so a refusal leaves
  // the facet and the server untouched.
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Refuse(kEventRefused, u"This method is disabled by event handler.");
  }
  component_items::AddItemData read;
  bool wrongSize = false;
  HRESULT hr = component_items::ReadAddItemData(data, read, wrongSize);
  if (FAILED(hr)) return hr;
  if (wrongSize) return Refuse(kWrongArrayLength, u"Wrong number of array elements.");
  if (IsBlank(read.text)) return E_INVALIDARG;
  // A description alone sends ORDER -4, while {description, 2} sends ORDER 2.
  const LONG position = read.number.value_or(kStepPositionLast);
  LONG facet = OwnerFacetId();
  // Both -1 and 0 mean the facet has no server id yet. The blank and size checks come earlier, so
  // bad input never causes the facet to be posted.
  if (facet <= 0 && FAILED(hr = PostUnsavedFacet(facet))) return hr;

  // The step's columns form a record of their own, whose written text becomes the single field
  // NEW_VALUES of the outer request.
  CFrec values;
  values.Add(u"CS_DESCRIPTION", read.text);
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.AddLong(u"OWNER_ID", facet);
  request.AddLong(u"ORDER", position);
  request.Add(u"NEW_VALUES", values.WriteText());
  CBstr answerText;
  if (FAILED(hr = CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answerText))) return hr;
  if (FAILED(hr = TellFacet(kUnlockRequest, kAddText))) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  const LONG id = answer.GetLong(u"ID");
  if (id == 0 || id == -1) return Refuse(kNotCreated, u"Server failed to create requested object");
  // The facet hears of the change only once the answer has given a usable id; with 0 or -1 the
  // call has already ended in 1421.
  if (FAILED(hr = TellFacet(kChanged, kAddText))) return hr;
  return HandOutAdded(id, link, item);
}

HRESULT CComponentStepFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    // The cached list is dropped before the input is checked, so even a rejected add makes the
    // next list fresh.
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    const VARIANT& given = component_items::GivenData(ItemData);
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    // A facet without a server id (-1 or 0) is not asked for the lock; the unposted step is then
    // made straight away.
    if (given.vt == VT_NULL) {
      // The facet asks its component for the lock before a step is made.
      if (OwnerFacetId() > 0 && FAILED(hr = TellFacet(kLockRequest, kAddText))) return hr;
      return AddItemBody(given, pItem);
    }
    CComPtr<IDispatch> made;
    if (FAILED(hr = AddWithText(given, made))) return hr;
    *pItem = made.Detach();
    return S_OK;
  });
}

HRESULT CComponentStepFactory::PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) {
  const CLogRecord trace = WrapperTrace("PasteFromClipBoard", this);
  return FailOnThrow([&]() -> HRESULT {
    CFactoryClipboard clipboard(*this);
    CBstr answerText;
    const HRESULT hr =
        clipboard.PasteFromClipBoardAt(CBstr(ClipboardData, true), CBstr(TargetID, true), mode, OrderID, answerText);
    // Any result but S_OK ends here, other success codes included, and the facet is then told
    // nothing.
    if (hr != S_OK) return hr;
    CFrec answer(answerText);
    answer.ReadRecord();
    CBstr text(u"ADD_COMPSTEP");
    text += CBstr(answer.GetLong(u"COUNT"));
    return TellFacet(kChanged, text);
  });
}

HRESULT CComponentStepFactory::CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("CopyToClipBoard", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    BSTR copied = nullptr;
    const HRESULT hr = Keyed::CopyToClipBoard(IDSFilter, mode, Path, &copied);
    // The text is copied and the raw string freed before the result is checked, so the string is
    // released on failure too.
    const CBstr text(copied);
    SysFreeString(copied);
    if (FAILED(hr)) return hr;
    CFrec record(text);
    record.ReadRecord();
    record.AddLong(u"CS_FACET_ID", OwnerFacetId());
    *pVal = record.WriteText().AllocSysString();
    return hr;
  });
}

HRESULT CComponentStepFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  CBstr removed;
  // The removed ids are not needed here: AfterRemoveItems takes its count from the request record.
  return DeleteSimpleKeyEntity(*this, ids, removed, request);
}

HRESULT CComponentStepFactory::AfterRemoveItems(const CBstr&, const CBstr&, CFrec& request) {
  // The answer's ids are the steps the server removed.
  const CBstr removed = request.Get(u"IDS");
  // The count is the number of commas plus one: "4,7,9" has two commas and gives EMP_COMPSTEP3. An
  // empty list gives 0, and the facet is still told.
  LONG count = 0;
  if (!removed.IsEmpty()) {
    count = 1;
    for (const char16_t c : removed.View()) count += c == u',' ? 1 : 0;
  }
  CBstr text(u"EMP_COMPSTEP");
  text += CBstr(count);
  return TellFacet(kRemoved, text);
}

void RegisterComponentStepFactory() { InstallKeyedFactory<CComponentStepFactory>(u"CComponentStepFactory"); }

void UnregisterComponentStepFactory() { RemoveKeyedFactory(u"CComponentStepFactory"); }
