/*
 * Runs comparisons on the server for one posted record. A compare call checks the record, turns
 * both sides and the settings into text and sends them in one request. A tree comparison then
 * keeps the answer as statistics, records the compared baselines and fetches the roots, whereas an
 * entity comparison turns the answer into a result list. The statistics belong to this object and
 * are guarded by answerLock_; the baselines lie in the project store under the comparison's id, so
 * another object of the same comparison in that project can read them.
 */
#include "client/entities/libraries/comparisons/comparison_entity.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/text/value_text.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/comparisons/action_check.h"
#include "client/entities/libraries/comparisons/comparison_result.h"
#include "client/entities/libraries/comparisons/comparison_roots.h"
#include "client/entities/libraries/comparisons/comparison_settings.h"
#include "client/entities/libraries/comparisons/side_values.h"
#include "client/entities/libraries/library_info/library_info.h"
#include "client/framework/key_entities/child_entity.h"
#include "platform/errors/com_error.h"

namespace {

// Raised by CheckPosted when the comparison has no usable server id.
constexpr LONG kNotPosted = 5100;
constexpr LONG kCompareNotPermitted = 8014;

// The project store's name of a comparison's compared baselines, whose
// value is "<left>,<right>" (never the store's "-1" of a missing name).
CBstr ComparedBaselinesName(LONG id) { return CBstr(u"COMPARED_BASELINES~") + CBstr(id); }

}  // namespace

HRESULT CQvBaseComparison::Raise(LONG code) { return Global::MakeQvError(code, TypeInfo().typeGuid, IComparison::kIid); }

// Gives the id that the server requests carry, 0 or more on success. Callers run it before they
// build any request.
HRESULT CQvBaseComparison::CheckPosted(LONG& id) {
  id = -1;
  // A new comparison (or one whose id is not a server number) has no
  // record the server could compare on.
  if (IsNewEntity() || FAILED(EntityIdAsLong(*this, &id)) || id < 0) {
    // EntityIdAsLong may have left a negative number here, such as -5; callers get -1 on every
    // failure.
    id = -1;
    return Raise(kNotPosted);
  }
  return S_OK;
}

// Serves tree and entity comparisons alike: the request has the same name and fields, and only the
// text of the two sides differs. A qv::ComError becomes an error of this class, while any other
// exception travels on to the caller.
HRESULT CQvBaseComparison::SendCompare(LONG id, const CBstr& left, const CBstr& right, const CBstr& settings,
                                       CBstr& answer) {
  CFrec request;
  request.AddLong(u"CMP_ID", id);
  request.Add(u"LHV", left);
  request.Add(u"RHV", right);
  request.Add(u"COMPARISON_SETTINGS_LIST", settings);
  try {
    answer = NamedServerCall(link_, u"CompareEntities", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IComparison::kIid);
  }
  return S_OK;
}

HRESULT CQvBaseComparison::RunTreeComparison(LONG id, const CBstr& left, const CBstr& right, IList* settings,
                                             LONG leftBaseline, LONG rightBaseline, IComparisonNode** leftRoot,
                                             IComparisonNode** rightRoot) {
  CBstr settingsText;
  // The settings are turned into text first, so a list that cannot be used fails before the server
  // does any work and before the previous statistics are replaced.
  HRESULT hr = BuildComparisonSettingsText(settings, settingsText);
  if (FAILED(hr)) return hr;
  CBstr answer;
  if (FAILED(hr = SendCompare(id, left, right, settingsText, answer))) return hr;
  // Built before the lock is taken, so the lock covers no more than the change of pointer and a
  // reader finds either the old statistics or the new ones whole.
  auto statistics = std::make_shared<CComparisonStatistics>(answer);
  {
    const std::lock_guard guard(answerLock_);
    lastAnswer_ = std::move(statistics);
  }
  RefPtr<CProjectData> project;
  // Written before a root is handed out, because nodes ask for these baselines through
  // ComparedBaseline. Comparison 7 with baselines 12 and -1 is stored as "12,-1" under
  // COMPARED_BASELINES~7. Without project data the step is skipped and the comparison still counts
  // as done.
  if (SUCCEEDED(FindProjectDataOfSession(link_, project)) && project) {
    project->SetNamedValue(ComparedBaselinesName(id), CBstr(leftBaseline) + u"," + CBstr(rightBaseline));
  }
  // The comparison ran; a tree the server left no root of is no failure.
  if (leftRoot && FAILED(hr = GetComparisonRoot(link_, id, true, leftRoot))) return hr;
  if (rightRoot && FAILED(hr = GetComparisonRoot(link_, id, false, rightRoot))) return hr;
  return S_OK;
}

