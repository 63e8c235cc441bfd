#pragma once
// CCommand (coclass Command): a statement with its parameters, run against
// the connected project's database through RunQuery (Execute) or through
// a result file (ExecuteQuery, now or on a worker thread). The connection
// hands it out with its link and tells it whether its user may only read.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/command/async_query_state.h"
#include "client/framework/command/command_param.h"
#include "client/framework/command/recordset.h"
#include "client/idl/command.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CCommand : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CCommand, &CLSID_Command>,
                 public IDispatchImpl<ICommand2>,
                 public ISupportErrorInfoImpl<&IID_ICommand2> {
 public:
  // The object lock (qv_lock_) ranks as the SQL command's.
  static constexpr qv::locks::Rank kObjectLockRank = qv::locks::Rank::kSqlCommand;
  static constexpr const char* kObjectLockName = "SQL command";
  QV_INTERFACE_MAP_BEGIN(CCommand)
    QV_INTERFACE_AS(IParam, ICommand2)
    QV_INTERFACE_AS(ICommand, ICommand2)
    QV_INTERFACE(ICommand2)
    QV_INTERFACE_AS(IDispatch, ICommand2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(const CRemApiLinkXPtr& link, bool readOnly, IDispatch** made);

  // IParam
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_ParamValue(VARIANT Key, VARIANT* pVal) override;
  HRESULT put_ParamValue(VARIANT Key, VARIANT newVal) override;
  HRESULT get_ParamName(LONG Index, BSTR* pVal) override;
  HRESULT get_ParamIndex(BSTR Name, LONG* pVal) override;
  HRESULT AddParam(BSTR Name, VARIANT InitialValue) override;
  HRESULT DeleteParam(VARIANT Key) override;
  HRESULT DeleteParams() override;
  HRESULT get_ParamType(LONG Index, LONG* pVal) override;
  // ICommand
  HRESULT get_CommandText(BSTR* pVal) override;
  HRESULT put_CommandText(BSTR newVal) override;
  HRESULT Execute(IDispatch** pRecordset) override;
  HRESULT get_IndexFields(BSTR* pVal) override;
  HRESULT put_IndexFields(BSTR newVal) override;
  HRESULT get_AffectedRows(LONG* pVal) override;
  // ICommand2
  HRESULT ExecuteQuery(LONG Limit, INT* pintTruncationStatus, VARIANT_BOOL synchronous,
                       IDispatch** pRecordset) override;
  HRESULT Cancel() override;
  HRESULT IsActionFinished(IDispatch** ppRecordset, INT* pintTruncationStatus, VARIANT_BOOL* pIsFinished) override;

 private:
  using Guard = std::lock_guard<qv::locks::RecursiveMutex>;

  HRESULT Error(LONG code, const char16_t* text);
  RecordsetGrants Grants() const { return readOnly_ ? RecordsetGrants::ForReadOnly() : RecordsetGrants{}; }
  // The parameter a key names: by number (its Index) or by name. S_OK with
  // the position in the list, or the failure raised.
  HRESULT FindParam(const VARIANT& key, std::size_t& position);
  // The parameter whose Index is `index`, null when none carries it.
  CCommandParam* ParamAt(LONG index);
  // Runs a statement through a result file on a new record set; takes no
  // lock of the command, so that the worker can run it.
  static HRESULT RunQuery(const CRemApiLinkXPtr& link, const RecordsetGrants& grants, const CBstr& text, LONG limit,
                          LONG* truncationStatus, CComPtr<IRecordset>& recordset);
  // The worker of an asynchronous query; `self` keeps the command alive
  // while it runs.
  void RunWorker(CComPtr<ICommand2> self, std::shared_ptr<CAsyncQueryState> state, CBstr text);

  CRemApiLinkXPtr link_;
  bool readOnly_ = false;
  CBstr commandText_;
  CBstr indexFields_;
  std::vector<CCommandParam> params_;
  std::atomic<LONG> affectedRows_{0};
  // The current asynchronous query; guarded by its own lock.
  qv::locks::Mutex stateLock_{qv::locks::Rank::kLeaf, "command state pointer"};
  std::shared_ptr<CAsyncQueryState> state_;
};
