/*
 * Turns the side changes named in a post answer into updates of the project's caches. The work has
 * two steps, so that a caller can cut the nested record out of the answer first and apply it
 * later, when it holds no lock. Applying finds the project of the link's session, then goes table
 * by table and builds a key per id. Nothing is rolled back: what was changed before a failure
 * stays changed.
 */
#include "client/entities/releases/analysis_rules/related_entities.h"

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"

namespace analysis {
namespace {

// The ids of "5,6": blanks around a part are allowed, an empty part is
// skipped, anything else that is not a decimal number fails the list.
HRESULT ParseIds(std::u16string_view text, std::vector<LONG>& ids) {
  ids.clear();
  std::size_t at = 0;
  // The bound is inclusive so that a trailing comma or an empty text still gets its pass, with an
  // empty part. "5, 6," yields 5 and 6; an empty text yields no ids and S_OK.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(u',', at), text.size());
    std::u16string_view part = text.substr(at, end - at);
    while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
    if (!part.empty()) {
      long long value = 0;
      for (const char16_t c : part) {
        if (c < u'0' || c > u'9') return E_INVALIDARG;
        value = value * 10 + (c - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the part is.
        // 2147483647 passes and 2147483648 fails; a minus sign has already failed the digit test.
        if (value > 0x7FFFFFFF) return E_INVALIDARG;
      }
      ids.push_back(static_cast<LONG>(value));
    }
    at = end + 1;
  }
  return S_OK;
}

}  // namespace

CBstr RelatedModifiedOf(const CBstr& answer) {
  CFrec record(answer);
  if (record.ReadRecord() < 1) return CBstr();
  return record.Get(u"RELATED_MODIFIED_ENTITIES");
}

HRESULT ApplyRelatedModified(const CRemApiLinkXPtr& link, const CBstr& related,
                             std::span<const RelatedTable> tables) {
  if (related.IsEmpty()) return S_OK;
  CFrec record(related);
  if (record.ReadRecord() < 1) return S_OK;
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  const auto session = UserSessionOf(link);
  if (!session) return E_UNEXPECTED;
  for (const RelatedTable& table : tables) {
    if (!record.Exists(table.table)) continue;
    CFrec changed;
    record.GetRecord(table.table, changed);
    if (changed.ReadRecord() < 1) continue;
    std::vector<LONG> ids;
    // The whole list is parsed before this table's caches are touched, so one bad id leaves them
    // as they were.
    if (FAILED(hr = ParseIds(changed.Get(u"IDS").View(), ids))) return hr;
    const CBstr tableName(table.table);
    const CBstr fields = changed.Get(u"FIELDS");
    for (const LONG id : ids) {
      const CBstr key = CExtensibleID(session->DomainName(), session->ProjectName(), id, tableName).ToString();
      if (table.change == RelatedChange::kUpdateFields) {
        if (!fields.IsEmpty()) project->PutDataCacheEntry(tableName, key, fields);
        continue;
      }
      project->InvalidateDataCache(tableName, key, 0);
      project->DropCachedObject(table.typeCode, key, nullptr);
    }
    // Done once per table, after its entries are gone; a record without ids leaves the lists
    // alone.
    if (table.change == RelatedChange::kDrop && !ids.empty()) {
      project->RemoveCachedLists(link.LinkId(), tableName, CBstr(), 1);
    }
  }
  return S_OK;
}

}  // namespace analysis
