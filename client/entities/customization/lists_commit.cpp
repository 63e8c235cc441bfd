/*
 * Sends the lists' pending changes to the server and passes its answer back to the lists. The
 * section getter runs first, then the change text is read, the user's right is checked, the call
 * is made, and AfterCommit comes last. Each failure on the way returns at once, so AfterCommit is
 * not reached after a failed call.
 */
#include "client/entities/customization/lists_commit.h"

#include <memory>

#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/list_questions.h"
#include "platform/com/com_ptr.h"

namespace qv::customization {
namespace {

constexpr LONG kNoPermission = 1300;
constexpr UINT kNoCustomizationPermission = 265;
constexpr std::u16string_view kListsTable = u"LISTS";

// Advisory, as every client-side right: where the client has nothing to
// judge by (no project store, no permissions object) the server decides.
bool MayChangeLists(const CRemApiLinkXPtr& link) {
  const auto session = UserSessionOf(link);
  if (session && PermissionMaskFirstBit(session->Group()) == 1) return true;
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return true;
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (FAILED(project->GetPermissions(link, permissions)) || !permissions) return true;
  // Compared with S_OK rather than tested with SUCCEEDED, so S_FALSE counts as a refusal too.
  return permissions->CheckCanModifyItem(CBstr(kListsTable)) == S_OK;
}

}  // namespace

HRESULT CommitListsWithoutReload(CCustomization& core, const CRemApiLinkXPtr& link) {
  const SectionInfo* info = FindSection(u"Lists");
  // Through the getter first: it waits for a background load of the lists
  // and reports a customization without them.
  CComPtr<IDispatch> object;
  HRESULT hr = core.GetSection(info->name, info->label, &object);
  if (FAILED(hr)) return hr;
  // The shared pointer keeps the section, and so the plain pointer taken from it below, alive
  // across the server call.
  const std::shared_ptr<CCustomizationSection> section = core.SectionObject(info->name);
  auto* lists = dynamic_cast<ICustomizationListQuestions*>(section.get());
  // The cast of a null pointer is null as well, so this covers both a missing section and one
  // without the interface.
  if (!lists) return E_NOINTERFACE;
  CBstr changes;
  hr = section->GetChanges(changes);
  if (FAILED(hr)) return hr;
  // An empty text skips the right check but is still sent.
  if (!changes.IsEmpty() && !MayChangeLists(link)) {
    return Global::MakeQvError(kNoPermission, kNoCustomizationPermission, IID_NULL, IID_NULL);
  }
  CFrec request;
  request.Add(u"Lists", changes);
  CBstr answer;
  hr = core.ServerCall(CBstr(u"SetProjectCustomizationListsData"), request.WriteText(), answer);
  if (FAILED(hr)) return hr;
  // An empty answer still reaches AfterCommit, with an empty text in place of new numbers.
  if (answer.IsEmpty()) return lists->AfterCommit(CBstr());
  CFrec record;
  if (record.TrySetText(answer) && record.ReadRecord() == 1 && !record.Get(u"Lists").IsEmpty()) {
    return lists->AfterCommit(record.Get(u"Lists"));
  }
  return S_OK;
}

}  // namespace qv::customization
