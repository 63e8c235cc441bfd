#pragma once
// CHistory (class History): the field changes of one entity, or of one
// table, read from the audit trail, and the erasure of recorded changes.
// Its values are set once when it is made and only read afterwards, so it
// keeps no lock; it is used on the caller's thread.
//
// A list is read page by page (LIMIT and OFFSET beside the history's own
// entries), so that no answer of all the changes at once is held: each
// page's answer is let go once its records are made.
#include "client/core/link/server_link.h"
#include "client/entities/defects/audit/history_request.h"
#include "client/idl/audit.h"
#include "client/idl/list.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class [[gnu::visibility("hidden")]] CHistory : public CComObjectRootEx<CComMultiThreadModel>,
                                               public CComCoClass<CHistory, &CLSID_History>,
                                               public ISupportErrorInfoImpl<&IID_IHistory2>,
                                               public IDispatchImpl<IHistory2> {
 public:
  QV_INTERFACE_MAP_BEGIN(CHistory)
    QV_INTERFACE(IHistory2)
    QV_INTERFACE_AS(IHistory, IHistory2)
    QV_INTERFACE_AS(IDispatch, IHistory2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new history of the table's rows bound to a copy of the link;
  // keyText names one entity (empty: the whole table), secondId the
  // planning test of a test instance (empty: none). Only binds: no server
  // call, so it may be made under a factory's lock.
  static HRESULT Create(const CBstr& table, const CBstr& keyText, const CBstr& secondId, const CRemApiLinkXPtr& link,
                        IDispatch** history);
  void Initialize(const CBstr& table, const CBstr& keyText, const CRemApiLinkXPtr& link);

  // The changes a page of a list asks for at most.
  static LONG PageSize();

  HRESULT NewList(BSTR Filter, IList** pList) override;
  HRESULT get_Filter(IDispatch** pVal) override;
  HRESULT ClearHistory(BSTR Filter) override;
  HRESULT NewListEx(BSTR Filter, BSTR VersionNumber, IList** pList) override;

 private:
  HRESULT FailCaught() const;
  HRESULT ReadPages(const CFrec& request, const CBstr& operation, IList* list);

  CRemApiLinkXPtr link_;
  qv::audit::HistoryOwner owner_;
};
