/*
 * Answers automation calls on a project's customization by forwarding them to a shared core, to
 * the lock row on the server or to the installed committer. Section getters pass a section name
 * and a label to the core, while the table questions read the Tables section and build text or
 * lists of table-properties objects from it. Create attaches the core, and Bind supplies the link
 * from which the session, the project and the lock server are found. Load and Rollback end by
 * clearing the project's system fields, and a commit gets a callback that does the same. One mutex
 * orders the lock calls, another the commits.
 */
#include "client/entities/customization/customization_object.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/committer.h"
#include "client/entities/customization/customization_section.h"
#include "client/framework/entity_server/project_entity_server.h"
#include "client/framework/table_metadata/table_properties.h"
#include "client/idl/connection.h"
#include "client/idl/permissions.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

using qv::customization::CCustomization;
using qv::customization::CCustomizationSection;
using qv::customization::ICustomizationTables;

namespace {

constexpr LONG kNoPermission = 1300;
constexpr UINT kNoActionPermission = 362;
constexpr std::u16string_view kLockTable = u"CUSTOMIZATION";
constexpr std::u16string_view kLockKey = u"0";
// Consulted only for a table whose TB_IS_CUSTOMIZABLE property is empty. Names are cut at the bare
// commas and not trimmed, so a blank after a comma would become part of the next name and stop it
// from matching.
constexpr std::u16string_view kFixedCustomizable = u"BUG,TEST,STEP,RUN,REQ,TESTCYCL,CYCLE,RELEASE_FOLDERS,RELEASES,RELEASE_CYCLES";

bool IsFixedCustomizable(const CBstr& table) {
  std::u16string_view rest = kFixedCustomizable;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(u',');
    // When no comma is left, npos as the length makes substr take the whole rest, so the last name
    // is compared too. Whole names must match: "TES" does not pass because of TEST.
    if (qv::text::CompareNoCase(rest.substr(0, comma), table.View()) == 0) return true;
    rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
  }
  return false;
}

// The label with every comma turned into a blank and a trailing comma
// gone: the pieces between commas joined by one blank.
std::u16string JoinedLabel(std::u16string_view label) {
  std::vector<std::u16string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = label.find(u',', start);
    // The last piece has no comma after it; npos as its length runs it to the end of the label.
    pieces.push_back(label.substr(start, comma == std::u16string_view::npos ? comma : comma - start));
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  // Drops one empty piece at most: "a,b," splits into "a", "b" and "" and gives "a b", while
  // "a,b,," keeps one empty piece and gives "a b " with a blank at the end.
  if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  std::u16string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += u' ';
    joined += pieces[i];
  }
  return joined;
}

// The project's tables through the permissions object; 5200 when there
// is none.
HRESULT PermissionTables(CCustomization& core, std::shared_ptr<CCustomizationSection>& keep,
                         ICustomizationTables*& tables) {
  // The tables pointer points into the object that keep owns, so a caller must hold keep for as
  // long as it uses tables. The cast yields null both for an absent section and for one without
  // the tables interface, and both end in the same error.
  keep = core.SectionObject(u"Tables");
  tables = dynamic_cast<ICustomizationTables*>(keep.get());
  if (tables) return S_OK;
  return Global::MakeFormatQvError(5200, 266u, u"Permissions", nullptr);
}

}  // namespace

HRESULT CCustomizationObject::Create(std::shared_ptr<CCustomization> core, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComObject<CCustomizationObject>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationObject>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // The core is set before QueryInterface hands the object out, so a caller cannot meet the object
  // without it. The reference the caller must release is the one QueryInterface adds.
  made->core_ = std::move(core);
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

// Puts a fresh copy in the slot instead of changing the old one, so a call that has already taken
// its link finishes with that link.
void CCustomizationObject::Bind(const CRemApiLinkXPtr& link) { link_ = std::make_shared<const CRemApiLinkXPtr>(link); }

CRemApiLinkXPtr CCustomizationObject::Link() const {
  // The local pointer keeps the link alive while it is copied, even if Bind swaps the slot at that
  // moment. Before the first Bind the answer is an empty link.
  const std::shared_ptr<const CRemApiLinkXPtr> held = link_.Get();
  return held ? *held : CRemApiLinkXPtr();
}

HRESULT CCustomizationObject::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_Customization, IID_ICustomization);
}

