// The design step's own rules beside the entity base: attaching to its
// test, the post record, the events to and from the test, and its read.
#include "client/entities/test_plan/design_steps/design_step.h"

#include <string>

#include "client/framework/entity_object/first_change_lock.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/entities/entity_key.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/entities/test_plan/design_steps/params_change.h"
#include "client/entities/test_plan/step_params/param_parser.h"
#include "client/framework/field_validation/name_check.h"
#include "client/idl/entity_base.h"
#include "client/idl/test_plan.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

// Events between a step and its test. 1, 14 and 15 are sent up with SendOwnerEvent; OnNotify
// handles 9, 14, 15 and 20, and passes 14 and 15 on to the owner.
constexpr LONG kItemsAdded = 1;
constexpr LONG kOwnerGotId = 9;
constexpr LONG kLockOwner = 14;
constexpr LONG kUnlockOwner = 15;
constexpr LONG kParamsChanged = 20;
constexpr LONG kTestType = 10;
constexpr LONG kInvalidObject = 6000;
constexpr UINT kNoLinkedTest = 276;
// The order that has the server put a new step last.
constexpr LONG kOrderAtEnd = -4;
constexpr std::u16string_view kOneStep = u"ADD_DES1";

}  // namespace

// Null when the entity is null or is not a design step.
CQvBaseDesignStep* DesignStepOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseDesignStep*>(entity); }

CQvBaseDesignStep::CQvBaseDesignStep(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)) {}

// Read under the lock because AttachToOwner and the owner's id event can change it.
LONG CQvBaseDesignStep::TestId() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return testId_;
}

// A step that is already saved only remembers its test's id. A new one also gets the id as a
// loaded value and the order -4, which BuildPostRecordLocked sends as ORDER unless another order
// has been set by then.
HRESULT CQvBaseDesignStep::AttachToOwner(LONG testId) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  testId_ = testId;
  if (!IsNewEntity()) return S_OK;
  SetLoadedFieldValue(CBstr(u"DS_TEST_ID"), CBstr(testId));
  SetFieldValueKeepOriginal(CBstr(u"DS_STEP_ORDER"), CBstr(kOrderAtEnd));
  return S_OK;
}

// Compares the description and expected result as loaded with their current texts and leaves the
// difference to ParamsChangeRecord. An empty change means that BuildPostRecordLocked sends no
// PARAMS.
HRESULT CQvBaseDesignStep::ParamsChange(CBstr& change) {
  const CBstr columns[] = {CBstr(u"DS_DESCRIPTION"), CBstr(u"DS_EXPECTED")};
  CBstr before[2], now[2];
  for (int i = 0; i < 2; ++i) {
    HRESULT hr = GetFieldString(columns[i], now[i]);
    if (FAILED(hr)) return hr;
    // The value as loaded; the current one stands in for a field that has
    // none (a new step's).
    VARIANT loaded;
    VariantInit(&loaded);
    hr = GetFieldValue(columns[i], &loaded, nullptr, false);
    before[i] = SUCCEEDED(hr) && loaded.vt != VT_EMPTY && loaded.vt != VT_NULL ? CBstr(CBstr::FromVariant(loaded))
                                                                               : now[i];
    VariantClear(&loaded);
    // A new step has no earlier state on the server, so both earlier texts count as empty,
    // whatever was read above.
    if (IsNewEntity()) before[i] = CBstr();
  }
  change = CBstr(qv::test_plan::ParamsChangeRecord({before[0].View(), before[1].View()},
                                                   {now[0].View(), now[1].View()}, testId_));
  return S_OK;
}

// Adds the step's own values to the incoming record before the base builds the rest: TESTID in
// every case, ORDER for a new step, and PARAMS when one of the two texts was modified and the
// change is not empty. It reads testId_ without taking the entity lock, so the caller must already
// hold it.
HRESULT CQvBaseDesignStep::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  record = CBstr();
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  post.Set(u"TESTID", CBstr(testId_));
  if (IsNewEntity()) {
    LONG order = 0;
    const HRESULT hr = GetFieldLong(CBstr(u"DS_STEP_ORDER"), &order);
    if (FAILED(hr)) return hr;
    post.Set(u"ORDER", CBstr(order));
    // The record names it itself: it is not sent again among the new
    // values.
    ClearFieldModified(CBstr(u"DS_STEP_ORDER"));
  }
  if (IsFieldModified(CBstr(u"DS_DESCRIPTION")) || IsFieldModified(CBstr(u"DS_EXPECTED"))) {
    CBstr change;
    const HRESULT hr = ParamsChange(change);
    if (FAILED(hr)) return hr;
    if (!change.IsEmpty()) post.Set(u"PARAMS", change);
  }
  // Forgets the answer of an earlier post. If this one brings none, OnPostedUnlocked then does not
  // hand the test old parameter data.
  postAnswered_ = false;
  return CFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}

