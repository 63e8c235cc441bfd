// The test entity's own rules beside the entity base: attaching to its
// folder, the checks and rewrites of a put, the creation record, the read
// requests, the rename told to the test instances, and the test's parts.
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/entities/test_plan/tests/test_parts.h"

#include <string>

#include "client/core/entities/created_owner_id.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/text/wide_space.h"
#include "client/framework/link_factories/link_factory.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"
#include "platform/system/debug_output.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kTestCreateError = 1281;
constexpr LONG kTestRepositoryError = 1284;
// The project's caches of a table: objects, field values and lists.
constexpr LONG kAllCaches = 7;

// Strips wide spaces from both ends; inner ones stay, and a text of nothing but spaces becomes
// empty.
CBstr Trimmed(const CBstr& text) {
  std::u16string_view view = text.View();
  while (!view.empty() && qv::core::IsWideSpace(view.front())) view.remove_prefix(1);
  while (!view.empty() && qv::core::IsWideSpace(view.back())) view.remove_suffix(1);
  return CBstr(view);
}

// The request text with the items a test's read adds.
CBstr WithReadItems(const CBstr& request, bool ignoreHiding) {
  CFrec record(request);
  record.ReadRecord();
  if (ignoreHiding) record.Set(u"HIDING", u"Y");
  // Added to the request with no value, whatever the hiding flag says; GetHasOthersLinkage takes
  // its answer from the field of the same name.
  record.Set(u"HAS_LINKAGE", u"");
  return record.WriteText();
}

}  // namespace

HRESULT GetFactoryItemById(LONG id, IDispatch** item, const CRemApiLinkXPtr& link) {
  if (!item) return E_POINTER;
  *item = nullptr;
  CRemApiLinkXPtr kept = link;
  CComPtr<IDispatch> factory;
  HRESULT hr = kept.GetTestFactory(&factory);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> tests;
  // A success without a factory becomes E_NOINTERFACE, so the caller never sees success with a
  // null item from this step.
  if (!factory || FAILED(hr = factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&tests)))) {
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  return tests->get_Item(key, item);
}

// A null entity gives null as well, so callers need one test for both cases.
CQvBaseBusinessProcess* TestEntityOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseBusinessProcess*>(entity); }

CQvBaseBusinessProcess::CQvBaseBusinessProcess(std::shared_ptr<CItemBinding> binding, RefPtr<CProjectData> project,
                                               CRemApiLinkXPtr link)
    : CExtensibleFactoryEntity(std::move(binding), kTypeCode), project_(std::move(project)), link_(std::move(link)) {}

LONG CQvBaseBusinessProcess::SubjectId() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return subjectId_;
}

bool CQvBaseBusinessProcess::IgnoreDataHiding() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return ignoreDataHiding_;
}

// Changes what later requests ask for: OfferFetch passes the flag to WithReadItems. Values already
// loaded are not read again by this call.
void CQvBaseBusinessProcess::SetIgnoreDataHiding(bool ignore) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  ignoreDataHiding_ = ignore;
}

LONG CQvBaseBusinessProcess::CoverCount() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return coverCount_;
}

HRESULT CQvBaseBusinessProcess::AttachToOwner(LONG folderId) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // The folder id is kept for stored tests too, but the column values below are set just for new
  // ones.
  subjectId_ = folderId;
  if (!IsNewEntity()) return S_OK;
  if (subjectId_ != -1) SetLoadedFieldValue(CBstr(u"TS_SUBJECT"), CBstr(subjectId_));
  SetLoadedFieldValue(CBstr(u"TS_STEPS"), CBstr(u"0"));
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link_);
  // The folder and the step count are already set by now and stay set when this fails.
  if (!session) return Fail(1021, u"Not connected to a project.");
  SetFieldValueKeepOriginal(CBstr(u"TS_RESPONSIBLE"), session->UserName());
  return S_OK;
}

void CQvBaseBusinessProcess::TakeCreatedFolder(const CBstr& text) {
  const LONG folderId = CreatedOwnerIdOfText(text);
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // A stored test, or a text that yields no positive id, leaves the folder unchanged. For a new
  // test under temporary folder -5, a text naming 120 sets both subjectId_ and TS_SUBJECT to 120,
  // and BuildPostRecordLocked then sends 120 as SUBJECT.
  if (!IsNewEntity() || folderId <= 0) return;
  subjectId_ = folderId;
  SetLoadedFieldValue(CBstr(u"TS_SUBJECT"), CBstr(folderId));
}

