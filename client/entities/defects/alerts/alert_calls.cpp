/*
 * Carries the alert objects' requests to the server and to the project data behind the link.
 * AlertCall runs whichever server method it is given and raises failures, whereas the project
 * helpers find the session's project first and answer with an HRESULT, or do nothing, when there
 * is none.
 */
#include "client/entities/defects/alerts/alert_calls.h"

#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "platform/errors/com_error.h"

namespace qv::alerts {

CBstr AlertCall(const CRemApiLinkXPtr& link, AlertOperation operation, const CBstr& request) {
  IQvServerApi4* server = link.operator->();
  const qv::core::InText sent(request);
  qv::core::OutText received;
  // The operation is a pointer to a member function, so one body serves each alert call with the
  // same two parameters.
  qv::ThrowIfFailed((server->*operation)(sent, received.Out()));
  CBstr answer;
  received.MoveTo(answer);
  return answer;
}

CBstr SessionUserName(const CRemApiLinkXPtr& link) {
  CRemApiContext* context = link.Context();
  if (!context || !context->userSession) return CBstr();
  const auto held = context->userSession.Get();
  return held->UserName();
}

void ReleaseKeptAlertManager(const CRemApiLinkXPtr& link) {
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  // Without a project there is no kept manager to drop, so a failed look-up is passed over.
  if (SUCCEEDED(FindProjectDataOfSession(link, project)) && project) project->ReleaseAlertManager();
}

HRESULT CheckCanRemoveAlerts(const CRemApiLinkXPtr& link) {
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  // A look-up that succeeds but finds nothing must not pass for permission, so a missing project,
  // or missing permissions below, gives E_FAIL.
  if (!project) return E_FAIL;
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (FAILED(hr = project->GetPermissions(link, permissions))) return hr;
  if (!permissions) return E_FAIL;
  return permissions->CheckCanRemoveItem(CBstr(u"ALERT"));
}

HRESULT NotifyAlertEntity(const CRemApiLinkXPtr& link, LONG typeCode, const CBstr& key, LONG event,
                          const CBstr& text) {
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return S_FALSE;
  // The subscriber gets local copies, so the caller's event and text stay as they were.
  LONG eventValue = event;
  CBstr told = text;
  const LONG answer = project->QuerySubscriber(typeCode, key, eventValue, told, nullptr);
  // 1: nobody holds the entity open.
  return answer == 1 ? S_FALSE : static_cast<HRESULT>(answer);
}

}  // namespace qv::alerts