// Only notes the creation; OnPostedUnlocked tells the test later, once the entity lock is let go.
HRESULT CQvBaseDesignStep::OnAfterCreate(const CFrec&) {
  created_ = true;
  return S_OK;
}

// Keeps what the answer says about parameters for OnPostedUnlocked. A missing PARAMS and an empty
// one differ: the first leaves answerHasParams_ false, the second sets it with an empty text,
// which is later sent to the test as "Empty".
HRESULT CQvBaseDesignStep::OnPostAnswer(const CBstr& answer) {
  postAnswered_ = true;
  answerHasParams_ = false;
  answerParams_ = CBstr();
  CFrec read(answer);
  if (!read.ReadRecord() || !read.Exists(u"PARAMS")) return S_OK;
  answerHasParams_ = true;
  answerParams_ = read.Get(u"PARAMS");
  SetLoadedFieldValue(CBstr(u"DS_HAS_PARAMS"), answerParams_);
  return S_OK;
}

// Tells the test about a finished post. The flags are copied and cleared under the entity lock,
// but the events are sent after it is released, so the test's handlers do not run while this block
// holds it. A new step sends 1 first and then 15; a saved one sends 15 alone.
HRESULT CQvBaseDesignStep::OnPostedUnlocked(HRESULT result) {
  bool created = false;
  bool answered = false;
  bool hasParams = false;
  CBstr params;
  LONG linkedTest = 0;
  HRESULT read = S_OK;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // Cleared as they are taken, so that a later post of the same step is not announced as another
    // creation.
    created = created_;
    created_ = false;
    answered = postAnswered_;
    postAnswered_ = false;
    hasParams = answerHasParams_;
    params = answerParams_;
    if (SUCCEEDED(result) && answered) read = GetFieldLong(CBstr(u"DS_LINK_TEST"), &linkedTest);
  }
  if (FAILED(result)) return result;
  if (created) {
    // The test counts one more step.
    CBstr text(kOneStep);
    const HRESULT told = SendOwnerEvent(kItemsAdded, text);
    if (FAILED(told)) return told;
  }
  // Checked only after the creation event, so that the test's count is right even when the linked
  // test could not be read.
  if (FAILED(read)) return read;
  // A step that calls no test hands the test its parameter data; else the
  // test only lets go of its lock.
  CBstr text = answered && hasParams && linkedTest <= 0 ? (params.IsEmpty() ? CBstr(u"Empty") : params)
                                                        : CBstr(kOneStep);
  const HRESULT told = SendOwnerEvent(kUnlockOwner, text);
  return FAILED(told) ? told : result;
}

// Handles the events that concern the step itself and leaves the others to the base. Lock and
// unlock requests go on to the test, since the step has no lock of its own.
LONG CQvBaseDesignStep::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kLockOwner) {
    VARIANT_BOOL changed = VARIANT_FALSE;
    return LockObject(&changed);
  }
  if (eventValue == kUnlockOwner) return UnLockObject();
  if (eventValue == kParamsChanged) {
    // The kept parameters are dropped only after the field was read anew; when that read fails,
    // its result is returned and this branch drops nothing.
    const HRESULT hr = RefreshField(CBstr(u"TS_STEP_PARAMS_DATA"));
    if (SUCCEEDED(hr)) DropKeptParams();
    return hr;
  }
  if (eventValue == kOwnerGotId) {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // The test was posted and now has a real id, which arrives as text: "57" makes testId_ 57 and
    // becomes the loaded DS_TEST_ID, so later requests name the saved test.
    ClearHasVirtualFather();
    SetLoadedFieldValue(CBstr(u"DS_TEST_ID"), text);
    testId_ = StrToLong(text.View());
    return S_OK;
  }
  return CFactoryEntity::OnNotify(eventValue, text, argument);
}