// Meant to run inside Guarded's catch block, while the exception is still the current one: only
// the two ids are passed on, not the exception itself.
HRESULT CCustomizationObject::FailCaught() const {
  return qv::customization::CaughtError(CLSID_Customization, IID_ICustomization);
}

HRESULT CCustomizationObject::Section(std::u16string_view name, std::u16string_view label, IDispatch** pVal) {
  // Answered has already set the output to null, so the caller gets an object only if the core
  // writes one.
  return Answered(pVal, [&] { return core_->GetSection(name, label, pVal); });
}

// ---- The lock of CUSTOMIZATION/0.

HRESULT CCustomizationObject::OnLockRow(const std::function<HRESULT(IEntityServer& server)>& call) {
  return Guarded([&]() -> HRESULT {
    // Taken once, so that the project lookup and the server object work with the same link even if
    // Bind runs in between.
    const CRemApiLinkXPtr link = Link();
    RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
    if (const HRESULT hr = FindProjectDataOfSession(link, project); FAILED(hr)) return hr;
    CProjectEntityServer server(project, link, CProjectEntityServer::NamedCalls{CBstr(kLockTable), {}, {}});
    // Locked only after the project is found and the server object is built, so a failed lookup
    // returns without waiting for another caller's server call.
    const std::lock_guard guard(lockingLock_);
    return call(server);
  });
}

