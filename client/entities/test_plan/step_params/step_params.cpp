/*
 * Holds one owner's parameter values: loads them from the server or from a given text, and on Save
 * sends the modified ones back. Both ways of loading end in Load, which remembers the owner and
 * the link that Refresh and Save use later, so a load has to come first. SendChanges decides
 * between sending at once and keeping the post text for a run, then resets the modified marks.
 * Where both locks are needed, the object lock is taken before the parser lock.
 */
#include "client/entities/test_plan/step_params/step_params.h"

#include <mutex>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/server_call_text.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/xmlset/gen_exception.h"
#include "platform/errors/com_error.h"

namespace qv::test_plan {
namespace {

constexpr LONG kParamDataChanged = 20;
constexpr UINT kNoProjectDataMessage = 219;
constexpr std::u16string_view kUnreadableData = u"The parameter data cannot be read.";
constexpr std::u16string_view kClearedRunValues =
    u"A cleared value of a run's parameter cannot be saved; it stays marked as changed.";

CBstr ServerCall(const CRemApiLinkXPtr& link, const CBstr& operation, const CBstr& request) {
  return NamedServerCall(link, operation.View(), request);
}

// The number the text begins with, as the owner prefixes write it; 0
// without digits.
LONG LeadingNumber(std::u16string_view text) {
  // The sum is wider than a LONG so that it can pass the limit and be noticed. "12ab" gives 12;
  // "3000000000" passes 0x7FFFFFFF at its last digit and gives -1.
  long long number = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9' || number > 0x7FFFFFFF) break;
    number = number * 10 + (c - u'0');
  }
  return number > 0x7FFFFFFF ? -1 : static_cast<LONG>(number);
}

}  // namespace

HRESULT CStepParams::RefreshFromServer(const StepParamOwner& owner, const CRemApiLinkXPtr& link, LONG version,
                                       bool versioned) {
  QV_PARAM_TRACE("RefreshFromServer");
  return Guarded([&] {
    const std::lock_guard guard(ObjectLock());
    Fetch(owner, link, version, versioned);
  });
}

HRESULT CStepParams::Refresh() {
  QV_PARAM_TRACE("Refresh");
  return Guarded([&] {
    const std::lock_guard guard(ObjectLock());
    // Asks again for the owner of the last load, without a version even if that load named one.
    Fetch(owner_, link_, 0, false);
  });
}

void CStepParams::Fetch(const StepParamOwner& owner, const CRemApiLinkXPtr& link, LONG version, bool versioned) {
  const CBstr request = StepParamsFetchRequest(owner, versioned, version);
  CBstr answer;
  if (versioned) {
    answer = ServerCall(link, u"GetHistStepParams", request);
  } else {
    const qv::core::InText sent(request);
    qv::core::OutText received;
    // A failure throws here, before Load has touched the entries, the owner or the link.
    qv::ThrowIfFailed(link->GetStepParams(sent, received.Out()));
    received.MoveTo(answer);
  }
  Load(owner, link, answer);
}

HRESULT CStepParams::LoadFromText(LONG kind, LONG key1, LONG key2, const CRemApiLinkXPtr& link, const CBstr& data) {
  QV_PARAM_TRACE("LoadFromText");
  return Guarded([&] {
    const std::lock_guard guard(ObjectLock());
    // With key 3 at -1, values first stored by a later save carry SP_ORIGIN_TEST -1.
    Load(StepParamOwner{kind, key1, key2, -1}, link, data);
  });
}

void CStepParams::Load(const StepParamOwner& owner, const CRemApiLinkXPtr& link, const CBstr& data) {
  // Read whole first: data that does not read leaves the entries, and the
  // owner a save would post them to, as they were.
  std::vector<StepParamRecord> records;
  if (!ReadStepParamData(data, records)) throw CGenException(E_FAIL, kUnreadableData);
  owner_ = owner;
  link_ = link;
  InitializeParser(owner.kind, owner.kind != kRunStepKind, -1, kHtmlStart, kHtmlEnd, u"?", u"Text",
                   MarkerChoice::kByText);
  const std::lock_guard parsing(ParserLock());
  for (const StepParamRecord& record : records) {
    ParamEntry& entry = Parser().AddOrFindParam(record.name, u"");
    entry.testParamId = record.testParamId;
    // The id decides what a save does with the entry: -1 makes CollectChanges write a record for a
    // new value, a positive id one that changes the stored value.
    entry.stepParamId = record.stored ? record.stepParamId : -1;
    // A stored value takes the place of the base value; an entry the owner has no value for keeps
    // the one it has.
    if (record.stored) {
      entry.baseValue.clear();
      entry.hasBaseValue = false;
    }
    entry.value = record.value;
    // A stored but empty value also counts as no value. It is not removed by the next save unless
    // the entry is marked as modified.
    entry.hasValue = !record.value.empty();
  }
}

CBstr CStepParams::GetPendingPostText() {
  const std::lock_guard guard(ObjectLock());
  return pendingPost_;
}

HRESULT CStepParams::GetParamOwnerTestId(const VARIANT& parameter, LONG* testId) {
  if (!testId) return E_POINTER;
  *testId = -1;
  return Guarded([&] {
    // The lock is held until the name has been read, so the entries cannot be replaced in between
    // by a load.
    const std::lock_guard parsing(ParserLock());
    const std::u16string& name = FindParamByKey(parameter).name;
    const std::size_t tilde = name.find(u'~');
    // "123~name" gives 123. A name without a tilde, or with the tilde first, leaves the -1 set
    // above.
    if (tilde == std::u16string::npos || tilde == 0) return;
    *testId = LeadingNumber(std::u16string_view(name).substr(0, tilde));
  });
}