// Reads the step from the server in place of the base's fetch; handled is set first, so it stays
// true when the call fails. The answer is split: TEST records go to the project's cache, and the
// others are copied into the returned text.
HRESULT CQvBaseDesignStep::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = true;
  answer = CBstr();
  // A new read of the step: what was kept of its parameters is read again
  // when next asked for.
  DropKeptParams();
  CFrec asked(request);
  asked.ReadRecord();
  asked.Set(u"TESTID", CBstr(testId_));
  CFrec version;
  AddVersionOrBaseline(version);
  CBstr received;
  try {
    // A step seen in a version or baseline is read with the history call; otherwise the current
    // values are asked for.
    if (version.GetCount() > 0) {
      received = NamedServerCall(link_, u"GetHistDesStepValue", asked.WriteText());
    } else {
      IQvServerApi* server = link_.operator->();
      const qv::core::InText sent(asked.WriteText());
      qv::core::OutText text;
      qv::ThrowIfFailed(server->GetDesStepValue(sent, text.Out()));
      text.MoveTo(received);
    }
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
  // The owning test's data may come with the step: it is the test's, kept
  // where the test's next read takes it.
  CFrec reader(received);
  CFrec own;
  while (reader.ReadRecord() == 1) {
    if (reader.Exists(u"TEST")) {
      KeepTestRecords(reader.Get(u"TEST"));
      continue;
    }
    for (int i = 0; i < reader.GetCount(); ++i) own.Add(reader.GetNameAt(i), reader.GetValueAt(i));
    own.EndRecord();
  }
  answer = own.GetText();
  return S_OK;
}

// Files the test's fields in the project's data cache under the test's key text. Without a session
// or project the records are dropped without an error, and records lacking ID or FIELDS are
// skipped.
void CQvBaseDesignStep::KeepTestRecords(const CBstr& records) {
  RefPtr<CProjectData> project;
  const auto held = UserSessionOf(link_);
  if (!held || FAILED(FindProjectDataOfSession(link_, project)) || !project) return;
  const CQvUserSession& session = *held;
  CFrec read(records);
  while (read.ReadRecord() == 1) {
    if (!read.Exists(u"ID") || !read.Exists(u"FIELDS")) continue;
    // The key is made from the session's domain and project, the record's ID and the table TEST.
    const CBstr key =
        CExtensibleID(session.DomainName(), session.ProjectName(), read.GetLong(u"ID"), CBstr(u"TEST")).ToString();
    project->PutDataCacheEntry(CBstr(u"TEST"), key, read.Get(u"FIELDS"));
  }
}

// The two kept objects are treated differently: the linked parameters stay and are only marked for
// refilling, so an object already handed out by GetLinkedParams is the one filled again, while the
// test's parameters are released and made anew.
void CQvBaseDesignStep::DropKeptParams() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  linkedFilled_ = false;
  testParams_ = CComPtr<CComObject<qv::test_plan::CStepParams>>();
}

HRESULT CQvBaseDesignStep::LockObject(VARIANT_BOOL* changed) {
  if (changed) *changed = VARIANT_FALSE;
  // The step holds no lock of its own: the test locks itself.
  CBstr text(kOneStep);
  return SendOwnerEvent(kLockOwner, text);
}

HRESULT CQvBaseDesignStep::UnLockObject() {
  CBstr text(kOneStep);
  return SendOwnerEvent(kUnlockOwner, text);
}

// Asks the test, because the lock is the test's. TestId lets go of the step's lock before the test
// is looked up and called.
HRESULT CQvBaseDesignStep::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  CComPtr<IDispatch> test;
  HRESULT hr = TestOfId(TestId(), &test);
  if (FAILED(hr)) return hr;
  if (!test) return E_FAIL;
  CComPtr<IObjectLockingSupport> locking;
  if (FAILED(hr = test->QueryInterface(IObjectLockingSupport::kIid, reinterpret_cast<void**>(&locking)))) return hr;
  return locking->get_IsLocked(locked);
}

namespace {

// The names between the markers of a description or expected result, as
// a test parameter's name is checked.
HRESULT CheckParameterNames(const CBstr& value) {
  const std::u16string_view text = qv::test_plan::TrimSpace(value.View());
  const bool html = qv::test_plan::IsHtmlText(text);
  const std::u16string_view start = html ? qv::test_plan::kHtmlStart : qv::test_plan::kPlainStart;
  const std::u16string_view end = html ? qv::test_plan::kHtmlEnd : qv::test_plan::kPlainEnd;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find(start, at);
    if (open == std::u16string_view::npos) return S_OK;
    const std::size_t close = text.find(end, open + start.size());
    if (close == std::u16string_view::npos) return S_OK;
    // With a start marker of 3 characters at 4 and the end marker at 10, the name is the 3
    // characters from 7 to 9.
    std::u16string name(text.substr(open + start.size(), close - open - start.size()));
    // In the name, HTML blanks become plain ones and line breaks are removed, so that the rules
    // apply to the name and not to its layout.
    for (std::size_t pos; (pos = name.find(u"&nbsp;")) != std::u16string::npos;) name.replace(pos, 6, u" ");
    for (std::size_t pos; (pos = name.find(u"\r\n")) != std::u16string::npos;) name.erase(pos, 2);
    const HRESULT hr = CheckName(CBstr(u"TP_NAME"), CBstr(name));
    if (FAILED(hr)) return hr;
    at = close + end.size();
  }
}

}  // namespace