// Checks the posted id, then the permission, then each side, and returns at the first failure, so
// a refused or incomplete call sends no comparison.
HRESULT CQvBaseComparison::CompareLibraries(ILibraryInfo* lv, LONG lComparedBaselineId, ILibraryInfo* rv,
                                            LONG rComparedBaselineId, IList* settings, IComparisonNode** leftRoot,
                                            IComparisonNode** rightRoot) {
  LONG id = -1;
  HRESULT hr = CheckPosted(id);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckLibraryAction(link_, u"compare", kCompareNotPermitted, TypeInfo().typeGuid,
                                     IComparison::kIid))) {
    return hr;
  }
  CBstr left, right;
  if (FAILED(hr = LibrarySideValue(lv, lComparedBaselineId, left))) return hr;
  if (FAILED(hr = LibrarySideValue(rv, rComparedBaselineId, right))) return hr;
  return RunTreeComparison(id, left, right, settings, lComparedBaselineId, rComparedBaselineId, leftRoot, rightRoot);
}

HRESULT CQvBaseComparison::CompareBaselines(LONG oldBaselineId, LONG newBaselineId, IList* settings,
                                            IComparisonNode** leftRoot, IComparisonNode** rightRoot) {
  LONG id = -1;
  HRESULT hr = CheckPosted(id);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckLibraryAction(link_, u"compare", kCompareNotPermitted, TypeInfo().typeGuid,
                                     IComparison::kIid))) {
    return hr;
  }
  // Both baselines belong to the connected project, so the session supplies the domain and project
  // names for the two sides.
  const auto session = UserSessionOf(link_);
  if (!session) return Global::MakeQvError(1021, u"Not connected to a project.", TypeInfo().typeGuid, IComparison::kIid);
  const CBstr left = BaselineSideValue(session->DomainName(), session->ProjectName(), oldBaselineId);
  const CBstr right = BaselineSideValue(session->DomainName(), session->ProjectName(), newBaselineId);
  return RunTreeComparison(id, left, right, settings, oldBaselineId, newBaselineId, leftRoot, rightRoot);
}

// Here each side is one entity of the given type within a library, the importer's on the left. The
// baselines are part of the side texts only and are not recorded in the project store.
HRESULT CQvBaseComparison::CompareEntities(ILibraryInfo* importerInfo, LONG importerBaselineId,
                                           ILibraryInfo* exportableInfo, LONG exportableBaselineId, IList* settings,
                                           LONG importedEntityId, LONG exportableEntityId, const CBstr& entityType,
                                           IList** results) {
  if (!results) return E_POINTER;
  *results = nullptr;
  LONG id = -1;
  HRESULT hr = CheckPosted(id);
  if (FAILED(hr)) return hr;
  EntitySide left, right;
  if (FAILED(hr = LibraryEntitySide(importerInfo, importerBaselineId, importedEntityId, entityType, left))) return hr;
  if (FAILED(hr = LibraryEntitySide(exportableInfo, exportableBaselineId, exportableEntityId, entityType, right))) {
    return hr;
  }
  CBstr settingsText;
  if (FAILED(hr = BuildComparisonSettingsText(settings, settingsText))) return hr;
  CBstr answer;
  if (FAILED(hr = SendCompare(id, EntitySideValue(left), EntitySideValue(right), settingsText, answer))) return hr;
  // The answer goes straight into the caller's list; lastAnswer_ is left alone, so
  // GetComparisonStatistics still describes the last tree comparison.
  return ComparisonResultsOf(answer, results);
}

HRESULT CQvBaseComparison::CompareVersionedEntities(LONG entityId, LONG firstVersion, LONG secondVersion,
                                                    IList* settings, const CBstr& entityType, IList** results) {
  if (!results) return E_POINTER;
  *results = nullptr;
  LONG id = -1;
  HRESULT hr = CheckPosted(id);
  if (FAILED(hr)) return hr;
  const auto session = UserSessionOf(link_);
  if (!session) return Global::MakeQvError(1021, u"Not connected to a project.", TypeInfo().typeGuid, IComparison::kIid);
  EntitySide left;
  left.domain = session->DomainName();
  left.project = session->ProjectName();
  left.entityId = entityId;
  left.version = firstVersion;
  left.entityType = entityType;
  // Copying the left side makes sure that the two differ in nothing but the version. For entity 40
  // with versions 1 and 3, both sides name entity 40 in the same project, the left with version 1
  // and the right with 3.
  EntitySide right = left;
  right.version = secondVersion;
  CBstr settingsText;
  if (FAILED(hr = BuildComparisonSettingsText(settings, settingsText))) return hr;
  CBstr answer;
  if (FAILED(hr = SendCompare(id, EntitySideValue(left), EntitySideValue(right), settingsText, answer))) return hr;
  return ComparisonResultsOf(answer, results);
}

