#pragma once
// CRecordset (coclass Recordset): the columns and rows of a statement's
// answer, with a current row that scripts move through. Changes to fields
// stay in memory.
#include <optional>

#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/framework/command/sql_table.h"
#include "client/idl/command.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

// Which permission questions a record set asks before it runs a statement.
struct RecordsetGrants {
  bool SelectAllowed = true;
  bool CheckUpdateGrant = true;
  bool CheckDeleteGrant = true;
  bool CheckInsertGrant = true;
  // Made by a read-only command: the three grants are off and no site
  // setting lets a change through.
  bool ReadOnly = false;

  static RecordsetGrants ForReadOnly() { return {true, false, false, false, true}; }
};

class CRecordset : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CRecordset, &CLSID_Recordset>,
                   public IDispatchImpl<IRecordset>,
                   public ISupportErrorInfoImpl<&IID_IRecordset> {
 public:
  // The object lock (qv_lock_) ranks as the record set's.
  static constexpr qv::locks::Rank kObjectLockRank = qv::locks::Rank::kRecordset;
  static constexpr const char* kObjectLockName = "record set";
  QV_INTERFACE_MAP_BEGIN(CRecordset)
    QV_INTERFACE(IRecordset)
    QV_INTERFACE_AS(IColumnInfo, IRecordset)
    QV_INTERFACE_AS(IDispatch, IRecordset)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new record set on the link, with the grants of its command: `made`
  // holds the reference, `object` is the same object for this code.
  static HRESULT Create(const CRemApiLinkXPtr& link, const RecordsetGrants& grants, CComPtr<IRecordset>& made,
                        CRecordset*& object);

  // Runs a statement through RunQuery. Each text that is empty or "-"
  // keeps the stored one. S_OK or S_FALSE (the permission check's 0 or 1),
  // or a failure with the error information set.
  HRESULT RunStatement(const CBstr& statement, const CBstr& params, const CBstr& indexFields);
  // Runs a statement through a result file and loads its answer.
  HRESULT RunResultFileQuery(const CBstr& statement, LONG limit, LONG* truncationStatus);
  // Takes the columns and rows of a result file's answer (its FIELDS and
  // DATA texts) as the record set's rows, the first one current.
  void LoadResult(const CBstr& fields, const CBstr& data);
  LONG RowsAffected();

  // IColumnInfo
  HRESULT get_ColCount(LONG* pVal) override;
  HRESULT get_ColSize(LONG Index, LONG* pVal) override;
  HRESULT get_ColType(LONG Index, LONG* pVal) override;
  HRESULT get_ColName(LONG Index, BSTR* pVal) override;
  HRESULT get_ColIndex(BSTR Name, LONG* pVal) override;
  // IRecordset
  HRESULT get_FieldValue(VARIANT FieldKey, VARIANT* pVal) override;
  HRESULT put_FieldValue(VARIANT FieldKey, VARIANT newVal) override;
  HRESULT get_RecordCount(LONG* pVal) override;
  HRESULT get_BOR(VARIANT_BOOL* pVal) override;
  HRESULT get_EOR(VARIANT_BOOL* pVal) override;
  HRESULT get_CacheSize(LONG* pVal) override;
  HRESULT put_CacheSize(LONG newVal) override;
  HRESULT get_Position(LONG* pVal) override;
  HRESULT put_Position(LONG newVal) override;
  HRESULT First() override;
  HRESULT Next() override;
  HRESULT Prev() override;
  HRESULT Last() override;
  HRESULT Clone(IDispatch** pRecordset) override;
  HRESULT Refresh(LONG Range, LONG Low, LONG High) override;

 private:
  using Guard = std::lock_guard<qv::locks::RecursiveMutex>;

  HRESULT Error(LONG code, const char16_t* text);
  // The column of a field key of the current row: -1 for none; false when
  // there is no current row or the key cannot be used.
  bool FieldColumn(const VARIANT& key, LONG& column);
  CFrec& CurrentRecord();
  // Moves the current row and drops the parsed record.
  void MoveTo(LONG row);
  LONG CurrentRowCount() const { return rowsTable_->RowCount(); }

  CRemApiLinkXPtr link_;
  CBstr statementText_;
  CBstr paramsText_;
  CBstr indexFields_;
  CSqlTable main_;
  CSqlTable index_;
  // The table the current row belongs to: the one last loaded.
  CSqlTable* rowsTable_ = &main_;
  LONG currentRow_ = 0;
  LONG cacheSize_ = 0;
  RecordsetGrants grants_;
  std::optional<CFrec> currentRecord_;
  LONG rowsAffected_ = 0;
};
