/*
 * Gives the planning entities and factories their shared helpers for counting, logging and
 * caching. ChildCountText builds the text that CQvMilestoneBase::OnNotify takes apart again, so
 * the two must agree on its form: the table name, then decimal digits with nothing between.
 */
#include "client/entities/releases/milestones/planning_rules.h"

#include <string>

CBstr ChildCountText(const CBstr& table, LONG count) {
  std::u16string text(table.View());
  for (const char c : std::to_string(count)) text += static_cast<char16_t>(c);
  return CBstr(text);
}

// An id is counted at its first character, where inId is still false. "12, 15,,9" gives 3, since
// the blank and the doubled comma only keep inId false; an empty list gives 0.
LONG CountIds(const CBstr& ids) {
  LONG count = 0;
  bool inId = false;
  for (const char16_t c : ids.View()) {
    const bool separator = c == u',' || c == u' ';
    if (!separator && !inId) ++count;
    inId = !separator;
  }
  return count;
}

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"

void LogFailedFollowUp(const char* step, HRESULT failure, const CBstr& what) {
  CLogRecord record(step, true, true, false, nullptr, g_pLogMQ);
  if (!record.IsActive()) return;
  const std::u16string text = what.Str() + u" failed after the server made the change";
  record.AddError(failure, text.c_str());
}

#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"

HRESULT StoreInDataCache(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText, const CBstr& fields) {
  RefPtr<CProjectData> project;
  // S_FALSE is a success code, so a caller testing with FAILED carries on when there is no project
  // to cache for.
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return S_FALSE;
  project->PutDataCacheEntry(table, keyText, fields);
  return S_OK;
}
