/*
 * Sends the customization's edited sections to the server. Commit gathers the change texts in the
 * order of kSteps while the sections are held, checks the user's right to each, sends them as one
 * request after the hold ends, and then lets the sections take in the answer. CommitLists does the
 * same for the lists alone, through a server call of its own. Refusals and failures while
 * gathering are returned as they are, while a failed send becomes 7204 with the cause's
 * description.
 */
#include "client/entities/customization/commit/customization_commit.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/commit/commit_rights.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_section.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"

namespace qv::customization {
namespace {

constexpr LONG kUnexpected = 5000;
constexpr LONG kNoPermission = 1300;
constexpr LONG kRbtRefused = 1682;
constexpr LONG kCommitFailed = 7204;
constexpr UINT kNoCustomizationPermission = 265;

// What a step asks of the user. Holds maps each value to the CommitRights flags, and some values
// accept either of two flags.
enum class Right {
  kUsers,
  kFieldsOrMail,
  kModules,
  kLists,
  kGroups,
  kFields,
  kMail,
  kKpi,
  kBusinessViews,
  kReportTemplates,
  kTypes,
  kAnyone,
};

// The section name serves twice: it finds the section object and it names the entry in the
// request.
struct Step {
  std::u16string_view section;
  Right right;
};

// The order of the request's entries, which the server applies in turn.
constexpr Step kSteps[] = {
    {u"Users", Right::kUsers},
    {u"Fields", Right::kFieldsOrMail},
    {u"Modules", Right::kModules},
    {u"Lists", Right::kLists},
    {u"Groups", Right::kGroups},
    {u"Actions", Right::kFields},
    {u"Tables", Right::kFields},
    {u"TransitionsRules", Right::kFields},
    {u"MailConditions", Right::kMail},
    {u"KPITypes", Right::kKpi},
    {u"BusinessViews", Right::kBusinessViews},
    {u"ReportProjectTemplates", Right::kReportTemplates},
    {u"BreakdownTypes", Right::kKpi},
    {u"Types", Right::kTypes},
    {u"RBT", Right::kAnyone},
    {u"Workflow", Right::kAnyone},
};

// The actions asked about before the sections are held. Each action that WorkOutCommitRights looks
// up must be listed here, because one missing from the resulting map counts as not allowed.
constexpr std::u16string_view kActions[] = {u"ac_KDW_Category", u"ac_reportTemplate_category",
                                            u"ac_business_views_category"};

bool Holds(Right right, const CommitRights& rights) {
  switch (right) {
    case Right::kUsers:
      return rights.users || rights.groups;
    case Right::kFieldsOrMail:
      // The right to mail conditions is enough for the "Fields" section, although "Actions" and
      // "Tables" ask for the fields right itself.
      return rights.fields || rights.mail;
    case Right::kModules:
      return rights.modules;
    case Right::kLists:
      return rights.lists;
    case Right::kGroups:
      return rights.groups;
    case Right::kFields:
      return rights.fields;
    case Right::kMail:
      return rights.mail;
    case Right::kKpi:
      return rights.kpi;
    case Right::kBusinessViews:
      return rights.businessViews;
    case Right::kReportTemplates:
      return rights.reportTemplates;
    case Right::kTypes:
      return rights.types;
    case Right::kAnyone:
      return true;
  }
  return false;
}

HRESULT Refused() { return Global::MakeQvError(kNoPermission, kNoCustomizationPermission, IID_NULL, IID_NULL); }

// 7204 carrying the description of the failure that ended the commit.
HRESULT CommitFailed(const std::u16string& description) {
  if (description.empty()) return Global::MakeQvError(kCommitFailed, IID_NULL, IID_NULL);
  return Global::MakeQvError(kCommitFailed, description.c_str(), IID_NULL, IID_NULL);
}

// The same for a failed call, whose error information is on the thread.
HRESULT CommitFailed(HRESULT hr) {
  IErrorInfo* info = nullptr;
  // GetErrorInfo also clears the thread's error information, so it can be fetched only once, and
  // before another call replaces it.
  if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
  const qv::ComError error(hr, info);
  if (info) info->Release();
  return CommitFailed(error.Description());
}

// Only for use inside a catch handler, since it rethrows the current exception to learn its type.
// A COM error becomes 7204 with its description, anything else 5000.
HRESULT Caught() {
  try {
    throw;
  } catch (const qv::ComError& error) {
    return CommitFailed(error.Description());
  } catch (...) {
    return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL);
  }
}

bool TableGranted(CCustomization& core, const CBstr& userGroups, std::u16string_view table) {
  // Holds the section object alive while the interface pointer taken from it is in use.
  const auto keep = core.SectionObject(u"Tables");
  auto* tables = dynamic_cast<ICustomizationTables*>(keep.get());
  if (!tables) return false;
  const CBstr mask = tables->TableProperty(CBstr(table), u"TB_GRANT_MODIFY");
  // A table without a mask grants nothing here; administrators pass earlier, in
  // WorkOutCommitRights, without this lookup.
  return !mask.IsEmpty() && PermissionMasksIntersect(mask, userGroups);
}

// A section's change text; empty for a section without an object. The
// permissions object gives the tables' and the transition rules' apart.
HRESULT ChangesOf(CCustomization& core, std::u16string_view section, CBstr& changes) {
  changes = CBstr();
  if (section == u"TransitionsRules") {
    const auto permissions = core.SectionObject(u"Tables");
    auto* rules = dynamic_cast<ITransitionRulesChanges*>(permissions.get());
    return rules ? rules->GetRulesChanges(changes) : S_OK;
  }
  const auto object = core.SectionObject(section);
  return object ? object->GetChanges(changes) : S_OK;
}

HRESULT ValidateRbt(CCustomization& core) {
  const auto rbt = core.SectionObject(u"RBT");
  auto* validation = dynamic_cast<ICommitValidation*>(rbt.get());
  // A missing RBT object ends the commit, unlike in ChangesOf, where a missing object just means
  // no changes.
  if (!validation) return E_FAIL;
  // Starts as false, so a validation that succeeds without setting an answer still refuses.
  VARIANT_BOOL valid = VARIANT_FALSE;
  if (const HRESULT hr = validation->ValidateForCommit(&valid); FAILED(hr)) return hr;
  if (valid == VARIANT_FALSE) return Global::MakeQvError(kRbtRefused, kNoCustomizationPermission, IID_NULL, IID_NULL);
  return S_OK;
}

// An action absent from the map is not allowed. CommitLists relies on this when it passes an empty
// map: it reads only the lists right, which depends on groups and tables.
CommitRights RightsOf(CCustomization& core, const CommitCall& call, const std::map<std::u16string, bool>& actions) {
  return WorkOutCommitRights(
      call.userGroups, [&](std::u16string_view table) { return TableGranted(core, call.userGroups, table); },
      [&](std::u16string_view action) {
        const auto found = actions.find(std::u16string(action));
        return found != actions.end() && found->second;
      });
}

}  // namespace

