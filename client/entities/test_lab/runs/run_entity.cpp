// The run's state: its owner ids, its created-now mark, its field rules,
// and the file storage's parts.
#include "client/entities/test_lab/runs/run_entity.h"

#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/user_session.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_plan/step_params/step_params.h"
#include "client/idl/entity_base.h"
#include "platform/automation/safearray.h"
#include "platform/files/containment.h"

namespace {

// This code and the message below go together: StoreOwnerId reports them for an owner id that is
// not a number or is too small.
constexpr LONG kInvalidKey = 6001;
constexpr UINT kInvalidKeyMessage = 352;
constexpr LONG kReadOnlyField = 11112;
// This and the next two are string table ids, resolved to text once in the constructor.
constexpr UINT kDefaultStatus = 103;
constexpr UINT kDefaultLocation = 500;
constexpr UINT kCancellableStatus = 107;

// Follows one level of reference, the form in which script clients often pass variables. The
// result refers to the caller's own variant, so it must not outlive it.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// Converts by the automation rules, so the text "42" reads as 42. On failure the number is left
// untouched, which is why callers set it to -1 beforehand.
bool ToLong(const VARIANT& value, LONG& number) {
  VARIANT converted;
  VariantInit(&converted);
  const bool read = SUCCEEDED(VariantChangeType(&converted, &Referred(value), 0, VT_I4));
  if (read) number = converted.lVal;
  VariantClear(&converted);
  return read;
}

}  // namespace

// The cast is checked at run time, so a null entity also gives null.
CQvBaseRun* RunOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseRun*>(entity); }

// The three texts are const from here on and can be read without the entity's lock.
CQvBaseRun::CQvBaseRun(std::shared_ptr<CItemBinding> binding, LONG kind, CRemApiLinkXPtr link)
    : CExtensibleFactoryEntity(std::move(binding), kind),
      link_(std::move(link)),
      defaultStatus_(CBstr(qv::core::LoadStringResource(kDefaultStatus))),
      defaultLocation_(CBstr(qv::core::LoadStringResource(kDefaultLocation))),
      cancellableStatus_(CBstr(qv::core::LoadStringResource(kCancellableStatus))) {}

CQvBaseRun::~CQvBaseRun() = default;

HRESULT CQvBaseRun::FailWith(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, TypeInfo().typeGuid, IBaseField::kIid);
}

// Empty when the link has no user session, so a new run then gets an empty tester name.
CBstr CQvBaseRun::ConnectedUser() const {
  const auto session = UserSessionOf(link_);
  return session ? CBstr(session->UserName()) : CBstr();
}

// An ID that does not convert to a number gives -1. The variant is cleared because get_ID may have
// put a string in it.
LONG CQvBaseRun::IdNumber() {
  VARIANT id;
  VariantInit(&id);
  get_ID(&id);
  LONG number = -1;
  if (!ToLong(id, number)) number = -1;
  VariantClear(&id);
  return number;
}

// Returns a copy made under the lock, so the three ids belong to the same moment. It loads
// nothing: ids not read yet are still -1 unless EnsureOwnerIds ran first.
CQvBaseRun::OwnerIds CQvBaseRun::CachedOwnerIds() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return ids_;
}

bool CQvBaseRun::CreatedNow() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return createdNow_;
}

// Both values are read in one hold of the lock, so the key cannot come from before a change and
// the flag from after it.
void CQvBaseRun::KeyAndState(CBstr& key, bool& isNew) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  key = GetKeyText();
  isNew = IsNewEntity();
}

HRESULT CQvBaseRun::EnsureOwnerIds() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return EnsureOwnerIdsLocked();
}

// Must be called with the entity's lock held. A test or instance id counts as unknown up to 0, but
// a test set id only below 0, because 0 is a valid test set. With test 5, test set 0 and instance
// -1, just the instance column is read. Ids read before a failure are kept, so a later call
// resumes at the one that failed.
HRESULT CQvBaseRun::EnsureOwnerIdsLocked() {
  HRESULT hr = S_OK;
  if (ids_.test <= 0) {
    LONG id = -1;
    if (FAILED(hr = GetFieldLong(CBstr(RUN_TEST_ID), &id))) return hr;
    ids_.test = id;
  }
  if (ids_.testSet < 0) {
    LONG id = -1;
    if (FAILED(hr = GetFieldLong(CBstr(RUN_CYCLE), &id))) return hr;
    ids_.testSet = id;
  }
  if (ids_.instance <= 0) {
    LONG id = -1;
    if (FAILED(hr = GetFieldLong(CBstr(RUN_TEST_INSTANCE_UNIQUE_ID), &id))) return hr;
    ids_.instance = id;
  }
  return S_OK;
}