HRESULT CStepParams::put_ParamType(VARIANT vParam, BSTR newVal) {
  QV_PARAM_TRACE("put_ParamType");
  return Guarded([&] { ChangeType(vParam, Text(newVal)); });
}

HRESULT CStepParams::BaseValue(VARIANT vParam, VARIANT_BOOL* HasBaseValue, BSTR* pVal) {
  QV_PARAM_TRACE("BaseValue");
  // Both results are set before the lookup, so a failing one leaves false and a null string. On
  // success the caller owns the string and has to free it.
  if (!HasBaseValue || !pVal) return E_POINTER;
  *HasBaseValue = VARIANT_FALSE;
  *pVal = nullptr;
  return Guarded([&] {
    const auto [has, value] = BaseValueOf(vParam);
    *HasBaseValue = has ? VARIANT_TRUE : VARIANT_FALSE;
    *pVal = CBstr(value).AllocSysString();
  });
}

HRESULT CStepParams::Save() {
  QV_PARAM_TRACE("Save");
  bool tell = false;
  StepParamOwner owner;
  CRemApiLinkXPtr link;
  const HRESULT hr = Guarded([&] {
    // The owner and link are copied under the same lock as the sending, so the event goes to the
    // owner whose values were sent even if another load follows at once.
    const std::lock_guard guard(ObjectLock());
    tell = SendChanges();
    owner = owner_;
    link = link_;
  });
  // Without changes Save succeeds and no event is sent.
  if (FAILED(hr) || !tell) return hr;
  // By now the values are sent or kept and the marks are reset. A failure from here reports only
  // the event, and calling Save again would not send the values a second time.
  return TellOwner(owner, link);
}

bool CStepParams::SendChanges() {
  StepParamChanges changes;
  {
    // The parser lock covers only the collecting and is let go before the server calls.
    const std::lock_guard parsing(ParserLock());
    changes = CollectChanges(owner_, Parser().Entries());
  }
  const bool forRun = KeepsPostsForRun(owner_.kind);
  const bool posts = !changes.postText.IsEmpty();
  const bool cleared = !changes.clearedIds.empty();
  if (posts) {
    if (forRun) {
      pendingPost_ = changes.postText;
    } else {
      // An exception from this call or from the removal below skips the reset of the marks, so the
      // entries stay modified and the next save collects them again.
      ServerCall(link_, u"PostSimpleKeyEntity", changes.postText);
    }
  }
  if (cleared && !forRun) ServerCall(link_, u"DeleteSimpleKeyEntity", StepParamsDeleteRequest(owner_, changes.clearedIds));
  // A run sends its values with its own post, which carries no removal: a
  // cleared stored value would be lost without a word, so it stays changed
  // and the save says so.
  const bool unsent = cleared && forRun;
  // Also reached when the only modified entries have neither a value nor a stored id, since those
  // leave nothing to send.
  if (!posts && !cleared) return false;
  {
    const std::lock_guard parsing(ParserLock());
    // NextParam moves a position kept in the parser, so the walk has to start with First.
    Parser().First();
    while (ParamEntry* entry = Parser().NextParam()) {
      // Only cleared entries with a stored id keep their mark. If a run has one changed and one
      // cleared value, the changed one is reset, as its post is kept, and the cleared one stays
      // modified.
      if (unsent && !entry->hasValue && entry->stepParamId > 0) continue;
      entry->modified = false;
    }
  }
  // Thrown only after the marks are settled and the post text is kept, so the failure concerns the
  // cleared values alone. Save then returns it and the owner gets no event.
  if (unsent) throw CGenException(E_FAIL, kClearedRunValues);
  return true;
}

HRESULT CStepParams::TellOwner(const StepParamOwner& owner, const CRemApiLinkXPtr& link) {
  RefPtr<CProjectData> project;
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  if (!session || FAILED(FindProjectDataOfSession(link, project)) || !project) {
    return Global::MakeQvError(QvOLE_INTERNAL, kNoProjectDataMessage, CLSID_StepParams, IID_IStepParams);
  }
  // The event is addressed to the owner itself, or to the test for a test's own collection. Design
  // step 70 of test 5 gives id 70 with DESSTEPS; the collection of test 5 gives id 5 with TEST.
  const LONG id = owner.key2 != -1 ? owner.key2 : owner.key1;
  const CExtensibleID key(session->DomainName(), session->ProjectName(), id, CBstr(OwnerTableOf(owner.kind)));
  LONG eventValue = kParamDataChanged;
  CBstr text;
  return project->QuerySubscriber(owner.kind, key.ToString(), eventValue, text, nullptr);
}

HRESULT CStepParams::AddParam(BSTR ParamName, BSTR) {
  QV_PARAM_TRACE("AddParam");
  // The parameters of an owner are its test's: a name is checked, but
  // nothing is added that the server could store.
  const HRESULT hr = Guarded([&] { CheckParamText(Text(ParamName)); });
  // A bad name is reported with its own error, ahead of the general refusal below.
  if (FAILED(hr)) return hr;
  return Global::MakeError(E_NOTIMPL, u"Parameters are added to the test, not to its values.", CLSID_StepParams,
                           IID_IStepParams);
}

HRESULT CStepParams::DeleteParam(BSTR) {
  QV_PARAM_TRACE("DeleteParam");
  return Global::MakeError(E_NOTIMPL, u"Parameters are removed from the test, not from its values.",
                           CLSID_StepParams, IID_IStepParams);
}

}  // namespace qv::test_plan