// The names in the two parameter-bearing columns are checked before LockBeforeFirstChange, so a
// refused text fails without reaching that step or the field. An empty text holds no names and
// skips the check.
HRESULT CQvBaseDesignStep::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (qv::text::EqualsNoCase(name.View(), u"DS_DESCRIPTION") || qv::text::EqualsNoCase(name.View(), u"DS_EXPECTED")) {
    const CBstr text(CBstr::FromVariant(value));
    if (!text.IsEmpty()) {
      const HRESULT hr = CheckParameterNames(text);
      if (FAILED(hr)) return hr;
    }
  }
  if (const HRESULT hr = LockBeforeFirstChange(*this, origin); FAILED(hr)) return hr;
  return CFactoryEntity::put_Field(name, value, wrapper, origin);
}

HRESULT CQvBaseDesignStep::TestOfId(LONG id, IDispatch** test) {
  CRemApiLinkXPtr link = link_;
  return link.GetItemByTypeAndId(kTestType, id, test);
}

// Accepts null, a test's id or a test object, directly or through one level of VARIANT reference.
// Null stores 0, meaning no linked test; the other two are resolved to an ITest first, so an id
// that leads to no test is refused before the field changes. Other types give E_INVALIDARG.
HRESULT CQvBaseDesignStep::PutLinkTest(const VARIANT& given, IDispatch* wrapper) {
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  // The owning test must be readable, as the call changes its script.
  CComPtr<IDispatch> owner;
  HRESULT hr = TestOfId(TestId(), &owner);
  if (FAILED(hr)) return hr;
  CComPtr<ITest> ownerTest;
  if (!owner || FAILED(hr = owner->QueryInterface(ITest::kIid, reinterpret_cast<void**>(&ownerTest)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  CBstr type;
  if (FAILED(hr = ownerTest->get_Type(type.BstrOut()))) return hr;
  type.CommitBstrOut();
  VARIANT linked;
  VariantInit(&linked);
  linked.vt = VT_I4;
  if (value.vt == VT_NULL) {
    linked.lVal = 0;
    return put_Field(CBstr(u"DS_LINK_TEST"), linked, wrapper);
  }
  CComPtr<IDispatch> object;
  if (value.vt == VT_I4) {
    if (FAILED(hr = TestOfId(value.lVal, &object))) return hr;
  } else if (value.vt == VT_DISPATCH) {
    object = CComPtr<IDispatch>(value.pdispVal);
  } else {
    return E_INVALIDARG;
  }
  CComPtr<ITest> test;
  if (!object || FAILED(object->QueryInterface(ITest::kIid, reinterpret_cast<void**>(&test)))) return E_INVALIDARG;
  VARIANT id;
  VariantInit(&id);
  if (FAILED(hr = test->get_ID(&id))) return hr;
  // The stored value is the id the test itself reports, brought to VT_I4 whatever type it came in.
  hr = VariantChangeType(&linked, &id, 0, VT_I4);
  VariantClear(&id);
  if (FAILED(hr)) return hr;
  return put_Field(CBstr(u"DS_LINK_TEST"), linked, wrapper);
}

// Gives out the parameters of the linked test as one object, kept and refilled for later calls. A
// step with a link of 0 or less gets an error in place of an empty list.
HRESULT CQvBaseDesignStep::GetLinkedParams(IDispatch** params) {
  if (!params) return E_POINTER;
  *params = nullptr;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  LONG linked = 0;
  HRESULT hr = GetFieldLong(CBstr(u"DS_LINK_TEST"), &linked);
  if (FAILED(hr)) return hr;
  if (linked <= 0) {
    return Global::MakeQvError(kInvalidObject, kNoLinkedTest, TypeInfo().typeGuid, IID_IBaseField);
  }
  // Read first: a read of the step drops what was kept of its parameters.
  CBstr data;
  if (FAILED(hr = GetFieldString(CBstr(u"TS_STEP_PARAMS_DATA"), data))) return hr;
  if (!linkedParams_) {
    CComObject<qv::test_plan::CStepParams>* made = nullptr;
    if (FAILED(hr = CComObject<qv::test_plan::CStepParams>::CreateInstance(&made))) return hr;
    linkedParams_ = CComPtr<CComObject<qv::test_plan::CStepParams>>(made);
    linkedFilled_ = false;
  }
  if (!linkedFilled_) {
    VARIANT own;
    VariantInit(&own);
    get_ID(&own);
    const LONG stepId = own.vt == VT_I4 ? own.lVal : StrToLong(CBstr(CBstr::FromVariant(own)).View());
    VariantClear(&own);
    // Parameter data that came with the step is used without another server call. "Empty" means
    // known to have no parameters and loads an empty text; a truly empty field means nothing is
    // known, so the server is asked.
    if (!data.IsEmpty()) {
      hr = linkedParams_->LoadFromText(qv::test_plan::kDesignStepKind, testId_, stepId, link_,
                                       data == u"Empty" ? CBstr() : data);
    } else {
      CFrec version;
      AddVersionOrBaseline(version);
      // -1 stands for no particular version when the step is not seen in one.
      const LONG number = version.Exists(u"VERSION_NUMBER") ? version.GetLong(u"VERSION_NUMBER") : -1;
      hr = linkedParams_->RefreshFromServer({qv::test_plan::kDesignStepKind, testId_, stepId, -1}, link_, number,
                                            false);
    }
    if (FAILED(hr)) return hr;
    linkedFilled_ = true;
  }
  return linkedParams_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(params));
}

// Returns the column's text with its parameters replaced by the values of the owning test. The
// values are read from the server once and kept in testParams_ until DropKeptParams releases them.
HRESULT CQvBaseDesignStep::GetEvaluatedText(const CBstr& column, CBstr& text) {
  text = CBstr();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // Read first: a read of the step drops what was kept of its parameters.
  CBstr current;
  HRESULT hr = GetFieldString(column, current);
  if (FAILED(hr)) return hr;
  if (!testParams_) {
    CComObject<qv::test_plan::CStepParams>* made = nullptr;
    if (FAILED(hr = CComObject<qv::test_plan::CStepParams>::CreateInstance(&made))) return hr;
    CComPtr<CComObject<qv::test_plan::CStepParams>> params(made);
    VARIANT own;
    VariantInit(&own);
    get_ID(&own);
    const LONG stepId = own.vt == VT_I4 ? own.lVal : StrToLong(CBstr(CBstr::FromVariant(own)).View());
    VariantClear(&own);
    CFrec version;
    AddVersionOrBaseline(version);
    const LONG number = version.Exists(u"VERSION_NUMBER") ? version.GetLong(u"VERSION_NUMBER") : -1;
    if (FAILED(hr = params->RefreshFromServer({qv::test_plan::kTestKind, testId_, stepId, -1}, link_, number, false))) {
      return hr;
    }
    // Kept only after a successful read, so a failed one is tried again on the next call.
    testParams_ = params;
  }
  qv::test_plan::CParamParser parser;
  qv::test_plan::ParserSettings settings;
  settings.startMarker = std::u16string(qv::test_plan::kHtmlStart);
  settings.endMarker = std::u16string(qv::test_plan::kHtmlEnd);
  settings.typeSeparator = u"?";
  settings.defaultType = u"Text";
  settings.wholeReplacement = true;
  parser.Configure(settings);
  parser.ParseText(current.View(), std::u16string_view(), true, std::u16string_view());
  // Runs over a copy of the entries, because SetParamValue changes the parser inside the loop.
  for (const qv::test_plan::ParamEntry& entry : std::vector<qv::test_plan::ParamEntry>(parser.Entries())) {
    VARIANT name;
    VariantInit(&name);
    CBstr(entry.name).CopyToVariant(&name);
    CBstr value;
    hr = testParams_->get_ParamValue(name, value.BstrOut());
    value.CommitBstrOut();
    VariantClear(&name);
    if (FAILED(hr)) return hr;
    // One without a value reads as an empty text.
    parser.SetParamValue(entry.name, value.View());
  }
  // The replacement works on a copy, and text is set only at the end; after any failure above, the
  // caller is left with an empty text.
  std::u16string replaced(current.View());
  parser.ReplaceParameters(replaced, std::u16string_view());
  text = CBstr(replaced);
  return S_OK;
}
