/*
 * Answers requests for a history itself and passes the other entity calls on to the subsystems
 * that were installed before. Installing wraps whatever is in place at that moment, so it has to
 * come after the subsystems it is to pass calls on to.
 */
#include "client/entities/defects/audit/history_subsystems.h"

#include "client/entities/defects/audit/history.h"

namespace qv::audit {

CHistorySubsystems::CHistorySubsystems(std::shared_ptr<IEntitySubsystems> before) : before_(std::move(before)) {}

HRESULT CHistorySubsystems::CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText,
                                          IDispatch** history) {
  // The empty second id means that no planning test is named.
  return CHistory::Create(table, keyText, CBstr(), link, history);
}

HRESULT CHistorySubsystems::RelatedData(CProjectData& project, const CBstr& keyText, LONG code, CBstr& text) {
  return before_->RelatedData(project, keyText, code, text);
}

HRESULT CHistorySubsystems::RelatedDataAt(CProjectData& project, const CBstr& keyText, LONG code, LONG index,
                                          CBstr& text) {
  return before_->RelatedDataAt(project, keyText, code, index, text);
}

HRESULT CHistorySubsystems::ApplicationAreaOffset(IUnknown* entity, LONG& offset) {
  return before_->ApplicationAreaOffset(entity, offset);
}

bool CHistorySubsystems::WorkflowMode(const CRemApiLinkXPtr& link) { return before_->WorkflowMode(link); }

void InstallHistorySubsystems() {
  // The argument is evaluated first, so the new object holds its predecessor and not itself.
  InstallEntitySubsystems(std::make_shared<CHistorySubsystems>(EntitySubsystems()));
}

}  // namespace qv::audit
