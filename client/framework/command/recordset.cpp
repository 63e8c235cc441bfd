/*
 * Gives scripts a cursor over the rows of an answer and lets them read and edit fields by column
 * name or number. Rows are kept as text; the current one is parsed on first use into
 * currentRecord_, which is dropped on a move, and an edit is written back to the row's text at
 * once. Moving and field access go through rowsTable_, which points at main_ or index_, while the
 * column properties and the record count describe main_. The automation members take the object's
 * lock, and the private helpers rely on it being held.
 */
#include "client/framework/command/recordset.h"

#include "client/core/errors/global_errors.h"
#include "client/framework/command/command_param.h"
#include "client/framework/command/member_trace.h"
#include "client/framework/command/owned_variant.h"
#include "platform/automation/bstr.h"

namespace {

constexpr LONG kColumnError = 1240;
constexpr const char16_t* kColumnOutOfRange = u"Column number is out of range.";
constexpr const char16_t* kColumnNotFound = u"Column is not found.";

}  // namespace

HRESULT CRecordset::Create(const CRemApiLinkXPtr& link, const RecordsetGrants& grants, CComPtr<IRecordset>& made,
                           CRecordset*& object) {
  CComObject<CRecordset>* created = nullptr;
  const HRESULT hr = CComObject<CRecordset>::CreateInstance(&created);
  if (FAILED(hr)) return hr;
  // This takes the reference; object is a bare pointer that holds only as long as made or another
  // reference does.
  made = static_cast<IRecordset*>(created);
  object = created;
  object->link_ = link;
  object->grants_ = grants;
  return S_OK;
}

HRESULT CRecordset::Error(LONG code, const char16_t* text) {
  return Global::MakeQvError(code, text, CLSID_Recordset, IID_IRecordset);
}

LONG CRecordset::RowsAffected() {
  const Guard lock(qv_lock_);
  return rowsAffected_;
}

HRESULT CRecordset::get_ColCount(LONG* pVal) {
  QV_MEMBER_TRACE("get_ColCount");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = main_.ColumnCount();
  return S_OK;
}

HRESULT CRecordset::get_ColSize(LONG Index, LONG* pVal) {
  QV_MEMBER_TRACE("get_ColSize");
  if (!pVal) return E_POINTER;
  *pVal = -1;
  const Guard lock(qv_lock_);
  // The unsigned comparison refuses negative numbers too: -1 becomes 4294967295, which is beyond
  // any column count. *pVal then stays -1.
  if (static_cast<ULONG>(Index) >= static_cast<ULONG>(main_.ColumnCount())) return Error(kColumnError, kColumnOutOfRange);
  *pVal = main_.Column(Index).Size;
  return S_OK;
}

HRESULT CRecordset::get_ColType(LONG Index, LONG* pVal) {
  QV_MEMBER_TRACE("get_ColType");
  if (!pVal) return E_POINTER;
  *pVal = -1;
  const Guard lock(qv_lock_);
  if (static_cast<ULONG>(Index) >= static_cast<ULONG>(main_.ColumnCount())) return Error(kColumnError, kColumnOutOfRange);
  *pVal = main_.Column(Index).Type;
  return S_OK;
}

HRESULT CRecordset::get_ColName(LONG Index, BSTR* pVal) {
  QV_MEMBER_TRACE("get_ColName");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const Guard lock(qv_lock_);
  if (static_cast<ULONG>(Index) >= static_cast<ULONG>(main_.ColumnCount())) return Error(kColumnError, kColumnOutOfRange);
  *pVal = main_.Column(Index).Name.AllocSysString();
  return S_OK;
}

HRESULT CRecordset::get_ColIndex(BSTR Name, LONG* pVal) {
  QV_MEMBER_TRACE("get_ColIndex");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = main_.ColumnOf(CBstr(qv::BstrView(Name)));
  // On a miss the caller gets the negative number in *pVal along with the error.
  if (*pVal < 0) return Error(kColumnError, kColumnNotFound);
  return S_OK;
}

