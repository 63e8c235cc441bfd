/*
 * Holds a statement with its index fields and runs it synchronously on the link given at creation.
 * Execute checks the parameters against the text, makes a record set with the command's grants,
 * lets it run the statement and keeps its row count for get_AffectedRows. The object lock guards
 * the texts and parameters, while the row count is atomic.
 */
#include "client/framework/command/command.h"

#include "client/core/errors/global_errors.h"
#include "client/framework/command/member_trace.h"
#include "client/framework/command/statement.h"
#include "platform/automation/bstr.h"

namespace {

constexpr LONG kWrongParameterCount = 1200;

bool IsWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// The result is a view into the given text, so it must be copied before that text goes away.
std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

HRESULT CCommand::Create(const CRemApiLinkXPtr& link, bool readOnly, IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<CCommand>* command = nullptr;
  const HRESULT hr = CComObject<CCommand>::CreateInstance(&command);
  if (FAILED(hr)) return hr;
  // Link and read-only mark are set before the pointer is handed out, so no caller meets a command
  // without them.
  command->link_ = link;
  command->readOnly_ = readOnly;
  *made = static_cast<ICommand2*>(command);
  (*made)->AddRef();
  return S_OK;
}

HRESULT CCommand::Error(LONG code, const char16_t* text) {
  return Global::MakeQvError(code, text, CLSID_Command, IID_ICommand2);
}

HRESULT CCommand::get_CommandText(BSTR* pVal) {
  QV_MEMBER_TRACE("get_CommandText");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = commandText_.AllocSysString();
  return S_OK;
}

HRESULT CCommand::put_CommandText(BSTR newVal) {
  QV_MEMBER_TRACE("put_CommandText");
  const Guard lock(qv_lock_);
  // The text is stored before it is judged: a blank one replaces the former statement and also
  // answers E_INVALIDARG.
  commandText_ = CBstr(Trimmed(qv::BstrView(newVal)));
  return commandText_.IsEmpty() ? E_INVALIDARG : S_OK;
}

HRESULT CCommand::get_IndexFields(BSTR* pVal) {
  QV_MEMBER_TRACE("get_IndexFields");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = indexFields_.AllocSysString();
  return S_OK;
}

HRESULT CCommand::put_IndexFields(BSTR newVal) {
  QV_MEMBER_TRACE("put_IndexFields");
  const Guard lock(qv_lock_);
  indexFields_ = CBstr(qv::BstrView(newVal));
  return S_OK;
}

// Takes no object lock, so a reader need not wait for an Execute that holds it on another thread.
HRESULT CCommand::get_AffectedRows(LONG* pVal) {
  QV_MEMBER_TRACE("get_AffectedRows");
  if (!pVal) return E_POINTER;
  *pVal = affectedRows_.load();
  return S_OK;
}

HRESULT CCommand::Execute(IDispatch** pRecordset) {
  QV_MEMBER_TRACE("Execute");
  if (!pRecordset) return E_POINTER;
  *pRecordset = nullptr;
  // Held until the statement has run, so no other thread can change text or index fields between
  // the check and the run.
  const Guard lock(qv_lock_);
  if (CountPlaceholders(commandText_.View()) != static_cast<LONG>(params_.size()))
    return Error(kWrongParameterCount, u"Wrong number of parameters");
  CComPtr<IRecordset> made;
  CRecordset* recordset = nullptr;
  HRESULT hr = CRecordset::Create(link_, Grants(), made, recordset);
  if (FAILED(hr)) return hr;
  hr = recordset->RunStatement(commandText_, ParamsText(params_), indexFields_);
  if (FAILED(hr)) return hr;
  // Reached only on success: after a failed run the count of the previous one remains.
  affectedRows_ = recordset->RowsAffected();
  *pRecordset = made.Detach();
  return S_OK;
}
