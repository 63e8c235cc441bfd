// The test factory's binding to its folder, its list requests, fields,
// removal, hidden data, searchability and checked-out count, and the
// objects it makes.
#include "client/entities/test_plan/tests/test_factory.h"

#include <new>

#include "client/core/entities/cache_paths.h"
#include "client/core/entities/created_owner_id.h"
#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/entities/test_plan/tests/data_hiding_rights.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/entities/test_plan/tests/test_wrapper.h"
#include "client/framework/factory_overrides/simple_key_delete.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"

namespace {

// What every test list asks for beyond the table's own fields, in order.
constexpr const char16_t* kTestListFields[] = {
    u"TEST_COVER_COUNT",   u"TEST_EXEC_DATE",      u"TEST_EXEC_TIME", u"TEST_VCS_INFO",   u"TEST_ORG_FULL_PATH",
    u"TS_STEP_PARAMS_DATA", u"ALERT_DATA",         u"HAS_LINKAGE",    u"HAS_TEST_PARAMS", u"TS_CLASS_NAME"};

// The owner folder's first post (its new key text).
constexpr LONG kOwnerCreated = 9;

// Only VT_I4 counts as a number here: a key of VT_I4 12 gives 12 at once. A key of another kind,
// even a VT_I2 or a by-reference number, is first turned into text and parsed as key text.
LONG FolderOfKey(const VARIANT& key) {
  if (key.vt == VT_I4) return key.lVal;
  return CExtensibleID::GetIdFromText(CBstr(CBstr::FromVariant(key)));
}

}  // namespace

// The three interface ids share one pointer, cast by way of IDispatchImpl<ITestFactory2> so that
// the base path is named. No reference is added here, and null means that the id is not one of
// this class's own faces.
IUnknown* CTestFactory::OwnFaceFor(REFIID iid) {
  if (iid == ITestFactory2::kIid || iid == ITestFactory::kIid || iid == IBaseFactoryEx::kIid) {
    return static_cast<ITestFactory2*>(static_cast<IDispatchImpl<ITestFactory2>*>(this));
  }
  return nullptr;
}

// The answer is a copy taken under the lock, so it can be out of date once the folder's first post
// reaches OnNotify. AddNamedItem takes it as the default folder of a new test.
LONG CTestFactory::FolderId() {
  const ScopedLock guard(this);
  return folderId_;
}

HRESULT CTestFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                        const CRemApiLinkXPtr& link) {
  try {
    {
      // The lock covers the assignment alone and is let go before the base initializes. A throw
      // while the key is read is caught below and comes back as an HRESULT.
      const ScopedLock guard(this);
      folderId_ = FolderOfKey(ownerKey);
    }
    return CQvBaseFactory::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
  } catch (...) {
    return FailCaught();
  }
}

LONG CTestFactory::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kOwnerCreated) {
    // The text is parsed before the lock is taken. An id of 0 or less leaves the folder as it was;
    // an id of 42 makes later list requests carry SUBJECT_ID 42. The base gets the event in either
    // case.
    const LONG folderId = CreatedOwnerIdOfText(text);
    const ScopedLock guard(this);
    if (folderId > 0) folderId_ = folderId;
  }
  return CQvBaseFactory::OnNotify(eventValue, text, argument);
}

// The base fills its fields first, then the extra names are put in group 0 in the order of the
// table above. The first failure ends the loop, and the names before it stay set.
HRESULT CTestFactory::FillQvFields() {
  const ScopedLock guard(this);
  HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  for (const char16_t* name : kTestListFields) {
    if (FAILED(hr = SetFieldGroupOfField(CBstr(name), 0))) return hr;
  }
  return S_OK;
}

HRESULT CTestFactory::AddOwnerContext(CFrec& request, const CBstr& filter) {
  const HRESULT hr = CQvBaseFactory::AddOwnerContext(request, filter);
  if (FAILED(hr)) return hr;
  const ScopedLock guard(this);
  // SUBJECT_ID is left out for the whole project (-1) and during FindTestByName, whose filter
  // names the folder itself. With a factory on folder 5 and a test posted in folder 8, sending 5
  // beside the filter's 8 would contradict it. FindTestByName holds this same lock while its flag
  // is set, so other threads never see the flag.
  if (folderId_ != -1 && !lookingUpPostedFolder_) request.AddLong(u"SUBJECT_ID", folderId_);
  if (ignoreDataHiding_) request.Add(u"HIDING", u"Y");
  request.Add(u"HAS_LINKAGE", u"");
  return S_OK;
}

// The server deletes the tests here, before the request is handed back. If the call fails, the
// caller's request is left untouched.
HRESULT CTestFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  CFrec sent;
  sent.Add(u"IDS", ids);
  CBstr answer;
  const HRESULT hr = CallServer(&IQvServerApi::DeleteTest, sent, answer);
  if (FAILED(hr)) return hr;
  // The ids the server removed.
  CFrec read(answer);
  read.ReadRecord();
  // The request is replaced as a whole, so it ends up holding only the ids from the server's
  // answer. With 3,4,5 sent and 3,5 answered, 4 is not passed on as removed.
  request = CFrec();
  request.Add(u"IDS", read.Get(u"IDS"));
  return S_OK;
}

