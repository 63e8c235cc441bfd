/*
 * Holds the creation of both query kinds and the body of a run, which synchronous and asynchronous
 * execution share. A query is made with its link and its own fields, takes parameters, and then
 * RunBody builds the request, downloads the answer into a private file, reads that file and fills
 * a new record set. The two kinds differ only in the request fields, operation name and error
 * source they supply through virtual methods. The object lock joins SetParamValue and RunBody over
 * the parameters.
 */
#include "client/entities/releases/excel_reports/excel_report_query.h"

#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/framework/command/recordset.h"
#include "client/framework/command/result_file.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kOutOfMemory = 8122;
constexpr LONG kUnexpected = 5000;

// Gives the caller its own counted reference. It is called last, once the query's fields are
// filled, so no caller sees a half-made query.
template <class Query>
HRESULT Hand(CComObject<Query>* made, IDispatch** out) {
  *out = static_cast<IExcelReportQuery*>(made);
  (*out)->AddRef();
  return S_OK;
}

}  // namespace

HRESULT CExcelReportQuery::Create(const CRemApiLinkXPtr& link, LONG analysisItemId, const CBstr& sheetName,
                                  IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<CExcelReportQuery>* query = nullptr;
  const HRESULT hr = CComObject<CExcelReportQuery>::CreateInstance(&query);
  if (FAILED(hr)) return hr;
  query->link_ = link;
  query->analysisItemId_ = analysisItemId;
  query->sheetName_ = sheetName;
  return Hand(query, made);
}

ExcelQueryFields CExcelReportQuery::BuildQueryRequest() const {
  // The item number travels as decimal text: 42 is sent as "42".
  return {{u"AI_ID", CBstr(qv::text::Utf8ToUtf16(std::to_string(analysisItemId_)))},
          {u"SHEET", sheetName_}};
}

HRESULT CExcelReportTestQuery::Create(const CRemApiLinkXPtr& link, const CBstr& queryText, IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<CExcelReportTestQuery>* query = nullptr;
  const HRESULT hr = CComObject<CExcelReportTestQuery>::CreateInstance(&query);
  if (FAILED(hr)) return hr;
  query->link_ = link;
  query->queryText_ = queryText;
  return Hand(query, made);
}

ExcelQueryFields CExcelReportTestQuery::BuildQueryRequest() const { return {{u"QUERY", queryText_}}; }

HRESULT CExcelReportQueryBase::SetParamValue(BSTR Name, BSTR Value) {
  const CBstr name{qv::BstrView(Name)};
  const CBstr value{qv::BstrView(Value)};
  try {
    // RunBody takes the same lock while it builds its request, so a run sees this change whole or
    // not at all. A run whose request is already built keeps the old value.
    const std::lock_guard guard(qv_lock_);
    params_.Set(name, value);
    return S_OK;
  } catch (const std::exception&) {
    return Global::MakeQvError(kUnexpected, ErrorSource(), IID_IExcelReportQuery);
  }
}

HRESULT CExcelReportQueryBase::RunBody(const CRemApiLinkXPtr& sender, LONG limit, LONG& truncationStatus,
                                       CComPtr<IDispatch>& recordset) {
  const CLSID& source = ErrorSource();
  truncationStatus = -1;
  try {
    CBstr request;
    {
      const std::lock_guard guard(qv_lock_);
      // The request is a finished text when the lock is released, so parameters may change during
      // the download without touching this run.
      request = ExcelQueryRequest(BuildQueryRequest(), limit, params_);
    }
    // The file holds the project's data: it lives in a folder only this
    // user may enter and goes with it, read or not.
    PrivateResultFile file;
    const HRESULT created = file.Create();
    if (FAILED(created)) return Global::MakeError(created, u"Can not create result file", source, IID_IExcelReportQuery);
    try {
      CBstr ignored;
      sender.GenericStreamDownloadCallWithAlternativeTimeout(CBstr(GetQueryOperationName()), request, file.Path(),
                                                             ignored);
    } catch (const qv::ComError& error) {
      // The server's own error stays what it was; a bare failure code gets
      // the text that says which step failed.
      if (!error.Description().empty()) return Global::MakeQvError(error, source, IID_IExcelReportQuery);
      return Global::MakeQvError(static_cast<LONG>(error.Error()), u"Failed to ask execution of query", source,
                                 IID_IExcelReportQuery);
    }
    ResultFileAnswer answer;
    ResultFileFailure failure;
    // A completed download can still end in failure here; the code and text that the reader filled
    // in then become the error.
    if (!ReadResultFile(file.Path(), answer, failure))
      return Global::MakeQvError(failure.Code, failure.Text.c_str(), source, IID_IExcelReportQuery);
    CComPtr<IRecordset> made;
    CRecordset* object = nullptr;
    const HRESULT hr = CRecordset::Create(link_, RecordsetGrants{}, made, object);
    if (FAILED(hr)) return hr;
    object->LoadResult(answer.Fields, answer.Data);
    // Set only after the rows are loaded, so a failed run leaves the -1 from the start.
    truncationStatus = answer.TruncationStatus;
    recordset = made.get();
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, source, IID_IExcelReportQuery);
  } catch (const std::bad_alloc&) {
    // This handler must stand before the one for std::exception, the base of std::bad_alloc, or
    // memory failures would get the general code.
    return Global::MakeQvError(kOutOfMemory, u"Cannot allocate memory for the result data Frec.", source,
                               IID_IExcelReportQuery);
  } catch (const std::exception&) {
    return Global::MakeQvError(kUnexpected, source, IID_IExcelReportQuery);
  }
}
