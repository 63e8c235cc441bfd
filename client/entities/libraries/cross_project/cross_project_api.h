#pragma once
// CCrossProjectAPI: which fields given entity types have in common across
// a set of the server's projects. The connection makes a new object at
// every CrossProjectAPI request, with a copy of its server link; the one
// member sends one server operation and turns its answer into a list of
// named lists, one per entity type asked about, in the order asked. The
// object keeps nothing else, so it takes no lock.
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/libraries.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class [[gnu::visibility("hidden")]] CCrossProjectAPI : public CComObjectRootEx<CComMultiThreadModel>,
                                                       public CComCoClass<CCrossProjectAPI, &CLSID_CrossProjectAPI>,
                                                       public ISupportErrorInfoImpl<&IID_ICrossProjectAPI>,
                                                       public IDispatchImpl<ICrossProjectAPI> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCrossProjectAPI)
    QV_INTERFACE(ICrossProjectAPI)
    QV_INTERFACE_AS(IDispatch, ICrossProjectAPI)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  void Initialize(const CRemApiLinkXPtr& link) { link_ = link; }

  // The request holds, in this order, PROJECTS_UIDS and ENTITIES (the
  // lists' texts joined by ",") and ENTITY_FIELD_COMPARISON_STRATEGY (the
  // number as given, the server's to read). Each entity type's named list
  // holds the FIELDS of the answer's record of that name, split at ",";
  // a type the answer lacks has none. An answer without a record is
  // S_FALSE and no list. A null list is E_POINTER; an item that cannot be
  // read or is no text is that failure.
  HRESULT GetEntitiesFieldIntersection(IList* pProjectIds, IList* pEntityTypes, INT entityFieldComparisonStrategy,
                                       IList** ppEntitiesFields) override;

 private:
  HRESULT FailCaught() const;

  CRemApiLinkXPtr link_;
};

// The items of a list as texts, in order.
HRESULT ListTexts(IList* list, std::vector<CBstr>& texts);

// Installs the connection's creator of the class ("CCrossProjectAPI");
// RemoveCrossProjectAPI takes it away again.
void InstallCrossProjectAPI();
void RemoveCrossProjectAPI();