HRESULT CTestFactory::get_IgnoreDataHiding(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IgnoreDataHiding", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  // Even reading the flag needs the right. The result was set to VARIANT_FALSE beforehand, so a
  // refused caller finds that value beside the error.
  if (!UserMayIgnoreDataHiding(Link())) return RefuseDataHiding(SourceGuid(), ITestFactory2::kIid);
  const ScopedLock guard(this);
  *pVal = ignoreDataHiding_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTestFactory::put_IgnoreDataHiding(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_IgnoreDataHiding", this);
  if (!UserMayIgnoreDataHiding(Link())) return RefuseDataHiding(SourceGuid(), ITestFactory2::kIid);
  const ScopedLock guard(this);
  // Only VARIANT_TRUE (-1) turns the flag on; a plain 1 turns it off. AddOwnerContext reads it for
  // each later request.
  ignoreDataHiding_ = newVal == VARIANT_TRUE;
  return S_OK;
}

HRESULT CTestFactory::get_RepositoryStorage(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_RepositoryStorage", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return FailOnThrow([&] {
    const CRemApiLinkXPtr link = Link();
    const std::shared_ptr<CQvUserSession> session = UserSession();
    const RefPtr<CProjectData> project = Project();
    // Both are needed below: the session names the project's folder in the local cache, and the
    // project data holds the repository path.
    if (!session || !project) return Fail(1021, u"Not connected to a project.");
    const CBstr client(GetCacheFolderForLink(link).Str() + u"\\" + session->ProjectFolder().Str() + u"\\Test");
    return CreateExtendedStorage(project->TestRepository, client, link, pVal, true, AutomationFace());
  });
}

HRESULT CTestFactory::get_IsSearchable(VARIANT_BOOL* pResult) {
  if (!pResult) return E_POINTER;
  *pResult = VARIANT_FALSE;
  const std::shared_ptr<CQvUserSession> session = UserSession();
  // Without a session the answer is VARIANT_FALSE with S_OK, not an error as in
  // get_RepositoryStorage.
  if (!session) return S_OK;
  const bool searchable = session->IsSearchableTable(TableName()) || session->IsSearchableTable(CBstr(u"DESSTEPS"));
  *pResult = searchable ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTestFactory::get_CheckedOutEntitiesCount(LONG* NumOfEntities) {
  if (!NumOfEntities) return E_POINTER;
  *NumOfEntities = 0;
  // The count was set to 0 first, so a failed call or a throw turned into an HRESULT leaves the
  // caller with 0.
  return FailOnThrow([&] {
    CFrec request;
    request.AddLong(u"OBJTYPE", TypeCode());
    request.Add(u"TABLE_NAME", TableName());
    CBstr answer;
    const HRESULT hr = CallGenericRecord(*this, CBstr(u"GetCheckedOutCount"), request, answer);
    if (FAILED(hr)) return hr;
    CFrec read(answer);
    read.ReadRecord();
    *NumOfEntities = read.GetLong(u"VC_CHECKED_OUT_COUNT");
    return S_OK;
  });
}

// The entity is only made here; its folder is given later by InitItemSubtype. Running out of
// memory becomes E_OUTOFMEMORY, while other exceptions go on to the caller.
HRESULT CTestFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(
        new SharedEntityRef(std::make_shared<CQvBaseBusinessProcess>(binding, Project(), Link())));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CTestFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = CQvBaseFactory::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  // Once, as the entity is made: a new test takes the folder, no steps and
  // its designer from it. Attaching again on each wrap would undo what the
  // caller set on a new test the cache still holds.
  CQvBaseBusinessProcess* test = TestEntityOf(&item);
  if (!test) return S_OK;
  // The lock is held until the test is attached, so a folder post arriving meanwhile cannot change
  // folderId_ halfway.
  const ScopedLock guard(this);
  return test->AttachToOwner(folderId_);
}

HRESULT CTestFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CTest>(*this, entity, item, WrapperExtensionKindOf(Row()));
}

HRESULT CTestFactory::CreateListFromAnswer(const CBstr& answer, const CBstr& filter, VARIANT* list) {
  if (!list) return E_POINTER;
  // VariantInit does not free what the VARIANT held, so the caller must pass one that owns
  // nothing. It stays VT_EMPTY on each failure below.
  VariantInit(list);
  return FailOnThrow([&] {
    FetchListParams params(filter, CBstr());
    // The fill works over params, so reading the answer comes before MakeList, which builds the
    // list from the same params.
    CFillFieldsParams fill(params, answer);
    HRESULT hr = ReadListAnswer(fill);
    if (FAILED(hr)) return hr;
    CComPtr<IList> made;
    if (FAILED(hr = MakeList(filter, &params, &made))) return hr;
    if (!made) return E_NOINTERFACE;
    list->vt = VT_DISPATCH;
    // Detach passes the list's one reference to the VARIANT, and the caller gives it up with
    // VariantClear.
    list->pdispVal = static_cast<IDispatch*>(made.Detach());
    return S_OK;
  });
}
