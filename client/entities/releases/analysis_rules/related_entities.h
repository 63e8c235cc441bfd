#pragma once
// What a post changed of other entities: a post answer may hold a record
// RELATED_MODIFIED_ENTITIES with, per table, IDS (ids joined by ",") and
// FIELDS (a record of their new values). The posting entity brings the
// project's caches in line: the listed entities' cached data takes the
// new values, or is dropped with the lists that hold it.
//
// Applied once the posting entity has let its lock go: dropping an entity
// tells its subscribers, which take their own locks.
#include <span>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

namespace analysis {

enum class RelatedChange {
  // The cached data of each entity takes FIELDS.
  kUpdateFields,
  // Each entity's cached data and object go, then every cached list of
  // the table.
  kDrop,
};

struct RelatedTable {
  const char16_t* table;
  LONG typeCode;
  RelatedChange change;
};

// The RELATED_MODIFIED_ENTITIES record text of a post answer; empty when
// the answer names none.
CBstr RelatedModifiedOf(const CBstr& answer);

// Walks the tables in the order given, each when the record names it; the
// first failure stops the walk and is returned. An id that is no number
// is such a failure (E_INVALIDARG), rather than a key of some other
// entity.
HRESULT ApplyRelatedModified(const CRemApiLinkXPtr& link, const CBstr& related,
                             std::span<const RelatedTable> tables);

}  // namespace analysis
