/*
 * Sends a name search below one folder to the server as a text record and returns the ids from the
 * IDS field of the answer. The caller's ids are emptied first and set only after the check, so
 * they hold something only with S_OK; S_FALSE means nothing was found.
 */
#include "client/entities/test_plan/subject_nodes/tree_search.h"

#include <algorithm>

#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"

namespace qv::subject_nodes {
namespace {

const OLECHAR* YesNo(bool value) { return value ? u"Y" : u"N"; }

}  // namespace

CBstr TreeSearchRecord(const TreeSearchRequest& request) {
  CFrec record;
  record.AddLong(u"ID", request.nodeId);
  record.AddString(u"PATTERN", request.pattern);
  record.AddString(u"MATCH_CASE", YesNo(request.matchCase));
  record.AddString(u"EXACT_MATCH", YesNo(request.exactMatch));
  // FILTER and TESTS are left out when they do not apply, while the two match flags are sent
  // either way as Y or N.
  if (!request.filter.IsEmpty()) record.AddString(u"FILTER", request.filter);
  if (request.tests) record.AddString(u"TESTS", u"Y");
  return record.WriteText();
}

// "12,15" passes, while "12 OR 15" fails on the blanks and letters.
bool IsIdList(const CBstr& ids) {
  const std::u16string_view text = ids.View();
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char16_t c) { return (c >= u'0' && c <= u'9') || c == u','; });
}

HRESULT TreeSearch(const CRemApiLinkXPtr& link, const TreeSearchRequest& request, CBstr& ids) {
  ids = CBstr();
  IQvServerApi4* server = link.operator->();
  if (!server) return E_UNEXPECTED;
  const qv::core::InText sent(TreeSearchRecord(request));
  qv::core::OutText received;
  const HRESULT hr = server->TreeSearch(sent, received.Out());
  if (FAILED(hr)) return hr;
  CBstr answer;
  received.MoveTo(answer);
  CFrec record(answer);
  record.ReadRecord();
  const CBstr found = record.Get(u"IDS");
  if (found.IsEmpty()) return S_FALSE;
  // The ids go to a list filter unread: anything but numbers would be
  // more of the filter than a list of ids.
  if (!IsIdList(found)) return E_UNEXPECTED;
  ids = found;
  return S_OK;
}

}  // namespace qv::subject_nodes