HRESULT CCustomizationCommitter::Commit(const CommitCall& call) {
  try {
    CCustomization& core = call.core;
    // Done before the sections are held below.
    core.AwaitLoad(kCommitLoadWaitMs);
    // The connection's answers first: they may reach the project store,
    // whose lock comes before the customization's.
    std::map<std::u16string, bool> actions;
    for (const std::u16string_view action : kActions) {
      actions[std::u16string(action)] = call.isActionAllowed && call.isActionAllowed(CBstr(action));
    }
    CFrec request;
    // Rights and change texts are read under a single hold, so that they describe the same state.
    // Nothing is sent from inside it.
    HRESULT hr = core.WithSectionsHeld([&]() -> HRESULT {
      const CommitRights rights = RightsOf(core, call, actions);
      for (const Step& step : kSteps) {
        if (step.section == u"RBT") {
          // Runs even when RBT has no changes of its own, so an invalid RBT stops a commit of
          // other sections too.
          if (const HRESULT valid = ValidateRbt(core); FAILED(valid)) return valid;
        }
        CBstr changes;
        if (const HRESULT read = ChangesOf(core, step.section, changes); FAILED(read)) return read;
        // A section without changes needs no right. A user who may change only lists can commit
        // them, but if "Groups" has changes as well, the commit is refused at that step and the
        // "Lists" entry already added is never sent.
        if (changes.IsEmpty()) continue;
        const bool allowed =
            Holds(step.right, rights) || (step.right == Right::kUsers && IsOwnUsersChange(changes, call.userName));
        // One forbidden section refuses the whole commit, the sections
        // allowed before it included.
        if (!allowed) return Refused();
        request.Add(step.section, changes);
      }
      return S_OK;
    });
    // Without changes the call succeeds here: the server is not contacted, and neither AfterCommit
    // nor fieldsCommitted runs.
    if (FAILED(hr) || request.GetCount() == 0) return hr;
    CBstr answer;
    if (FAILED(hr = core.CommitData(request.WriteText(), answer))) return CommitFailed(hr);
    // The server has accepted the commit by now, so a failure to apply its answer does not skip
    // the steps below; it is only returned at the end.
    hr = core.ApplyCommitAnswer(answer);
    // What the sections held only to send (a new password) goes now,
    // whether or not the answer brought them again; no lock is held. Each
    // is told what it sent, since it may have changed again meanwhile.
    for (const Step& step : kSteps) {
      if (const auto section = core.SectionObject(step.section)) section->AfterCommit(request.Get(step.section));
    }
    // Called after each accepted send, whether or not "Fields" was part of it.
    if (call.fieldsCommitted) call.fieldsCommitted();
    return hr;
  } catch (...) {
    return Caught();
  }
}

