#pragma once
// The server's search below a test folder: the folders (or tests) under a
// node whose names match a pattern, answered as the ids of what it found.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

namespace qv::subject_nodes {

struct TreeSearchRequest {
  LONG nodeId = 0;
  CBstr pattern;
  bool matchCase = false;
  bool exactMatch = false;
  CBstr filter;  // sent only when not empty
  bool tests = false;
};

// The request record the server takes.
CBstr TreeSearchRecord(const TreeSearchRequest& request);
// S_OK with the ids found (digits and commas only, so that they can serve
// as a list filter unread); S_FALSE and no ids when nothing was found; the
// server's failure; E_UNEXPECTED for ids that are not a list of numbers.
HRESULT TreeSearch(const CRemApiLinkXPtr& link, const TreeSearchRequest& request, CBstr& ids);
// Whether a text is a non-empty list of ids: digits and commas only.
bool IsIdList(const CBstr& ids);

}  // namespace qv::subject_nodes
