/*
 * Decides which rights a change to a dashboard folder needs, and tells the shared code its
 * creation columns, child factories and related tables. CheckFieldChange is the centre: it fetches
 * the user, learns from ScopeAfter whether the folder changes scope, and asks for the folder and,
 * where there are any, for its pages. The first failure ends the questions and is returned.
 */
#include "client/entities/releases/dashboards/dashboard_folder_entity.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "platform/errors/com_error.h"

namespace {

constexpr std::u16string_view kFolders = u"DashboardFolders";
constexpr std::u16string_view kPages = u"DashboardPage";

}  // namespace

HRESULT CQvBaseDashboardFolder::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"DF_NAME"), CBstr(u"DF_SEGMENT_ID")};
  return S_OK;
}

HRESULT CQvBaseDashboardFolder::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr&) {
  return OwnedFactories({u"CDashboardFolderFactory", u"CDashboardPageFactory"}, factories);
}

// Mode 1 names the action on public pages, 0 on private ones, and 2 takes the action name of the
// folder table. An exempt user is not asked at all.
HRESULT CQvBaseDashboardFolder::PagesCheck(const analysis::CheckedUser& user, const char16_t* action, int mode) {
  if (user.exempt) return S_OK;
  return Ask(user, mode == 2 ? analysis::FolderActionName(action, folders_)
                             : analysis::ItemActionName(action, kPages, mode == 1));
}

HRESULT CQvBaseDashboardFolder::HasChildPages(bool& has) {
  // Set first, so a failed call never leaves an old answer behind.
  has = false;
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.Add(u"TABLE_NAME", u"DASHBOARD_FOLDERS");
  request.AddLong(u"DF_PARENT_ID", id);
  CBstr answerText;
  try {
    // A server failure arrives as an exception and is turned into an HRESULT here; other exception
    // types pass through.
    answerText = NamedServerCall(link_, u"HasChildrenPages", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IDashboardFolder::kIid);
  }
  CFrec answer(answerText);
  // Needs a record with at least one field and a "Y" in either case; anything else means no pages.
  has = answer.ReadRecord() >= 1 && answer.GetCount() > 0 && answer.Get(u"DASHBOARD_PAGES").EqualsNoCase(u"Y");
  return S_OK;
}

HRESULT CQvBaseDashboardFolder::CheckFieldChange(const CBstr& name, const VARIANT& value) {
  analysis::CheckedUser user;
  HRESULT hr = analysis::UserOf(link_, user);
  if (FAILED(hr)) return hr;
  bool rescoped = false;
  bool newPublic = false;
  if (FAILED(hr = ScopeAfter(name, value, rescoped, newPublic))) return hr;
  // A change that keeps the scope needs just the right to modify the folder.
  if (!rescoped) return FolderCheck(user, u"modify", 2);
  // Making a public folder with pages private gives mode 0: delete and add are asked for the
  // folder, the page delete is skipped because the folder was public, and add is asked for private
  // pages.
  const int newMode = newPublic ? 1 : 0;
  if (FAILED(hr = FolderCheck(user, u"delete", 2))) return hr;
  if (FAILED(hr = FolderCheck(user, u"add", newMode))) return hr;
  bool hasPages = false;
  if (FAILED(hr = HasChildPages(hasPages))) return hr;
  if (!hasPages) return S_OK;
  bool nowPublic = false;
  if (FAILED(hr = CurrentScope(nowPublic, false))) return hr;
  // The pages leave the scope they have only when it is private: a public
  // folder's own delete check covers them.
  if (!nowPublic && FAILED(hr = PagesCheck(user, u"delete", newMode))) return hr;
  return PagesCheck(user, u"add", newMode);
}

HRESULT CQvBaseDashboardFolder::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                          PutOrigin origin) {
  return CheckedPut(name, value, wrapper, origin);
}

std::span<const analysis::RelatedTable> CQvBaseDashboardFolder::RelatedTables() {
  // Static, because the returned span only points at the table and must stay valid after the call.
  static constexpr analysis::RelatedTable kTables[] = {
      {u"DASHBOARD_FOLDERS", 59, analysis::RelatedChange::kUpdateFields},
      {u"DASHBOARD_PAGES", 60, analysis::RelatedChange::kUpdateFields},
      {u"DASHBOARD_PAGE_ITEMS", 61, analysis::RelatedChange::kDrop}};
  return kTables;
}

HRESULT CheckDashboardFolderRemoval(const CRemApiLinkXPtr& link, IDispatch* folder, REFCLSID source) {
  return analysis::CheckFolderRemoval(link, folder, u"DF_PUBLIC", kFolders, source, IDashboardFolderFactory::kIid);
}
