/*
 * Passes the new counts in a server answer on to the subscribers of each requirement. Both entry
 * points take MORE_INFO out of the answer, return S_OK when it is empty, and need a project and a
 * user session before TellEach walks the records. One uses the factory's project and link, the
 * other finds the project through the link.
 */
#include "client/framework/link_factories/requirement_counters.h"

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"

namespace {
constexpr LONG kRequirementType = 7;
}  // namespace

namespace {

// Tells each requirement of the counters' records its count.
HRESULT TellEach(CProjectData& project, const CQvUserSession& session, CFrec& counters, std::u16string_view counter,
                 LONG event) {
  while (counters.ReadRecord() == 1) {
    if (!counters.Exists(u"REQID")) continue;
    const CBstr key =
        CExtensibleID(session.DomainName(), session.ProjectName(), counters.GetLong(u"REQID"), CBstr(u"REQ")).ToString();
    // Both values are set anew for each record, so nothing the call may write into them reaches
    // the next requirement.
    LONG told = event;
    CBstr text = counters.Get(counter);
    const LONG result = project.QuerySubscriberOf(CKeyedText{kRequirementType, key}, told, text, nullptr);
    if (result < 0) return result;
  }
  return S_OK;
}

}  // namespace

HRESULT TellRequirementCounters(CBaseFactory& factory, const CFrec& answer, std::u16string_view counter, LONG event) {
  CFrec counters;
  answer.GetRecord(u"MORE_INFO", counters);
  if (counters.GetText().IsEmpty()) return S_OK;
  const RefPtr<CProjectData> project = factory.Project();
  const CRemApiLinkXPtr link = factory.Link();
  const auto held = UserSessionOf(link);
  if (!project || !held) return factory.Fail(5010, u"Invalid project data pointer.");
  return TellEach(*project, *held, counters, counter, event);
}

HRESULT TellRequirementCountersOfAnswer(const CRemApiLinkXPtr& link, const CBstr& answerText,
                                        std::u16string_view counter, LONG event) {
  CFrec answer(answerText);
  // A CFrec made from text must be moved to its first record before its fields are read.
  // TellRequirementCounters skips this step because SendCountedRemoval has already done it on the
  // request.
  answer.ReadRecord();
  // The new item's id is read and not needed: the counters are the news.
  answer.GetLong(u"ID");
  CFrec counters;
  answer.GetRecord(u"MORE_INFO", counters);
  if (counters.GetText().IsEmpty()) return S_OK;
  RefPtr<CProjectData> project;
  const auto held = UserSessionOf(link);
  if (FAILED(FindProjectDataOfSession(link, project)) || !project || !held) {
    return Global::MakeQvError(5010, u"Invalid project data pointer.", GUID{}, GUID{});
  }
  return TellEach(*project, *held, counters, counter, event);
}