// The server writes the report from the comparison's id and the settings; nothing kept in this
// object is used, so it need not be the object that ran the comparison.
HRESULT CQvBaseComparison::GetCSVReportOnLastComparison(IList* settings, IList** csvLines) {
  if (!csvLines) return E_POINTER;
  *csvLines = nullptr;
  LONG id = -1;
  HRESULT hr = CheckPosted(id);
  if (FAILED(hr)) return hr;
  CBstr settingsText;
  if (FAILED(hr = BuildComparisonSettingsText(settings, settingsText))) return hr;
  CFrec request;
  request.AddLong(u"CMP_ID", id);
  request.Add(u"COMPARISON_SETTINGS_LIST", settingsText);
  CBstr answerText;
  try {
    answerText = NamedServerCall(link_, u"CompareEntitiesReportToCSV", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IComparison::kIid);
  }
  CComPtr<IList> lines;
  if (FAILED(hr = CVariantList::CreateList(&lines))) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  // The value of COMPARISON_CSV is itself a record, so it is read a second time. Its values, taken
  // by position, are the lines of the report.
  CFrec csv(answer.Get(u"COMPARISON_CSV"));
  csv.ReadRecord();
  for (int i = 0; i < csv.GetCount(); ++i) {
    VARIANT line;
    VariantInit(&line);
    csv.GetValueAt(i).CopyToVariant(&line);
    hr = lines->Add(line);
    // Cleared before the result is tested, so the copied text is released when Add fails as well.
    VariantClear(&line);
    // A failure part way releases the list through its CComPtr and leaves the caller's pointer
    // null; a half-filled report is never returned.
    if (FAILED(hr)) return hr;
  }
  *csvLines = lines.Detach();
  return S_OK;
}

LONG CQvBaseComparison::GetComparisonStatistics(bool isLeft, const CBstr& folderEntityType, LONG changeType) {
  std::shared_ptr<CComparisonStatistics> statistics;
  {
    const std::lock_guard guard(answerLock_);
    // The copied pointer keeps these statistics alive while they are counted outside the lock,
    // even if another thread's comparison replaces lastAnswer_ meanwhile.
    statistics = lastAnswer_;
  }
  return statistics ? statistics->Count(isLeft, folderEntityType, changeType) : 0;
}

// Does not go through CheckPosted, because asking an unposted comparison for its root is answered
// with S_FALSE, not with an error.
HRESULT CQvBaseComparison::GetRoot(bool isLeft, IComparisonNode** root) {
  if (!root) return E_POINTER;
  *root = nullptr;
  LONG id = -1;
  // An unposted comparison has no trees on the server.
  if (IsNewEntity() || FAILED(EntityIdAsLong(*this, &id)) || id < 0) return S_FALSE;
  return GetComparisonRoot(link_, id, isLeft, root);
}

// Reads back what RunTreeComparison stored. False means that nothing is recorded or the record
// cannot be reached, and baseline is then -1.
bool CQvBaseComparison::ComparedBaseline(bool isLeft, LONG& baseline) {
  baseline = -1;
  LONG id = -1;
  if (IsNewEntity() || FAILED(EntityIdAsLong(*this, &id)) || id < 0) return false;
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link_, project)) || !project) return false;
  const CBstr pair = project->GetNamedValue(ComparedBaselinesName(id));
  const std::size_t comma = pair.View().find(u',');
  // The store's "-1" for a missing name has no comma, which tells it from a stored pair.
  if (comma == std::u16string_view::npos) return false;
  // With "12,-1" the comma is at index 2, so the left side reads 12 and the right side -1.
  baseline = StrToLong(isLeft ? pair.View().substr(0, comma) : pair.View().substr(comma + 1));
  return true;
}

HRESULT CQvBaseComparison::MakeLibraryInfo(bool isLeft, ILibraryInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // The two sides have the same field names after the prefix, so the left domain is read from
  // CMP_LEFT_VALUE_DOMAIN_NAME.
  const std::u16string prefix = isLeft ? u"CMP_LEFT_VALUE_" : u"CMP_RIGHT_VALUE_";
  CBstr domain, project, type;
  LONG id = 0;
  HRESULT hr = GetFieldString(CBstr(prefix + u"DOMAIN_NAME"), domain);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = GetFieldString(CBstr(prefix + u"PROJECT_NAME"), project))) return hr;
  if (FAILED(hr = GetFieldString(CBstr(prefix + u"ENTITY_TYPE"), type))) return hr;
  CBstr idText;
  if (FAILED(hr = GetFieldString(CBstr(prefix + u"ENTITY_ID"), idText))) return hr;
  // The id is read as text first, so that an empty field leaves it 0 and only a filled one is read
  // as a number.
  if (!idText.IsEmpty() && FAILED(hr = GetFieldLong(CBstr(prefix + u"ENTITY_ID"), &id))) return hr;
  return CLibraryInfo::Create(domain, project, type, id, CBstr(), 0, info);
}
