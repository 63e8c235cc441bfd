// Running a record set's statement: through RunQuery, or through a result
// file that GetQueryResultByStream fills.
#include <exception>

#include "client/core/errors/global_errors.h"
#include "client/framework/command/recordset.h"
#include "client/framework/command/result_file.h"
#include "client/framework/command/statement.h"
#include "client/framework/command/statement_permission.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kNoPermission = 1300;
constexpr LONG kUnexpected = 5000;
constexpr const char16_t* kReadOnlyRefused =
    u"You do not have the required permissions to create the Command object. Contact your site administrator to "
    u"make sure that the relevant Command settings are correct.";

// An empty text or "-" means that the caller gives no new value, so RunStatement goes on with the
// text an earlier call stored.
bool Keeps(const CBstr& text) { return text.IsEmpty() || text.View() == u"-"; }

// A BSTR out argument that frees itself.
class OutBstr {
 public:
  OutBstr() = default;
  // A copy would free the same string a second time, so copying is ruled out.
  OutBstr(const OutBstr&) = delete;
  OutBstr& operator=(const OutBstr&) = delete;
  ~OutBstr() { SysFreeString(text_); }
  // Hands out the bare address and does not free a string already held, so use one object for one
  // call.
  BSTR* Out() { return &text_; }
  CBstr Text() const { return CBstr(qv::BstrView(text_)); }

 private:
  BSTR text_ = nullptr;
};

}  // namespace

HRESULT CRecordset::RunStatement(const CBstr& statement, const CBstr& params, const CBstr& indexFields) {
  const Guard lock(qv_lock_);
  // The texts are stored before the permission check, so a refused call still changes what a later
  // call with "-" will run.
  if (!Keeps(statement)) statementText_ = statement;
  if (!Keeps(params)) paramsText_ = params;
  if (!Keeps(indexFields)) indexFields_ = indexFields;
  try {
    // Checks the stored text, because the argument may be empty or "-".
    const HRESULT check = CheckStatementPermission(link_, grants_, statementText_);
    if (FAILED(check)) return check;
    const bool grantsOff = !grants_.CheckUpdateGrant && !grants_.CheckDeleteGrant && !grants_.CheckInsertGrant;
    // S_FALSE alone does not stop the statement. With SelectAllowed on and the three change flags
    // off, an update answered S_FALSE ends here with 1300; with CheckInsertGrant on, the same
    // update is sent and S_FALSE is returned at the end.
    if (grants_.SelectAllowed && grantsOff && check == S_FALSE)
      return Global::MakeQvError(kNoPermission, kReadOnlyRefused, CLSID_Recordset, IID_IRecordset);
    // With no server the call ends with the check's answer, leaving the rows and rowsAffected_ as
    // they were.
    if (!link_.Server()) return check;
    const bool select = ClassifyStatement(statementText_.View()) == StatementKind::kSelect;
    const bool narrowed = select && !indexFields_.IsEmpty();
    // With index fields "ID", "SELECT A, B FROM T" is sent as "SELECT ID FROM T". statementText_
    // keeps the full statement for later calls.
    const CBstr sent = narrowed ? CBstr(NarrowedSelect(statementText_.View(), indexFields_.View())) : statementText_;
    LONG actual = 0;
    LONG affected = 0;
    // Declared as owners because ThrowIfFailed may leave the block after the call has filled them.
    OutBstr structure;
    OutBstr data;
    qv::ThrowIfFailed(link_->RunQuery(sent, -1, 1, paramsText_, &actual, &affected, structure.Out(), data.Out()));
    rowsAffected_ = affected;
    if (select) {
      // A narrowed answer goes into index_, so the rows in main_ survive it. rowsTable_ has to
      // point at the loaded table before MoveTo positions on its first row. A statement that is
      // not a select leaves the earlier rows in place.
      CSqlTable& target = narrowed ? index_ : main_;
      target.Load(structure.Text(), data.Text());
      rowsTable_ = &target;
      MoveTo(0);
    }
    return check;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_Recordset, IID_IRecordset);
  } catch (const std::exception&) {
    return Global::MakeQvError(kUnexpected, CLSID_Recordset, IID_IRecordset);
  }
}

HRESULT CRecordset::RunResultFileQuery(const CBstr& statement, LONG limit, LONG* truncationStatus) {
  const Guard lock(qv_lock_);
  try {
    // Has to live until ReadResultFile is done, since its destructor removes the folder and the
    // file.
    PrivateResultFile file;
    const HRESULT made = file.Create();
    if (FAILED(made)) return Global::MakeError(made, u"Can not create result file", CLSID_Recordset, IID_IRecordset);
    // The inner handler gives a failed transfer its own text; errors from the other steps reach
    // the outer handlers.
    try {
      CBstr response;
      link_.GetQueryResultByStream(StatementRequest(statement, limit), file.Path(), response);
    } catch (const qv::ComError& error) {
      return Global::MakeQvError(static_cast<LONG>(error.Error()), u"Failed to ask executation of query",
                                 CLSID_Recordset, IID_IRecordset);
    }
    ResultFileAnswer answer;
    ResultFileFailure failure;
    if (!ReadResultFile(file.Path(), answer, failure))
      return Global::MakeQvError(failure.Code, failure.Text.c_str(), CLSID_Recordset, IID_IRecordset);
    // LoadResult takes qv_lock_ again while this method holds it, so the lock must allow a second
    // hold by the same thread.
    LoadResult(answer.Fields, answer.Data);
    // Written on success alone, and the caller may pass null when it does not want the status.
    if (truncationStatus) *truncationStatus = answer.TruncationStatus;
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_Recordset, IID_IRecordset);
  } catch (const std::exception&) {
    return Global::MakeQvError(kUnexpected, CLSID_Recordset, IID_IRecordset);
  }
}

void CRecordset::LoadResult(const CBstr& fields, const CBstr& data) {
  const Guard lock(qv_lock_);
  main_.Load(fields, data);
  // Points back to main_, as an earlier narrowed select may have left rowsTable_ on index_.
  rowsTable_ = &main_;
  MoveTo(0);
  rowsAffected_ = 0;
}