// The whole array is checked and converted before any member changes, so bad owner data leaves the
// run as it was.
HRESULT CQvBaseRun::AttachToOwner(const VARIANT& ownerData) {
  const VARIANT& data = Referred(ownerData);
  if (data.vt != (VT_ARRAY | VT_VARIANT) || !data.parray) return E_INVALIDARG;
  LONG values[4] = {-1, -1, -1, -1};
  LONG low = 0;
  LONG high = -1;
  HRESULT hr = SafeArrayGetLBound(data.parray, 1, &low);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(data.parray, 1, &high);
  if (FAILED(hr)) return hr;
  // The count comes from both bounds, as the array need not start at 0: bounds 1 to 4 give 4 and
  // pass, 0 to 2 give 3 and are refused. Elements past the fourth are ignored.
  if (high - low + 1 < 4) return E_INVALIDARG;
  for (LONG i = 0; i < 4; ++i) {
    LONG index = low + i;
    VARIANT element;
    VariantInit(&element);
    if (FAILED(hr = SafeArrayGetElement(data.parray, &index, &element))) return hr;
    const bool read = ToLong(element, values[i]);
    VariantClear(&element);
    if (!read) return E_INVALIDARG;
  }
  // Fetched before the lock is taken, so the session is not asked while the entity is locked.
  const CBstr tester = ConnectedUser();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // values[2], the instance number, has to convert like the others but is not kept; the cached
  // instance is the unique id in values[3].
  ids_.test = values[0];
  ids_.testSet = values[1];
  ids_.instance = values[3];
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // The cached ids are set for every run, but the fields are filled only for a virtual one; a
  // posted run keeps its own tester, location and status.
  if (isVirtual != VARIANT_TRUE) return S_OK;
  SetLoadedFieldValue(CBstr(RUN_CYCLE), CBstr(ids_.testSet));
  SetLoadedFieldValue(CBstr(RUN_TEST_ID), CBstr(ids_.test));
  SetLoadedFieldValue(CBstr(RUN_TEST_INSTANCE_UNIQUE_ID), CBstr(ids_.instance));
  SetFieldValueKeepOriginal(CBstr(RUN_TESTER_NAME), tester);
  SetFieldValueKeepOriginal(CBstr(RUN_PATH), defaultLocation_);
  SetFieldValueKeepOriginal(CBstr(RUN_STATUS), defaultStatus_);
  return S_OK;
}

// Needs the entity's lock and one of the three owner columns, since anything but the test set and
// test columns is taken as the instance. The lowest value allowed is 0 for the test set and 1 for
// the others, matching what EnsureOwnerIdsLocked treats as known. The cached id and the field
// change together so that they agree.
HRESULT CQvBaseRun::StoreOwnerId(const CBstr& column, const VARIANT& value) {
  LONG number = -1;
  const bool isCycle = column.EqualsNoCase(CBstr(RUN_CYCLE));
  if (!ToLong(value, number) || number < (isCycle ? 0 : 1)) return FailWith(kInvalidKey, kInvalidKeyMessage);
  if (isCycle) {
    ids_.testSet = number;
  } else if (column.EqualsNoCase(CBstr(RUN_TEST_ID))) {
    ids_.test = number;
  } else {
    ids_.instance = number;
  }
  SetLoadedFieldValue(column, CBstr(number));
  return S_OK;
}