// The lock is held from the read to the store, so two events that change the same counter cannot
// overwrite each other's result.
HRESULT CQvBaseBusinessProcess::AddToLongField(const CBstr& column, LONG delta) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  LONG value = 0;
  const HRESULT hr = GetFieldLong(column, &value);
  const LONG sum = value + delta;
  // Counts do not go below zero: a value of 2 with a delta of -3 gives -1, and 0 is stored.
  SetLoadedFieldValue(column, CBstr(sum < 0 ? 0L : sum));
  return hr;
}

HRESULT CQvBaseBusinessProcess::GetVersionNumber(LONG* number) {
  if (!number) return E_POINTER;
  return GetFieldLong(CBstr(u"TS_VC_VERSION_NUMBER"), number);
}

HRESULT CQvBaseBusinessProcess::RefreshEx() {
  if (project_) project_->ClearCaches(link_.LinkId(), CBstr(u"DESSTEPS"), kAllCaches);
  // The alerts are reset whether or not the refresh succeeds, and the caller gets the refresh's
  // result.
  const HRESULT hr = Refresh();
  ResetAlerts();
  return hr;
}

// Turns a given path into one relative to the repository. With the repository "X:\Repo\", the path
// "x:\repo\Plan\Login\" loses its final separator, then the repository prefix and the separator
// after it, which leaves "Plan\Login". A path that does not begin with the repository keeps its
// text apart from one final separator.
HRESULT CQvBaseBusinessProcess::CheckedPath(const CBstr& given, CBstr& path) {
  std::u16string text(given.View());
  // A trailing separator goes (the text is whole characters, so no
  // double-byte character can end in one).
  if (!text.empty() && text.back() == u'\\') text.pop_back();
  // The repository path as the session gives it may end in a separator:
  // the test's path is what follows it, without the separator between.
  std::u16string_view repository = project_ ? project_->TestRepository.View() : std::u16string_view();
  while (!repository.empty() && repository.back() == u'\\') repository.remove_suffix(1);
  if (!repository.empty() && StartsWithNoCase(text, repository)) {
    text.erase(0, repository.size());
    if (!text.empty() && text.front() == u'\\') text.erase(0, 1);
  }
  // Reached by the repository path itself and by a lone "\": neither leaves a folder for the test.
  if (text.empty()) {
    return Fail(kTestRepositoryError, u"The specified test path is the main Test Repository path.");
  }
  path = CBstr(text);
  return S_OK;
}

