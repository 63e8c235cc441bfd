/*
 * Carries out the locking, notification handling and server requests of one business component.
 * Requests are built as CFrec records and sent over link_, and the replies are read back into
 * fields, names or a list of tests. IsShadow decides whether a lock also concerns a flow's test,
 * whose key is derived from the component's own key. Lock requests can travel both ways between
 * the two, so a marker text keeps them from circling. EntityLock() covers the field values and
 * lock state written here, while keptLock_ covers the flags and kept factories.
 */
#include "client/entities/business_components/components/component_entity.h"

#include <mutex>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_data.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/business_components/components/component_name_rule.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"
#include "platform/system/critical_section.h"

namespace {

// The first five are event values OnNotify switches on; kLockRequest is also the code sent out to
// the flow's test.
constexpr LONG kLockRequest = 14;
constexpr LONG kUnlockRequest = 15;
constexpr LONG kChangedByChild = 22;
constexpr LONG kInputParams = 25;
constexpr LONG kOutputParams = 26;
// Marks a lock or unlock request as passed on between a component and its flow's test; OnNotify
// compares the text to choose between the base lock members and the overrides here.
constexpr char16_t kForwardLocking[] = u"FORWARD_LOCKING";
constexpr std::u16string_view kPicturePrefix = u"CComponentPicture::";

}  // namespace

// Called from the catch blocks, so that a failed server call leaves as an HRESULT with this
// entity's type attached and not as an exception.
HRESULT CQvBaseComponent::FailServer(const qv::ComError& error) const {
  return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
}

HRESULT CQvBaseComponent::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"CO_NAME")};
  return S_OK;
}

HRESULT CQvBaseComponent::GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs) {
  pairs = {{CBstr(u"CO_FOLDER_ID"), CBstr(u"OWNER_ID")}};
  return S_OK;
}

HRESULT CQvBaseComponent::InitNewComponent(LONG folderId) {
  const auto session = UserSessionOf(link_);
  // Without a session the creator is stored as empty text; the making of the component does not
  // fail.
  const CBstr user = session ? CBstr(session->UserName()) : CBstr();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  {
    // The leaf lock is taken inside the entity's lock and let go before the fields are written.
    const std::lock_guard kept(keptLock_);
    leftManual_ = false;
  }
  // A negative folderId, such as -1, leaves CO_FOLDER_ID unset, while 0 is stored as a folder.
  if (folderId >= 0) SetLoadedFieldValue(CBstr(u"CO_FOLDER_ID"), CBstr(folderId));
  SetFieldValueKeepOriginal(CBstr(u"CO_CREATED_BY"), user);
  SetFieldValueKeepOriginal(CBstr(u"CO_SCRIPT_TYPE"), CBstr(u"MANUAL"));
  return S_OK;
}

// The test looks at the type of the value and not at its number: an empty VARIANT, a null string
// or a zero-length string means no flow, while a numeric 0 or the string "0" counts as one. On a
// failed read the answer stays false and the error is returned, so callers check the result first.
HRESULT CQvBaseComponent::IsShadow(bool* shadow) {
  *shadow = false;
  VARIANT flow;
  VariantInit(&flow);
  const HRESULT hr = get_Field(CBstr(u"CO_FLCA_FLOW_TEST_ID"), &flow, nullptr);
  if (FAILED(hr)) return hr;
  *shadow = flow.vt != VT_EMPTY && !(flow.vt == VT_BSTR && (!flow.bstrVal || !*flow.bstrVal));
  VariantClear(&flow);
  return S_OK;
}

CBstr CQvBaseComponent::TestKeyText(LONG testId) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  // A component whose own key can not be parsed gives an empty test key.
  if (!key) return CBstr();
  // Checked first because building a plain key from domain and project would drop the baseline.
  // Changing the id and type in place keeps it, and the parsed key is a local copy, so the
  // component's own key is untouched.
  if (auto* baselined = dynamic_cast<CBaselinedID*>(key.get())) {
    baselined->SetId(testId);
    baselined->SetType(CBstr(u"TEST"));
    return baselined->ToString();
  }
  return CExtensibleID(key->GetDomain(), key->GetProject(), testId, CBstr(u"TEST")).ToString();
}

