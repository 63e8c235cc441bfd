#include "client/framework/link_factories/requirement_counters.h"

#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"

namespace {
constexpr LONG kRequirementType = 7;
}  // namespace

HRESULT TellRequirementCounters(CBaseFactory& factory, const CFrec& answer, std::u16string_view counter, LONG event) {
  CFrec counters;
  answer.GetRecord(u"MORE_INFO", counters);
  if (counters.GetText().IsEmpty()) return S_OK;
  const RefPtr<CProjectData> project = factory.Project();
  const CRemApiLinkXPtr link = factory.Link();
  const auto held = UserSessionOf(link);
  if (!project || !held) return factory.Fail(5010, u"Invalid project data pointer.");
  const CQvUserSession& session = *held;
  while (counters.ReadRecord() == 1) {
    if (!counters.Exists(u"REQID")) continue;
    const CBstr key =
        CExtensibleID(session.DomainName(), session.ProjectName(), counters.GetLong(u"REQID"), CBstr(u"REQ")).ToString();
    LONG told = event;
    CBstr text = counters.Get(counter);
    const LONG result = project->QuerySubscriberOf(CKeyedText{kRequirementType, key}, told, text, nullptr);
    if (result < 0) return result;
  }
  return S_OK;
}