// Needs a current row, which FieldColumn checks before its callers come here. The reference ends
// with the next MoveTo.
CFrec& CRecordset::CurrentRecord() {
  if (!currentRecord_) {
    currentRecord_.emplace(rowsTable_->Row(currentRow_).Text);
    currentRecord_->ReadRecord();
  }
  return *currentRecord_;
}

// Does not check the range; the callers do. Even a move to the same row drops the parsed record,
// which loses no edits because put_FieldValue has already written them to the row's text.
void CRecordset::MoveTo(LONG row) {
  currentRow_ = row;
  currentRecord_.reset();
}

bool CRecordset::FieldColumn(const VARIANT& key, LONG& column) {
  column = -1;
  if (currentRow_ >= CurrentRowCount()) return false;
  OwnedVariant plain;
  if (FAILED(plain.CopyFrom(key))) return false;
  // A text is a column name even when it looks like a number: "2" looks for a column called 2. An
  // unknown name still returns true, with column at -1.
  if (plain.Get().vt == VT_BSTR) {
    const std::u16string_view name = qv::BstrView(plain.Get().bstrVal);
    if (!name.empty()) column = rowsTable_->ColumnOf(CBstr(name));
    return true;
  }
  OwnedVariant number;
  if (FAILED(VariantChangeType(&number.Get(), &plain.Get(), 0, VT_I4))) return false;
  // With three columns, 2 stays 2 and 3 leaves column at -1; a negative number passes through as
  // it is, so callers test for below zero and not for -1 alone.
  if (number.Get().lVal < rowsTable_->ColumnCount()) column = number.Get().lVal;
  return true;
}

HRESULT CRecordset::get_FieldValue(VARIANT FieldKey, VARIANT* pVal) {
  QV_MEMBER_TRACE("get_FieldValue");
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  const Guard lock(qv_lock_);
  LONG column = -1;
  if (!FieldColumn(FieldKey, column)) return Error(kColumnError, kColumnNotFound);
  // A negative column reads as a position outside the record: empty.
  const CBstr value = column >= 0 ? CurrentRecord().GetValueAt(column) : CBstr();
  // An empty field and an unknown column look the same to the caller: S_FALSE and an empty
  // variant. Other values come back as text, whatever the column's type.
  if (value.IsEmpty()) return S_FALSE;
  pVal->vt = VT_BSTR;
  pVal->bstrVal = value.AllocSysString();
  return S_OK;
}

HRESULT CRecordset::put_FieldValue(VARIANT FieldKey, VARIANT newVal) {
  QV_MEMBER_TRACE("put_FieldValue");
  const Guard lock(qv_lock_);
  LONG column = -1;
  if (!FieldColumn(FieldKey, column)) return Error(kColumnError, kColumnNotFound);
  // An unknown column is passed over without an error, while a missing current row or an unusable
  // key has failed above.
  if (column < 0) return S_OK;
  CFrec& record = CurrentRecord();
  // A row may end before its last columns, which then read as empty: it
  // grows to the column, so that the value is stored where it is read.
  for (int position = record.GetCount(); position <= column; ++position) {
    record.Add(rowsTable_->Column(position).Name, CBstr());
  }
  if (record.SetValueAt(column, ValueText(newVal)) != 0) return Error(kColumnError, kColumnNotFound);
  CRowData& row = rowsTable_->Row(currentRow_);
  // The text must follow the record at once: the next move drops the record, and a later read
  // parses the row from this text.
  row.Text = record.WriteText();
  // The bound is tested because Changed can hold fewer flags than there are columns.
  if (static_cast<std::size_t>(column) < row.Changed.size()) row.Changed[static_cast<std::size_t>(column)] = true;
  return S_OK;
}

HRESULT CRecordset::get_RecordCount(LONG* pVal) {
  QV_MEMBER_TRACE("get_RecordCount");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = main_.RowCount();
  return S_OK;
}