HRESULT CQvBaseComponent::ForwardLockToFlow() {
  LONG testId = 0;
  HRESULT hr = GetFieldLong(CBstr(u"CO_FLCA_FLOW_TEST_ID"), &testId);
  if (FAILED(hr)) return hr;
  RefPtr<CProjectData> project;
  // A lookup that succeeds but finds no project still has to fail here, or the component would be
  // locked without its test being asked.
  if (FAILED(hr = FindProjectDataOfSession(link_, project)) || !project) return FAILED(hr) ? hr : E_FAIL;
  CBstr text(kForwardLocking);
  LONG code = kLockRequest;
  constexpr LONG kTestType = 10;
  const LONG answer = project->QuerySubscriber(kTestType, TestKeyText(testId), code, text, nullptr);
  // The subscriber's answer doubles as an HRESULT: a negative one is handed back as the error, and
  // 0 or above counts as success.
  return answer < 0 ? answer : S_OK;
}

HRESULT CQvBaseComponent::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  bool shadow = false;
  HRESULT hr = IsShadow(&shadow);
  if (FAILED(hr)) return hr;
  // The test is asked before the component takes its own lock, so a refusal there ends the call
  // with changed still false and no lock taken here.
  if (shadow && FAILED(hr = ForwardLockToFlow())) return hr;
  return CQvBaseSimpleKeyField::LockObject(changed);
}

HRESULT CQvBaseComponent::UnLockObject() {
  bool shadow = false;
  const HRESULT hr = IsShadow(&shadow);
  if (FAILED(hr)) return hr;
  // The flow's test holds the lock for both: it goes with the flow's post.
  if (shadow) return S_OK;
  return CQvBaseSimpleKeyField::UnLockObject();
}

HRESULT CQvBaseComponent::ClearShadowLocking() {
  bool shadow = false;
  const HRESULT hr = IsShadow(&shadow);
  if (FAILED(hr)) return hr;
  if (shadow) {
    // The flow was looked up before this lock is taken; the lock covers just the clearing of the
    // local state, and no server call is made.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    LockState().Clear();
  }
  return S_OK;
}

// A case that fails returns its HRESULT, a negative LONG, at once, and the base class is not told
// of the event. Cases that succeed, and events not listed here, go on to the base handler.
LONG CQvBaseComponent::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  switch (eventValue) {
    case kLockRequest: {
      bool shadow = false;
      HRESULT hr = IsShadow(&shadow);
      if (FAILED(hr)) return hr;
      VARIANT_BOOL changed = VARIANT_FALSE;
      // A lock the flow's test forwarded does not travel back to it.
      hr = shadow && text != kForwardLocking ? LockObject(&changed)
                                               : CQvBaseSimpleKeyField::LockObject(&changed);
      if (FAILED(hr)) return hr;
      break;
    }
    case kUnlockRequest: {
      // With unposted changes the component keeps its lock, and the request still goes on to the
      // base handler.
      if (AnyModified()) break;
      bool shadow = false;
      HRESULT hr = IsShadow(&shadow);
      if (FAILED(hr)) return hr;
      // For a flow component UnLockObject here does nothing, so the unlock its test passed on must
      // call the base member directly to take effect. An unlock request with any other text goes
      // through the override and leaves a flow component locked.
      hr = shadow && text == kForwardLocking ? CQvBaseSimpleKeyField::UnLockObject() : UnLockObject();
      if (FAILED(hr)) return hr;
      break;
    }
    case kChangedByChild: {
      const qv::sys::CriticalSectionLock guard(EntityLock());
      CBstr stamp;
      int group = 0;
      // The stamp moves on by one, "7" becoming "8", when the lookup answers 1; otherwise it is
      // left alone.
      if (GetValueAndGroup(CBstr(u"CO_VER_STAMP"), stamp, group) == 1) {
        SetLoadedFieldValue(CBstr(u"CO_VER_STAMP"), CBstr(StrToLong(stamp.View()) + 1));
      }
      const std::u16string_view view = text.View();
      // The text must be longer than the prefix, so "CComponentPicture::12" stores "12" while the
      // bare prefix does not blank the default picture.
      if (view.size() > kPicturePrefix.size() && view.substr(0, kPicturePrefix.size()) == kPicturePrefix) {
        SetLoadedFieldValue(CBstr(u"CO_DEFAULT_PICTURE_ID"), CBstr(view.substr(kPicturePrefix.size())));
      }
      break;
    }
    case kInputParams:
    case kOutputParams: {
      const qv::sys::CriticalSectionLock guard(EntityLock());
      // Both events store the sender's text unchanged; the event value just picks the column.
      SetLoadedFieldValue(CBstr(eventValue == kInputParams ? u"CO_HAS_INPUT_PARAMS" : u"CO_HAS_OUTPUT_PARAMS"), text);
      break;
    }
    default:
      break;
  }
  return CQvBaseSimpleKeyField::OnNotify(eventValue, text, argument);
}

