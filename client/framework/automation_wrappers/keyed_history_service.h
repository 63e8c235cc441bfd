#pragma once
// The history of an entity whose rows the server keeps under a second key
// as well (a test instance's under its planning test). The records
// subsystem's service answers it by offering this face beside
// IEntityRecordsService (the entities that need it cross-cast the installed
// service); until then they answer REGDB_E_CLASSNOTREG with nothing handed
// out, as for any history.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"

class IKeyedHistoryService {
 public:
  virtual ~IKeyedHistoryService() = default;
  // A new history object of one entity of the table (keyText), read under
  // its second key too (additionalKey).
  virtual HRESULT NewKeyedHistory(const CBstr& table, const CBstr& keyText, const CBstr& additionalKey,
                                  const CRemApiLinkXPtr& link, IDispatch** history) = 0;
};