// True on the first row itself, not before it, so a script going backwards has to read row 0
// before it stops. With no rows, BOR and EOR are both true.
HRESULT CRecordset::get_BOR(VARIANT_BOOL* pVal) {
  QV_MEMBER_TRACE("get_BOR");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = currentRow_ == 0 || CurrentRowCount() == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// True one place past the last row: with three rows, positions 0 to 2 can be read and 3 is the
// end.
HRESULT CRecordset::get_EOR(VARIANT_BOOL* pVal) {
  QV_MEMBER_TRACE("get_EOR");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = currentRow_ >= CurrentRowCount() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CRecordset::get_CacheSize(LONG* pVal) {
  QV_MEMBER_TRACE("get_CacheSize");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = cacheSize_;
  return S_OK;
}

HRESULT CRecordset::put_CacheSize(LONG newVal) {
  QV_MEMBER_TRACE("put_CacheSize");
  const Guard lock(qv_lock_);
  cacheSize_ = newVal;
  return S_OK;
}

HRESULT CRecordset::get_Position(LONG* pVal) {
  QV_MEMBER_TRACE("get_Position");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = currentRow_;
  return S_OK;
}

HRESULT CRecordset::put_Position(LONG newVal) {
  QV_MEMBER_TRACE("put_Position");
  const Guard lock(qv_lock_);
  // A position outside the rows is ignored and still returns S_OK, so the end place cannot be
  // reached this way. Setting the present position keeps the parsed record.
  if (static_cast<ULONG>(newVal) < static_cast<ULONG>(CurrentRowCount()) && newVal != currentRow_) MoveTo(newVal);
  return S_OK;
}

HRESULT CRecordset::First() {
  QV_MEMBER_TRACE("First");
  const Guard lock(qv_lock_);
  MoveTo(0);
  return S_OK;
}

HRESULT CRecordset::Next() {
  QV_MEMBER_TRACE("Next");
  const Guard lock(qv_lock_);
  // Stops one past the last row: with three rows, Next goes from 2 to 3 and then stays at 3.
  MoveTo(currentRow_ < CurrentRowCount() ? currentRow_ + 1 : currentRow_);
  return S_OK;
}

HRESULT CRecordset::Prev() {
  QV_MEMBER_TRACE("Prev");
  const Guard lock(qv_lock_);
  // From the end place this returns to the last row; at row 0 it stays.
  MoveTo(currentRow_ > 0 ? currentRow_ - 1 : currentRow_);
  return S_OK;
}

HRESULT CRecordset::Last() {
  QV_MEMBER_TRACE("Last");
  const Guard lock(qv_lock_);
  // With no rows the position is left alone, since a count of 0 would give -1.
  if (CurrentRowCount() > 0) MoveTo(CurrentRowCount() - 1);
  else currentRecord_.reset();
  return S_OK;
}

HRESULT CRecordset::Clone(IDispatch** pRecordset) {
  QV_MEMBER_TRACE("Clone");
  if (!pRecordset) return E_POINTER;
  *pRecordset = nullptr;
  const Guard lock(qv_lock_);
  CComPtr<IRecordset> made;
  CRecordset* copy = nullptr;
  const HRESULT hr = Create(link_, RecordsetGrants{}, made, copy);
  if (FAILED(hr)) return hr;
  copy->statementText_ = statementText_;
  copy->paramsText_ = paramsText_;
  copy->main_ = main_;
  copy->index_ = index_;
  copy->cacheSize_ = cacheSize_;
  // The pointer has to lead to the copy's own tables; taking over the source's pointer would tie
  // the copy to an object that may be gone before it.
  copy->rowsTable_ = copy->index_.ColumnCount() > 0 ? &copy->index_ : &copy->main_;
  // The copy starts on its first row, wherever the source stands.
  copy->MoveTo(0);
  *pRecordset = made.Detach();
  return S_OK;
}

// Ranges 1 and 2 do nothing and succeed. Any other range runs the stored statement again, a dash
// standing for each text to be kept; the two bounds are not used.
HRESULT CRecordset::Refresh(LONG Range, LONG, LONG) {
  QV_MEMBER_TRACE("Refresh");
  if (Range == 1 || Range == 2) return S_OK;
  return RunStatement(CBstr(u"-"), CBstr(u"-"), CBstr(u"-"));
}