HRESULT CQvBaseBusinessProcess::SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                              PutOrigin origin) {
  try {
    if (name.EqualsNoCase(CBstr(u"TS_PATH"))) {
      const CBstr given(CBstr::FromVariant(value));
      // An empty path skips the check, which would refuse it, and is stored as given by the call
      // at the end, so a path can be cleared.
      if (!given.IsEmpty()) {
        CBstr path;
        const HRESULT hr = CheckedPath(given, path);
        if (FAILED(hr)) return hr;
        VARIANT changed;
        VariantInit(&changed);
        path.CopyToVariant(&changed);
        const HRESULT stored = CExtensibleFactoryEntity::SetFieldValue(name, changed, wrapper, origin);
        VariantClear(&changed);
        return stored;
      }
    } else if (name.EqualsNoCase(CBstr(u"TS_NAME"))) {
      const CBstr given(CBstr::FromVariant(value));
      // Tested before trimming, and refused instead of rewritten, so the name stored before stays
      // in place.
      if (given.Find(u'\\') >= 0) return Fail(kTestCreateError, u"The character '\\' is not allowed.");
      VARIANT changed;
      VariantInit(&changed);
      Trimmed(given).CopyToVariant(&changed);
      const HRESULT stored = CExtensibleFactoryEntity::SetFieldValue(name, changed, wrapper, origin);
      VariantClear(&changed);
      return stored;
    } else if (name.EqualsNoCase(CBstr(u"TS_TYPE"))) {
      // The template flag is read first, the test read from the server when
      // it was not yet.
      bool isTemplate = false;
      const HRESULT hr = GetFieldBool(CBstr(u"TS_TEMPLATE"), &isTemplate);
      // A failed read stops the put before the type is stored.
      if (FAILED(hr)) return hr;
    }
    return CExtensibleFactoryEntity::SetFieldValue(name, value, wrapper, origin);
  } catch (const qv::ComError& error) {
    // Errors thrown by the calls above end here as a result code with error information, so that
    // no C++ exception of this kind leaves the method.
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
}

HRESULT CQvBaseBusinessProcess::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // Other tests go straight to the base; the items set below belong to the creation record alone.
  if (isVirtual != VARIANT_TRUE) return CExtensibleFactoryEntity::BuildPostRecordLocked(inRecord, record);
  record = CBstr();
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  // -1 means no folder, and the record then gets no SUBJECT from here.
  if (subjectId_ != -1) post.Set(u"SUBJECT", CBstr(subjectId_));
  const CBstr columns[] = {CBstr(u"TS_TYPE"), CBstr(u"TS_NAME"), CBstr(u"TS_RESPONSIBLE")};
  CBstr values[3];
  // All three values are read before the loop below clears any modified mark, so a failed read
  // leaves the marks as they were.
  for (int i = 0; i < 3; ++i) {
    const HRESULT hr = GetFieldString(columns[i], values[i]);
    if (FAILED(hr)) return hr;
  }
  post.Set(u"TYPE", values[0]);
  post.Set(u"NAME", values[1]);
  post.Set(u"TESTER", values[2]);
  // The record names them itself: they do not appear again among the new
  // values.
  for (const CBstr& column : columns) ClearFieldModified(column);
  return CExtensibleFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}

