#pragma once
// CContainsSupportAssetRelations: whether items of a folder tree are used
// by other assets, asked of the server for a pair of tables (the folders
// and the items they contain). The asset subsystem answers the question
// and installs its answer here; the objects that carry the face hold the
// pair of tables.
#include <functional>

#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

class CRemApiLinkXPtr;

// owner: the factory whose items the keys name.
using ContainsUsedByAnswer =
    std::function<HRESULT(const CRemApiLinkXPtr& link, const CBstr& containerTable, const CBstr& containedTable,
                          const VARIANT& itemKey, IDispatch* owner, VARIANT_BOOL* used)>;

class CContainsSupportAssetRelations {
 public:
  CContainsSupportAssetRelations(const CBstr& containerTable, const CBstr& containedTable)
      : containerTable_(containerTable), containedTable_(containedTable) {}

  // Replaces the installed answer; an empty one removes it.
  static void SetAnswer(ContainsUsedByAnswer answer);

  // E_POINTER without used; REGDB_E_CLASSNOTREG while no answer is
  // installed.
  HRESULT get_ContainsUsedBy(const CRemApiLinkXPtr& link, const VARIANT& itemKey, IDispatch* owner,
                             VARIANT_BOOL* used) const;

 private:
  CBstr containerTable_;
  CBstr containedTable_;
};