void CQvBaseComponent::SetHiding(bool hiding) {
  const std::lock_guard guard(keptLock_);
  hiding_ = hiding;
}

HRESULT CQvBaseComponent::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  {
    const std::lock_guard guard(keptLock_);
    // The flag is copied so that the lock is free again before the server is called.
    handled = hiding_;
  }
  if (!handled) return S_OK;
  // The original request is kept and extended, so its own entries still reach the server next to
  // the two added here. handled stays true even when the call fails: the error is then the outcome
  // of the fetch.
  CFrec record(request);
  record.ReadRecord();
  record.Set(u"HIDING", u"Y");
  record.Set(u"TABLE_NAME", TableName());
  try {
    answer = NamedServerCall(link_, u"GetSimpleKeyEntity", record.WriteText());
    return S_OK;
  } catch (const qv::ComError& error) {
    return FailServer(error);
  }
}

HRESULT CQvBaseComponent::BusinessProcesses(IList** tests) {
  if (!tests) return E_POINTER;
  *tests = nullptr;
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get());
  CFrec request;
  request.AddLong(u"ID", id);
  // For a component of a baseline the server is also told which baseline; TestKeyText below gives
  // the tests' keys the same one.
  if (baselined) request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  CBstr answerText;
  try {
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(link_->GetBPUsersOfComponent(sent, received.Out()));
    received.MoveTo(answerText);
  } catch (const qv::ComError& error) {
    return FailServer(error);
  }
  CComPtr<IList> list;
  if (FAILED(hr = CVariantList::CreateList(&list))) return hr;
  CComPtr<IDispatch> factoryObject;
  CRemApiLinkXPtr link = link_;
  if (FAILED(hr = link.GetTestFactory(&factoryObject))) return hr;
  CComPtr<IBaseFactory> testFactory;
  if (!factoryObject ||
      FAILED(hr = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&testFactory)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  RefPtr<CProjectData> project;
  // The result is not checked because the project serves just to cache the sent fields; without it
  // the tests are still fetched by key.
  FindProjectDataOfSession(link_, project);
  CFrec answer(answerText);
  while (answer.ReadRecord() == 1) {
    const CBstr testKey = TestKeyText(answer.GetLong(u"ID"));
    const CBstr fields = answer.Get(u"FIELDS");
    // The fields the server sent fill the test without another request.
    if (!fields.IsEmpty() && project) project->PutDataCacheEntry(CBstr(u"TEST"), testKey, fields);
    VARIANT keyValue;
    VariantInit(&keyValue);
    testKey.CopyToVariant(&keyValue);
    CComPtr<IDispatch> test;
    hr = testFactory->get_Item(keyValue, &test);
    VariantClear(&keyValue);
    // One test that can not be had ends the whole call. The list is handed over after the loop, so
    // the caller then gets null and not a partial list.
    if (FAILED(hr)) return hr;
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = test.get();  // the list takes its own reference
    if (FAILED(hr = list->Add(item))) return hr;
  }
  *tests = list.Detach();
  return S_OK;
}