HRESULT CQvBaseBusinessProcess::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  // Set before anything can fail, so an error below is also reported as the outcome of a handled
  // read.
  handled = true;
  answer = CBstr();
  const CBstr sent = WithReadItems(request, ignoreDataHiding_);
  CFrec asked(sent);
  asked.ReadRecord();
  try {
    // A stored version or a baseline of the test is read from its history.
    if (asked.Exists(u"VERSION_NUMBER") || asked.Exists(u"BASELINE_ID")) {
      answer = NamedServerCall(link_, u"GetHistTestValue", sent);
      return S_OK;
    }
    IQvServerApi* server = link_.operator->();
    const qv::core::InText text(sent);
    qv::core::OutText received;
    // A failed call is thrown, so both kinds of read report failure through the one handler below.
    qv::ThrowIfFailed(server->GetTestValue(text, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
}

HRESULT CQvBaseBusinessProcess::OfferPostAnswer(const CBstr&, IDispatch*, bool& handled) {
  handled = false;
  // Cleared first, so a rename noted by an earlier post cannot be told again by this one.
  renamePending_ = false;
  if (!IsFieldModified(CBstr(u"TS_NAME"))) return S_OK;
  const HRESULT hr = GetFieldString(CBstr(u"TS_NAME"), renamedTo_);
  if (FAILED(hr)) {
    handled = true;
    return hr;
  }
  // The name is only noted here. TellRename sends it from OnPostedUnlocked, once the entity's lock
  // is released.
  renamePending_ = true;
  return S_OK;
}

HRESULT CQvBaseBusinessProcess::LockObject(VARIANT_BOOL* changed) {
  if (changed) *changed = VARIANT_FALSE;
  // Without an installed part the test is locked alone. With one, the part goes first, and its
  // failure returns before the test itself is locked.
  if (const std::shared_ptr<ITestBusinessProcessPart> part = TestBusinessProcessPart()) {
    const HRESULT hr = part->ForwardLock(*this, link_, true);
    if (FAILED(hr)) return hr;
  }
  return CExtensibleFactoryEntity::LockObject(changed);
}

HRESULT CQvBaseBusinessProcess::UnLockObject() {
  // The part goes first here too, so when it fails the test keeps its lock.
  if (const std::shared_ptr<ITestBusinessProcessPart> part = TestBusinessProcessPart()) {
    const HRESULT hr = part->ForwardLock(*this, link_, false);
    if (FAILED(hr)) return hr;
  }
  return CExtensibleFactoryEntity::UnLockObject();
}

HRESULT CQvBaseBusinessProcess::OnPostedUnlocked(HRESULT result) {
  // The post let go of the flow's lock on the server, its component's
  // with it: the component forgets it too. The post's answer is applied
  // already, so a failure here is reported and the rename still told.
  HRESULT afterPost = S_OK;
  if (SUCCEEDED(result)) {
    if (const std::shared_ptr<ITestBusinessProcessPart> part = TestBusinessProcessPart()) {
      afterPost = part->AfterPost(*this, link_);
    }
  }
  // Called after a failed post as well, because TellRename must then drop the pending rename.
  const HRESULT told = TellRename(result);
  // The part's failure takes precedence over the result of telling the rename.
  return FAILED(afterPost) ? afterPost : told;
}

HRESULT CQvBaseBusinessProcess::TellRename(HRESULT result) {
  CBstr name;
  {
    // The flag is cleared and the name copied in one step under the lock, and the notification
    // runs without it. Holding the lock while dependents are told could deadlock if one of them
    // needs this entity from another thread.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (!renamePending_) return result;
    renamePending_ = false;
    name = renamedTo_;
  }
  // The flag is already cleared, so the rename of a failed post is dropped and not told after a
  // later one.
  if (FAILED(result)) return result;
  CFrec renamed;
  renamed.Add(u"TS_NAME", name);
  CBstr text = renamed.WriteText();
  // The two twelves differ in meaning: the first is the event code, while kTestInstanceType, also
  // 12, selects the dependents to tell.
  const HRESULT told = NotifyDependents(12, text, kTestInstanceType);
  // Only a failure replaces the post's result; a success code other than S_OK from the telling is
  // not passed on.
  return FAILED(told) ? told : result;
}

void CQvBaseBusinessProcess::DebugDump() {
  if (!qv::sys::DebugOutputWanted()) return;
  CBstr name;
  CBstr value;
  int group = 0;
  // For any answer but 1 the name stays empty and the line is still written.
  if (GetValueAndGroup(CBstr(u"TS_NAME"), value, group) == 1) name = value;
  // Inside CDATA a name containing "<" or "&" needs no escaping.
  const std::string line = "<CBase><![CDATA[TS_NAME = " + qv::text::Utf16ToUtf8(name.View()) + "]]></CBase>\r\n";
  OutputDebugStringA(line.c_str());
}

CBstr CQvBaseBusinessProcess::KeyOrIdText() {
  VARIANT id;
  VariantInit(&id);
  get_ID(&id);
  const CBstr text(CBstr::FromVariant(id));
  VariantClear(&id);
  return text;
}

HRESULT CQvBaseBusinessProcess::LoadOwnAlerts(const CRemApiLinkXPtr&) {
  CBstr data;
  const HRESULT hr = GetFieldString(CBstr(u"ALERT_DATA"), data);
  // Returns before LoadAlerts is called, so a failed read is not taken for a test without alerts.
  if (FAILED(hr)) return hr;
  return LoadAlerts(CBstr(u"TEST"), StrToLong(KeyOrIdText().View()), -1, -1, data);
}

HRESULT CQvBaseBusinessProcess::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // A new factory on every request, made with no lock held (making one takes
  // its own lock, which comes before the entity's). One kept by the entity
  // would be let go wherever the project's object cache lets the entity go,
  // under the project store's lock, which comes after a factory's.
  VARIANT key;
  VariantInit(&key);
  get_ID(&key);
  const HRESULT hr = CreateLinkFactory(u"CAll2BugLinkFactory", kTypeCode, key, IsNewEntity(), TableName(), link,
                                       factory);
  // The key must outlive the call that uses it, and is cleared on success and failure alike.
  VariantClear(&key);
  return hr;
}

HRESULT CQvBaseBusinessProcess::GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr&) {
  return get_LinkFactory(factory);
}

HRESULT CQvBaseBusinessProcess::GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch*, const CRemApiLinkXPtr&) {
  if (!linked) return E_POINTER;
  *linked = VARIANT_FALSE;
  bool has = false;
  const HRESULT hr = GetFieldBool(CBstr(u"HAS_LINKAGE"), &has);
  // A failed read leaves the answer at VARIANT_FALSE, so callers must check the result before
  // trusting a "no".
  if (SUCCEEDED(hr)) *linked = has ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}