HRESULT CCustomizationCommitter::CommitLists(const CommitCall& call) {
  try {
    CCustomization& core = call.core;
    CBstr changes;
    // The mark that comes with the change text. It goes back to the lists with the answer, so they
    // can tell what was sent from what was edited later.
    std::uint64_t readAt = 0;
    bool allowed = false;
    HRESULT hr = core.WithSectionsHeld([&]() -> HRESULT {
      // Worked out under the hold but tested only after the empty check, so a user without the
      // right still gets success when there is nothing to commit.
      allowed = RightsOf(core, call, {}).lists;
      const auto lists = core.SectionObject(u"Lists");
      if (auto* marked = dynamic_cast<IListsCommitAnswer*>(lists.get())) return marked->GetChangesMarked(changes, readAt);
      return ChangesOf(core, u"Lists", changes);
    });
    if (FAILED(hr) || changes.IsEmpty()) return hr;
    if (!allowed) return Refused();
    CFrec request;
    request.Add(u"Lists", changes);
    CBstr answer;
    if (FAILED(hr = core.ServerCall(CBstr(u"SetProjectCustomizationListsData"), request.WriteText(), answer))) {
      return CommitFailed(hr);
    }
    // The lists take the new items' identifiers and are not reloaded;
    // whatever they answer, the commit is done. What was edited while the
    // text was on the wire stays for the next commit.
    core.WithSectionsHeld([&]() -> HRESULT {
      // Fetched again because the hold was released during the server call, so the earlier object
      // may no longer be the current one.
      const auto lists = core.SectionObject(u"Lists");
      auto* apply = dynamic_cast<IListsCommitAnswer*>(lists.get());
      if (!apply) return S_OK;
      // An empty answer is still passed on with the mark, as the lists have to learn that the
      // commit went through.
      if (answer.IsEmpty()) return apply->ApplyCommitAnswer(CBstr(), readAt);
      CFrec record;
      // An answer that cannot be parsed, or has no "Lists" value, leaves the lists as they are,
      // and the commit still reports success.
      if (record.TrySetText(answer) && record.ReadRecord() == 1 && !record.Get(u"Lists").IsEmpty()) {
        return apply->ApplyCommitAnswer(record.Get(u"Lists"), readAt);
      }
      return S_OK;
    });
    return S_OK;
  } catch (...) {
    return Caught();
  }
}

void InstallCustomizationCommitter() { InstallCommitter(std::make_shared<CCustomizationCommitter>()); }

}  // namespace qv::customization
