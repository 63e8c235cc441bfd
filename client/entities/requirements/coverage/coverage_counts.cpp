/*
 * Carries the counts in a server answer to the cached objects they belong to. ParseCoverAnswer
 * walks the records and picks the receiver; a receiver other than the owner is addressed by a key
 * that TellCoverCount derives from the owner's, and both ways end in TellOwnerCoverCount, which
 * queries the project's subscribers.
 */
#include "client/entities/requirements/coverage/coverage_counts.h"

#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/entities/requirements/coverage/coverage_columns.h"

using namespace qv::coverage;

HRESULT TellOwnerCoverCount(const RefPtr<CProjectData>& project, LONG type, const CBstr& key, const CBstr& count) {
  if (!project) return S_OK;
  // Local copies, because the query takes the event and text by reference.
  LONG event = kCoverCountChanged;
  CBstr text = count;
  const LONG answered = project->QuerySubscriberOf(CKeyedText{type, key}, event, text, nullptr);
  // Only a negative answer is a failure; a positive one is returned as S_OK.
  return answered < 0 ? answered : S_OK;
}

HRESULT TellCoverCount(const RefPtr<CProjectData>& project, const CRemApiLinkXPtr& link, const CBstr& ownerKey,
                       LONG type, std::u16string_view table, LONG id, const CBstr& count) {
  std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKey);
  if (!key) {
    const auto session = UserSessionOf(link);
    if (!session) return S_OK;
    key = std::make_unique<CExtensibleID>(session->DomainName(), session->ProjectName(), id, CBstr(table));
  }
  // From the key of test 5, requirement 12 is reached by changing only type and id; the rest of
  // the key stays.
  key->SetType(CBstr(table));
  key->SetId(id);
  return TellOwnerCoverCount(project, type, key->ToString(), count);
}

HRESULT ParseCoverAnswer(const CBstr& answer, LONG* order, bool requirementSide, LONG ownerType,
                         const CBstr& ownerKey, const RefPtr<CProjectData>& project, const CRemApiLinkXPtr& link) {
  CFrec reply(answer);
  reply.ReadRecord();
  if (order) *order = reply.Exists(u"ID") ? reply.GetLong(u"ID") : 0;
  CFrec counters;
  reply.GetRecord(u"MORE_INFO", counters);
  if (counters.GetText().IsEmpty()) return S_OK;
  while (counters.ReadRecord() == 1) {
    HRESULT hr = S_OK;
    if (counters.Exists(u"REQID")) {
      hr = TellCoverCount(project, link, ownerKey, kRequirementType, u"REQ", counters.GetLong(u"REQID"),
                          counters.Get(REQ_COVER_COUNT));
    } else if (!requirementSide) {
      // A record without REQID is the owner's own here, and the owner's type decides which counter
      // it holds.
      const OLECHAR* counter = ownerType == kTestInstanceType ? TSTEST_COVER_COUNT : TEST_COVER_COUNT;
      hr = TellOwnerCoverCount(project, ownerType, ownerKey, counters.Get(counter));
    } else if (counters.Exists(u"TESTID")) {
      hr = TellCoverCount(project, link, ownerKey, kTestType, u"TEST", counters.GetLong(u"TESTID"),
                          counters.Get(TEST_COVER_COUNT));
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
