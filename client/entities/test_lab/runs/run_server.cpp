// What a run sends the server and hears back: its read and lock (naming
// its owner ids), its post record, and the event its test instance sends
// when it gets its key.
#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/os_info.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/test_lab/runs/run_entity.h"
#include "client/entities/test_lab/test_sets/server_call.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kOwnerGotId = 9;
constexpr LONG kRequiredField = 1307;
constexpr UINT kRequiredMessage = 254;

}  // namespace

HRESULT CQvBaseRun::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = true;
  answer = CBstr();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  CFrec prepared(request);
  prepared.ReadRecord();
  CFrec asked;
  for (int i = 0; i < prepared.GetCount(); ++i) asked.Add(prepared.GetNameAt(i), prepared.GetValueAt(i));
  // The ids as the run holds them: a read is how unknown ones are learnt.
  asked.AddLong(u"TESTSET", ids_.testSet);
  asked.AddLong(u"TESTID", ids_.test);
  asked.AddLong(u"TEST_INSTANCE", ids_.instance);
  asked.Set(u"HAS_LINKAGE", u"");
  try {
    CallServerMember(link_, &IQvServerApi::GetRunValue, asked, answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}

HRESULT CQvBaseRun::AddLockRequestEntries(CFrec& request) {
  const HRESULT hr = EnsureOwnerIdsLocked();
  if (FAILED(hr)) return hr;
  request.AddLong(u"TESTSET", ids_.testSet);
  request.AddLong(u"TESTKEY", ids_.test);
  request.AddLong(u"TEST_INSTANCE", ids_.instance);
  return S_OK;
}

LONG CQvBaseRun::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue != kOwnerGotId) return CExtensibleFactoryEntity::OnNotify(eventValue, text, argument);
  const qv::sys::CriticalSectionLock guard(EntityLock());
  ClearHasVirtualFather();
  LONG testSet = -1;
  LONG test = -1;
  LONG instance = -1;
  ParseTildeTriple(text, testSet, test, instance);
  ids_.testSet = testSet;
  ids_.test = test;
  ids_.instance = instance;
  SetLoadedFieldValue(CBstr(RUN_TEST_ID), CBstr(test));
  SetLoadedFieldValue(CBstr(RUN_CYCLE), CBstr(testSet));
  SetLoadedFieldValue(CBstr(RUN_TEST_INSTANCE_UNIQUE_ID), CBstr(instance));
  return S_OK;
}

HRESULT CQvBaseRun::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // Nothing to send: the base answers as for any entity.
  if (isVirtual != VARIANT_TRUE && !AnyModified()) return CExtensibleFactoryEntity::BuildPostRecordLocked(inRecord, record);
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  CBstr location;
  HRESULT hr = GetFieldString(CBstr(RUN_PATH), location);
  if (FAILED(hr)) return hr;
  // The location travels as LOCATION only.
  post.Set(u"LOCATION", location);
  ClearFieldModified(CBstr(RUN_PATH));
  const std::u16string_view required = qv::core::LoadStringResource(kRequiredMessage);
  if (isVirtual == VARIANT_TRUE) {
    if (ids_.test < 1 || ids_.testSet < 0 || ids_.instance < 1) {
      return Fail(kRequiredField, required, RUN_TEST_ID);
    }
    post.AddLong(u"TESTKEY", ids_.test);
    post.AddLong(u"TESTSET", ids_.testSet);
    post.AddLong(u"TEST_INSTANCE", ids_.instance);
    CBstr osText;
    if (FAILED(hr = GetOsInfoRecord(osText))) return hr;
    CFrec os(osText);
    os.ReadRecord();
    for (int i = 0; i < os.GetCount(); ++i) {
      // Straight into the field map, as changes: the client-machine columns
      // go out with the run's other values but are not the client's to
      // check against its own rules.
      SetFieldValueKeepOriginal(os.GetNameAt(i), os.GetValueAt(i));
    }
    CBstr name;
    if (FAILED(hr = GetFieldString(CBstr(RUN_RUN_NAME), name))) return hr;
    if (name.IsEmpty()) return Fail(kRequiredField, required, RUN_RUN_NAME);
    post.Set(u"NAME", name);
    CBstr tester;
    if (FAILED(hr = GetFieldString(CBstr(RUN_TESTER_NAME), tester))) return hr;
    post.Set(u"TESTER", tester.IsEmpty() ? ConnectedUser() : tester);
  } else {
    if (FAILED(hr = EnsureOwnerIdsLocked())) return hr;
    post.AddLong(u"TESTKEY", ids_.test);
    post.AddLong(u"TESTSET", ids_.testSet);
    post.AddLong(u"TEST_INSTANCE", ids_.instance);
  }
  return CExtensibleFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}

HRESULT CQvBaseRun::_DoPost_(const CBstr& record, CBstr& answer, LONG flag) {
  const HRESULT hr = CExtensibleFactoryEntity::_DoPost_(record, answer, flag);
  if (SUCCEEDED(hr)) {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    createdNow_ = false;
  }
  return hr;
}