HRESULT CCustomizationObject::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  return OnLockRow([&](IEntityServer& server) {
    bool held = false;
    const HRESULT hr = lockable_.IsLocked(server, CBstr(kLockTable), CBstr(kLockKey), held);
    *locked = held ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

HRESULT CCustomizationObject::LockObject(VARIANT_BOOL* changed) {
  // The output is optional here, unlike in get_IsLocked: a caller that passes null still gets the
  // lock.
  if (changed) *changed = VARIANT_FALSE;
  return OnLockRow([&](IEntityServer& server) {
    CBstr data;
    const HRESULT hr = lockable_.LockObject(server, CBstr(kLockTable), CBstr(kLockKey), data);
    // Reports whether the lock call brought back data, not whether the lock was obtained. A lock
    // that succeeds with empty data leaves VARIANT_FALSE, so the HRESULT is what tells success.
    if (changed && SUCCEEDED(hr) && !data.IsEmpty()) *changed = VARIANT_TRUE;
    return hr;
  });
}

HRESULT CCustomizationObject::UnLockObject() {
  return OnLockRow([&](IEntityServer& server) {
    const HRESULT hr = lockable_.UnLockObject(server, CBstr(kLockTable), CBstr(kLockKey));
    // Folds other success codes, such as S_FALSE, into S_OK; failures pass unchanged.
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT CCustomizationObject::GetLockParams(BSTR* UserName, BSTR* MachineName) {
  // Each output that is present is emptied before the null check, so a call with one null pointer
  // still leaves the other output written.
  if (UserName) *UserName = nullptr;
  if (MachineName) *MachineName = nullptr;
  if (!UserName || !MachineName) return E_POINTER;
  return OnLockRow([&](IEntityServer& server) {
    CBstr user;
    CBstr machine;
    const HRESULT hr = lockable_.GetLockInfo(server, CBstr(kLockTable), CBstr(kLockKey), user, machine);
    // Both names are handed out only after success, as strings the caller must free.
    if (FAILED(hr)) return hr;
    *UserName = user.AllocSysString();
    *MachineName = machine.AllocSysString();
    return S_OK;
  });
}

// ---- Loads and versions.

// The project's field metadata is made from the Fields section: a reload
// drops it, and the next use makes it again from what came.
void CCustomizationObject::DropFieldMetadata() {
  // Has no exception boundary of its own; Load and Rollback call it inside their Guarded bodies.
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  if (SUCCEEDED(FindProjectDataOfSession(Link(), project)) && project) project->ClearSystemFields();
}

HRESULT CCustomizationObject::Load() {
  return Guarded([&]() -> HRESULT {
    const HRESULT hr = core_->Load();
    // Comes after the load, since metadata dropped earlier could be made again from the old fields
    // by another thread. It also runs when hr is a failure, because a section clears its rows even
    // for text it cannot read.
    DropFieldMetadata();
    return hr;
  });
}

HRESULT CCustomizationObject::Rollback() {
  return Guarded([&]() -> HRESULT {
    const HRESULT hr = core_->Rollback();
    DropFieldMetadata();
    return hr;
  });
}

qv::customization::CommitCall CCustomizationObject::MakeCommitCall() {
  // One copy of the link serves the whole call, so the user, the groups and the later clearing of
  // fields belong to the same session.
  const CRemApiLinkXPtr link = Link();
  qv::customization::CommitCall call{*core_, {}, {}, {}, {}};
  // Without a session the user name and groups stay empty, and the committer is still called.
  if (const auto session = UserSessionOf(link)) {
    call.userName = session->UserName();
    call.userGroups = session->Group();
  }
  // Captures this object, so the call must not outlive it; both commit members pass it as a
  // temporary.
  call.isActionAllowed = [this](const CBstr& action) { return IsActionAllowed(action); };
  // Does the work of DropFieldMetadata, but with the link the commit began with: a Bind during the
  // commit does not redirect it to another project.
  call.fieldsCommitted = [link] {
    RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
    if (SUCCEEDED(FindProjectDataOfSession(link, project)) && project) project->ClearSystemFields();
  };
  return call;
}

// The commits belong to the commit library; one commit at a time, held
// across its server call.
HRESULT CCustomizationObject::Commit() {
  return Guarded([&]() -> HRESULT {
    const auto committer = qv::customization::InstalledCommitter();
    if (!committer) return E_NOTIMPL;
    const std::lock_guard guard(commitLock_);
    // The call is made up under the lock, so a commit that had to wait reads the session when its
    // turn comes, not when it was asked for.
    return committer->Commit(MakeCommitCall());
  });
}

// The argument is ignored.
HRESULT CCustomizationObject::Commit2(VARIANT) { return Commit(); }

HRESULT CCustomizationObject::CommitListsWithoutReload() {
  return Guarded([&]() -> HRESULT {
    const auto committer = qv::customization::InstalledCommitter();
    if (!committer) return E_NOTIMPL;
    // The same mutex as in Commit, so a lists-only commit and a full one also exclude each other.
    const std::lock_guard guard(commitLock_);
    return committer->CommitLists(MakeCommitCall());
  });
}

HRESULT CCustomizationObject::get_IsChanged(VARIANT_BOOL* pVal) {
  return Answered(pVal, [&] { return core_->IsChanged(pVal); });
}

HRESULT CCustomizationObject::get_Version(BSTR* pVal) {
  return Answered(pVal, [&] { return TextOut(core_->Version(), pVal); });
}

HRESULT CCustomizationObject::RetrieveServerVersion(BSTR* pVersion) {
  return Answered(pVersion, [&]() -> HRESULT {
    CBstr answer;
    const HRESULT hr = core_->ServerCall(CBstr(u"GetProjectCustomizationVersion"), CBstr(), answer);
    // The answer is copied out only after success; otherwise the version stays null.
    if (FAILED(hr)) return hr;
    return TextOut(answer, pVersion);
  });
}

// Walks from the link's context to its owner, the connection, its permission object and finally
// the interface that gives a type per action and user. Any missing step, failed call or exception
// answers false, so a caller cannot tell a refusal from a question that could not be asked.
bool CCustomizationObject::IsActionAllowed(const CBstr& action) {
  try {
    const CRemApiLinkXPtr link = Link();
    CRemApiContext* context = link.Context();
    IOwnerConnection* owner = context ? context->Owner() : nullptr;
    const auto session = UserSessionOf(link);
    if (!owner || !session) return false;
    CComPtr<IDispatch> connection;
    if (FAILED(owner->GetConnectionObject(&connection)) || !connection) return false;
    CComPtr<IQvConnection> face;
    if (FAILED(connection->QueryInterface(IID_IQvConnection, reinterpret_cast<void**>(&face))) || !face) return false;
    CComPtr<IDispatch> permission;
    if (FAILED(face->get_ActionPermission(&permission)) || !permission) return false;
    CComPtr<IActionPermission2> types;
    if (FAILED(permission->QueryInterface(IID_IActionPermission2, reinterpret_cast<void**>(&types))) || !types) {
      return false;
    }
    BSTR name = action.AllocSysString();
    BSTR user = session->UserName().AllocSysString();
    LONG type = 0;
    const HRESULT hr = types->get_ActionPermissionType(name, user, &type);
    // AllocSysString gives ownership to this method, so both strings are freed here before the
    // result is examined. An early return placed between allocation and this point would leak
    // them.
    SysFreeString(name);
    SysFreeString(user);
    return SUCCEEDED(hr) && type == 2;
  } catch (...) {
    return false;
  }
}

HRESULT CCustomizationObject::IncrementServerVersion() {
  return Guarded([&]() -> HRESULT {
    // Checked before the server is called. A permission that could not be read gives this same
    // error as a denied one, since IsActionAllowed returns false for both.
    if (!IsActionAllowed(CBstr(u"ac_modify_major_change"))) return Fail(kNoPermission, kNoActionPermission);
    CBstr answer;
    return core_->ServerCall(CBstr(u"IncrementProjectCustomizationVersion"), CBstr(), answer);
  });
}

HRESULT CCustomizationObject::get_ExtendedUDFSupport(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  // Goes without Guarded on purpose of its contract: a missing project or an exception leaves 0
  // and still returns S_OK, so only a null pointer makes this member fail.
  try {
    RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
    if (SUCCEEDED(FindProjectDataOfSession(Link(), project)) && project &&
        project->ExtendedUDFSupport.EqualsNoCase(CBstr(u"Y"))) {
      *pVal = 1;
    }
  } catch (...) {
  }
  return S_OK;
}

// ---- The section getters.

HRESULT CCustomizationObject::get_Fields(IDispatch** pVal) { return Section(u"Fields", u"Customization fields", pVal); }
HRESULT CCustomizationObject::get_Lists(IDispatch** pVal) { return Section(u"Lists", u"Customization lists", pVal); }
// The permissions object is the section named Tables, the same one that PermissionTables casts to
// its tables interface.
HRESULT CCustomizationObject::get_Permissions(IDispatch** pVal) { return Section(u"Tables", u"Permissions", pVal); }
HRESULT CCustomizationObject::get_Users(IDispatch** pVal) { return Section(u"Users", u"Users", pVal); }
HRESULT CCustomizationObject::get_UsersGroups(IDispatch** pVal) { return Section(u"Groups", u"Users groups", pVal); }
HRESULT CCustomizationObject::get_Actions(IDispatch** pVal) { return Section(u"Actions", u"Actions", pVal); }
HRESULT CCustomizationObject::get_Modules(IDispatch** pVal) {
  return Section(u"Modules", u"Customization modules", pVal);
}
HRESULT CCustomizationObject::get_MailConditions(IDispatch** pVal) {
  return Section(u"MailConditions", u"Mail Conditions", pVal);
}
HRESULT CCustomizationObject::get_Types(IDispatch** pVal) { return Section(u"Types", u"Customization Types", pVal); }
HRESULT CCustomizationObject::get_RBT(IDispatch** pVal) { return Section(u"RBT", u"Customization RBT", pVal); }
HRESULT CCustomizationObject::get_Workflow(IDispatch** pVal) {
  return Section(u"Workflow", u"Customization Workflow", pVal);
}
HRESULT CCustomizationObject::get_EntityAttributes(IDispatch** pVal) {
  return Section(u"EntityAttributes", u"Customization Entity Attributes", pVal);
}
HRESULT CCustomizationObject::get_Relations(IDispatch** pVal) {
  return Section(u"Relations", u"Customization Relations", pVal);
}
HRESULT CCustomizationObject::get_KPITypes(IDispatch** pVal) { return Section(u"KPITypes", u"KPI Types", pVal); }
HRESULT CCustomizationObject::get_ReportProjectTemplates(IDispatch** pVal) {
  return Section(u"ReportProjectTemplates", u"Report Project Templates", pVal);
}
HRESULT CCustomizationObject::get_EntitiesMetadata(IDispatch** pVal) {
  return Section(u"EntitiesMetadata", u"Entities Metadata", pVal);
}
HRESULT CCustomizationObject::get_BusinessViews(IDispatch** pVal) {
  return Section(u"BusinessViews", u"BusinessViews", pVal);
}
HRESULT CCustomizationObject::GetBreakdownTypes(IDispatch** pVal) {
  return Section(u"BreakdownTypes", u"Breakdown Types", pVal);
}

HRESULT CCustomizationObject::get_LoggedInUser(IDispatch** pVal) {
  return Answered(pVal, [&] { return core_->LoggedInUser(pVal); });
}

// ---- Questions over the permissions object's tables.

HRESULT CCustomizationObject::get_EntityDataTables(BSTR* pVal) {
  return Answered(pVal, [&]() -> HRESULT {
    std::shared_ptr<CCustomizationSection> keep;
    ICustomizationTables* tables = nullptr;
    HRESULT hr = PermissionTables(*core_, keep, tables);
    if (FAILED(hr)) return hr;
    std::vector<CBstr> names;
    if (FAILED(hr = tables->TableNames(names))) return hr;
    std::u16string joined;
    for (const CBstr& table : names) {
      const CBstr label = tables->TableProperty(table, u"TB_USER_LABEL");
      // Skips the table name along with the missing label, so the text stays a strict alternation
      // of table and label.
      if (label.IsEmpty()) continue;
      if (!joined.empty()) joined += u',';
      // JoinedLabel keeps a label's own commas from shifting the pairs. With BUG labelled "Defect"
      // and REQ labelled "Needs,All" the text becomes "BUG,Defect,REQ,Needs All".
      joined += table.Str() + u"," + JoinedLabel(label.View());
    }
    // An empty text, never a null one.
    *pVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(joined.data()), static_cast<UINT>(joined.size()));
    // An empty text still allocates a string, so null can only mean that the allocation failed.
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationObject::TablesBy(const std::function<bool(ICustomizationTables&, const CBstr&)>& pass,
                                       IList** result) {
  // Holds the section alive through the whole method, including the calls to pass. The result is
  // written only at the end, so every failure leaves it as the caller set it.
  std::shared_ptr<CCustomizationSection> keep;
  ICustomizationTables* tables = nullptr;
  HRESULT hr = PermissionTables(*core_, keep, tables);
  if (FAILED(hr)) return hr;
  std::vector<CBstr> names;
  if (FAILED(hr = tables->TableNames(names))) return hr;
  std::vector<std::pair<CBstr, CBstr>> labelled;  // label, table
  for (const CBstr& table : names) {
    // A passing table without a label is kept too, under an empty label, which sorts first.
    if (pass(*tables, table)) labelled.emplace_back(tables->TableProperty(table, u"TB_USER_LABEL"), table);
  }
  // Labels are compared by code unit, so case counts and "Z" comes before "a". Tables with equal
  // labels keep the order of TableNames.
  std::stable_sort(labelled.begin(), labelled.end(),
                   [](const auto& a, const auto& b) { return a.first.Str() < b.first.Str(); });
  CComPtr<IList> list;
  if (FAILED(hr = CVariantList::CreateList(&list))) return hr;
  for (const auto& [label, table] : labelled) {
    // The table that carries the label: the first one that does.
    CBstr owner = table;
    // Searches all tables, not just those that passed. If A and B, in that order, share a label
    // and only B passes, the entry is made for A; if both pass, A appears twice.
    for (const CBstr& candidate : names) {
      if (tables->TableProperty(candidate, u"TB_USER_LABEL").Str() == label.Str()) {
        owner = candidate;
        break;
      }
    }
    CComPtr<ITableProperties> properties;
    if (FAILED(hr = CTableProperties::Create(owner, label, &properties))) return hr;
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // The item borrows the reference that properties holds. It must not be cleared here, as
    // VariantClear would release a reference this code never added.
    item.pdispVal = properties.get();
    if (FAILED(hr = list->Add(item))) return hr;
  }
  *result = list.Detach();
  return S_OK;
}

HRESULT CCustomizationObject::get_CustomizableEntitiesTables(IList** pVal) {
  return Answered(pVal, [&]() -> HRESULT {
    return TablesBy(
        [](ICustomizationTables& tables, const CBstr& table) {
          const CBstr flag = tables.TableProperty(table, u"TB_IS_CUSTOMIZABLE");
          // A filled flag decides alone: BUG with "N" is refused although it is in the fixed list,
          // and BUG with an empty flag passes through that list.
          return flag.IsEmpty() ? IsFixedCustomizable(table) : flag.EqualsNoCase(CBstr(u"Y"));
        },
        pVal);
  });
}

HRESULT CCustomizationObject::GetTablesWithProperty(std::u16string_view column, std::u16string_view value,
                                                    IList** tables) {
  return Answered(tables, [&]() -> HRESULT {
    return TablesBy(
        [&](ICustomizationTables& source, const CBstr& table) {
          const CBstr found = source.TableProperty(table, column);
          // An empty property never matches, so asking for an empty value gives an empty list, not
          // the tables that lack the property.
          return !found.IsEmpty() && qv::text::CompareNoCase(found.View(), value) == 0;
        },
        tables);
  });
}

HRESULT CCustomizationObject::GetTablesWithProperty(BSTR Column, BSTR Value, VARIANT* Tables) {
  if (!Tables) return E_POINTER;
  // Initialised, not cleared: an output VARIANT may hold garbage on entry, and VariantClear would
  // try to release it.
  VariantInit(Tables);
  CComPtr<IList> list;
  const HRESULT hr = GetTablesWithProperty(qv::BstrView(Column), qv::BstrView(Value), &list);
  if (FAILED(hr)) return hr;
  Tables->vt = VT_DISPATCH;
  // Detach moves the list's reference into the VARIANT, and the caller's VariantClear releases it.
  Tables->pdispVal = static_cast<IDispatch*>(list.Detach());
  return S_OK;
}

// This getter and the similar ones below differ only in the column asked for. They have no
// fallback list, so a table with an empty property is left out.
HRESULT CCustomizationObject::get_SupportsMultivalueEntitiesTables(IList** pVal) {
  return GetTablesWithProperty(u"SUPPORTS_MULTI_VALUE", u"Y", pVal);
}
HRESULT CCustomizationObject::get_SupportsKDWKPITypesEntitiesTables(IList** pVal) {
  return GetTablesWithProperty(u"SUPPORTS_KDW_KPI_TYPE", u"Y", pVal);
}
HRESULT CCustomizationObject::get_SupportsHistoryEntitiesTables(IList** pVal) {
  return GetTablesWithProperty(u"SUPPORTS_HISTORY", u"Y", pVal);
}
HRESULT CCustomizationObject::get_SupportWorkflowEntitiesTables(IList** pVal) {
  return GetTablesWithProperty(u"SUPPORTS_WORKFLOW", u"Y", pVal);
}
HRESULT CCustomizationObject::get_SupportsDataHidingFilterEntitiesTables(IList** pVal) {
  return GetTablesWithProperty(u"SUPPORTS_DATA_HIDING_FILTER", u"Y", pVal);
}