HRESULT CQvBaseRun::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  // Not a real column: putting this name is what sets the mark, the value is not looked at, and
  // the base never sees it.
  if (name.EqualsNoCase(CBstr(u"IS_CREATED_NOW"))) {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    createdNow_ = true;
    return S_OK;
  }
  const bool ownerColumn = name.EqualsNoCase(CBstr(RUN_CYCLE)) || name.EqualsNoCase(CBstr(RUN_TEST_ID)) ||
                           name.EqualsNoCase(CBstr(RUN_TEST_INSTANCE_UNIQUE_ID));
  if (ownerColumn) {
    // One hold of the lock covers both the virtual check and the store, so the run's state cannot
    // change between them under the same lock. For a run that is not virtual, the put falls
    // through to the base.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    get_Virtual(&isVirtual);
    if (isVirtual == VARIANT_TRUE) {
      // The caller may spell the name in any case; the field is stored under the table's own
      // spelling.
      const CBstr column = name.EqualsNoCase(CBstr(RUN_CYCLE))     ? CBstr(RUN_CYCLE)
                           : name.EqualsNoCase(CBstr(RUN_TEST_ID)) ? CBstr(RUN_TEST_ID)
                                                                   : CBstr(RUN_TEST_INSTANCE_UNIQUE_ID);
      return StoreOwnerId(column, value);
    }
  }
  if (name.EqualsNoCase(CBstr(RUN_PATH))) {
    // The server chose where a posted run keeps its results; a client that
    // moved it could point the run's storage anywhere.
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    get_Virtual(&isVirtual);
    if (isVirtual != VARIANT_TRUE) {
      CBstr current;
      // A posted run that still has the default or an empty location may be given one; once it has
      // another, the put is refused with 11112. The origin of the put makes no difference.
      if (SUCCEEDED(GetFieldString(CBstr(RUN_PATH), current)) && !current.IsEmpty() && current != defaultLocation_) {
        return Global::MakeQvError(kReadOnlyField, u"The field RN_PATH is read-only once the run has a location.",
                                   TypeInfo().typeGuid, IBaseField::kIid);
      }
    }
  }
  return CExtensibleFactoryEntity::put_Field(name, value, wrapper, origin);
}

HRESULT CQvBaseRun::GetResultLocation(CBstr& location) {
  location = CBstr();
  const HRESULT hr = GetFieldString(CBstr(RUN_PATH), location);
  // Other success codes are folded into S_OK, so callers see either a failure or S_OK.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CQvBaseRun::LoadOwnAlerts(const CRemApiLinkXPtr&) {
  CBstr data;
  LONG id = -1;
  {
    // The alert text and the run's ID are read in one hold. The block ends before LoadAlerts, so
    // the entity's lock is not held by this method while the alerts are built.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    const HRESULT hr = GetFieldString(CBstr(u"ALERT_DATA"), data);
    if (FAILED(hr)) return hr;
    id = IdNumber();
  }
  return LoadAlerts(CBstr(RUN_TABLE), id, -1, -1, data);
}

// For the location "D:\results\r12", run 12, client path "C:\t\5\" and server path "D:\tests\5",
// the client folder is "C:\t\5\Run_12" and the root "D:\tests\5\r12". The client folder is named
// after the ID and the root after the location, so the two last parts need not match. Both outputs
// are emptied first and stay empty when the location is refused.
HRESULT RunStorageParts(const CBstr& testClientPath, const CBstr& testServerPath, const CBstr& location, LONG runId,
                        CBstr& clientPath, CBstr& root) {
  clientPath = CBstr();
  root = CBstr();
  const std::u16string_view whole = location.View();
  const std::size_t slash = whole.rfind(u'\\');
  const std::u16string_view last = slash == std::u16string_view::npos ? whole : whole.substr(slash + 1);
  // The location is the server's folder of the results, absolute as the
  // repository needs it; its last part names the folder below the test's
  // storage (and in the run cache), so never a parent or a stream, and no
  // step of the whole leads up out of the folder it names.
  if (qv::sys::CheckSingleName(last) != qv::sys::PathRefusal::kNone ||
      qv::sys::CheckServerFolder(whole) != qv::sys::PathRefusal::kNone) {
    return E_INVALIDARG;
  }
  std::u16string client(testClientPath.View());
  // The empty check has to come first, because back() on an empty string is undefined.
  if (!client.empty() && client.back() == u'\\') client.pop_back();
  client += u"\\Run_";
  client += CBstr(runId).Str();
  clientPath = CBstr(client);
  std::u16string server(testServerPath.View());
  // The part taken starts at the last backslash, which thus serves as the separator after the
  // server path.
  server += slash == std::u16string_view::npos ? std::u16string(whole) : std::u16string(whole.substr(slash));
  root = CBstr(server);
  return S_OK;
}