// A lock held by this session does not count: LOCKED "Y" with LOCKEDBYME "Y" gives false, and
// LOCKED "Y" with LOCKEDBYME "N" gives true.
HRESULT CQvBaseComponent::IsLockedByOtherSession(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.Add(u"TYPE", TableName());
  request.AddLong(u"KEY", id);
  CBstr answerText;
  try {
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(link_->IsObjectLocked(sent, received.Out()));
    received.MoveTo(answerText);
  } catch (const qv::ComError& error) {
    return FailServer(error);
  }
  CFrec answer(answerText);
  answer.ReadRecord();
  // VARIANT_TRUE, so that scripts comparing with True see it.
  *locked = answer.Get(u"LOCKED").IsYes() && !answer.Get(u"LOCKEDBYME").IsYes() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvBaseComponent::GetComponentParametersNames(CBstr& names) {
  // Emptied first, so a failure does not leave the caller with names from an earlier call.
  names = CBstr();
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"ID", id);
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  // The cast gives null for a key outside a baseline, or one that did not parse, and the request
  // then goes without BASELINE_ID.
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  }
  try {
    CFrec answer(NamedServerCall(link_, u"GetComponentParametersNames", request.WriteText()));
    answer.ReadRecord();
    names = answer.Get(u"COMP_PARAM_NAMES");
    return S_OK;
  } catch (const qv::ComError& error) {
    return FailServer(error);
  }
}

HRESULT CQvBaseComponent::DeletePicture() {
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"ID", id);
  try {
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(link_->DeleteComponentPicture(sent, received.Out()));
  } catch (const qv::ComError& error) {
    return FailServer(error);
  }
  // Reached after the server has deleted the picture; a failure returns earlier and leaves
  // CO_HAS_PICTURE as it was. The entity's lock is not held during the server call.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  SetLoadedFieldValue(CBstr(u"CO_HAS_PICTURE"), CBstr(u"N"));
  return S_OK;
}

HRESULT CQvBaseComponent::GetFlow(IDispatch** test) {
  if (!test) return E_POINTER;
  *test = nullptr;
  bool shadow = false;
  HRESULT hr = IsShadow(&shadow);
  // A component without a flow answers S_OK with a null test, so callers must check the pointer as
  // well as the result.
  if (FAILED(hr) || !shadow) return hr;
  LONG testId = 0;
  if (FAILED(hr = GetFieldLong(CBstr(u"CO_FLCA_FLOW_TEST_ID"), &testId))) return hr;
  CComPtr<IDispatch> factoryObject;
  CRemApiLinkXPtr link = link_;
  if (FAILED(hr = link.GetTestFactory(&factoryObject))) return hr;
  CComPtr<IBaseFactory> tests;
  if (!factoryObject ||
      FAILED(hr = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&tests)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  VARIANT key;
  VariantInit(&key);
  TestKeyText(testId).CopyToVariant(&key);
  hr = tests->get_Item(key, test);
  VariantClear(&key);
  return hr;
}

// The lock is passed on to the helper, not taken here, so callers must not already hold keptLock_.
// Each factory class needs its own kept pointer, since the pointer is what a later request is
// answered from.
HRESULT CQvBaseComponent::KeptFactory(const char16_t* factoryClass, CComPtr<IDispatch>& kept, IDispatch** factory) {
  return KeptOwnedChildFactory(*this, kComponentType, link_, factoryClass, keptLock_, kept, factory);
}

HRESULT CQvBaseComponent::GetParamFactory(IDispatch** factory) {
  return KeptFactory(u"CComponentParamFactory", paramFactory_, factory);
}

HRESULT CQvBaseComponent::GetFacetFactory(IDispatch** factory) {
  return KeptFactory(u"CFacetFactory", facetFactory_, factory);
}
