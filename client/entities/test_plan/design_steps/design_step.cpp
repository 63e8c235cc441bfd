// The design step's own rules beside the entity base: attaching to its
// test, the post record, the events to and from the test, and its read.
#include "client/entities/test_plan/design_steps/design_step.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_plan/design_steps/params_change.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kItemsAdded = 1;
constexpr LONG kOwnerGotId = 9;
constexpr LONG kUnlockOwner = 15;
// The order that has the server put a new step last.
constexpr LONG kOrderAtEnd = -4;
constexpr std::u16string_view kOneStep = u"ADD_DES1";

}  // namespace

CQvBaseDesignStep* DesignStepOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseDesignStep*>(entity); }

CQvBaseDesignStep::CQvBaseDesignStep(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)) {}

LONG CQvBaseDesignStep::TestId() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return testId_;
}

HRESULT CQvBaseDesignStep::AttachToOwner(LONG testId) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  testId_ = testId;
  if (!IsNewEntity()) return S_OK;
  SetLoadedFieldValue(CBstr(u"DS_TEST_ID"), CBstr(testId));
  SetFieldValueKeepOriginal(CBstr(u"DS_STEP_ORDER"), CBstr(kOrderAtEnd));
  return S_OK;
}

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
    if (IsNewEntity()) before[i] = CBstr();
  }
  change = CBstr(qv::test_plan::ParamsChangeRecord({before[0].View(), before[1].View()},
                                                   {now[0].View(), now[1].View()}, testId_));
  return S_OK;
}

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
  postAnswered_ = false;
  return CFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}

HRESULT CQvBaseDesignStep::OnAfterCreate(const CFrec&) {
  created_ = true;
  return S_OK;
}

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

HRESULT CQvBaseDesignStep::OnPostedUnlocked(HRESULT result) {
  bool created = false;
  bool answered = false;
  bool hasParams = false;
  CBstr params;
  LONG linkedTest = 0;
  HRESULT read = S_OK;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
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
  if (FAILED(read)) return read;
  // A step that calls no test hands the test its parameter data; else the
  // test only lets go of its lock.
  CBstr text = answered && hasParams && linkedTest <= 0 ? (params.IsEmpty() ? CBstr(u"Empty") : params)
                                                        : CBstr(kOneStep);
  const HRESULT told = SendOwnerEvent(kUnlockOwner, text);
  return FAILED(told) ? told : result;
}

LONG CQvBaseDesignStep::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kOwnerGotId) {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    ClearHasVirtualFather();
    SetLoadedFieldValue(CBstr(u"DS_TEST_ID"), text);
    testId_ = StrToLong(text.View());
    return S_OK;
  }
  return CFactoryEntity::OnNotify(eventValue, text, argument);
}

HRESULT CQvBaseDesignStep::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = true;
  answer = CBstr();
  CFrec asked(request);
  asked.ReadRecord();
  asked.Set(u"TESTID", CBstr(testId_));
  try {
    IQvServerApi* server = link_.operator->();
    const qv::core::InText sent(asked.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(server->GetDesStepValue(sent, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
}
