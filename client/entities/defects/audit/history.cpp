/*
 * Lists and erases the recorded field changes of one entity or table over the link it was bound
 * to. Both list methods end in NewListEx, which has the filter turned into a request and lets
 * ReadPages fetch the answer, one CHistoryRecord for each change. ClearHistory settles the
 * permission before it builds and sends its request. Create has to bind link and owner first, as
 * the other methods read them. What is thrown inside the try blocks leaves as an HRESULT through
 * FailCaught.
 */
#include "client/entities/defects/audit/history.h"

#include <memory>
#include <new>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/module/module_settings.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/permissions/user_action.h"
#include "client/core/values/variant_list.h"
#include "client/entities/defects/audit/audit_calls.h"
#include "client/entities/defects/audit/history_record.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/filter_objects/filter_create.h"
#include "client/framework/filter_objects/project_filter.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kNoRemovePermission = 1422;
constexpr UINT kNoPermissionText = 362;

// What the history's filter object lists through.
class HistoryFilterSource final : public IFilterHistory {
 public:
  explicit HistoryFilterSource(IHistory2* history) : history_(history) {}
  HRESULT NewList(const CBstr& filterText, IList** list) override {
    // Takes the same way as a script's own NewList, so the filter object's text meets the same
    // checks.
    return history_->NewList(filterText, list);
  }

 private:
  // A counted reference: the history stays alive while this source does, even when the script has
  // let go of it.
  CComPtr<IHistory2> history_;
};

}  // namespace

HRESULT CHistory::Create(const CBstr& table, const CBstr& keyText, const CBstr& secondId, const CRemApiLinkXPtr& link,
                         IDispatch** history) {
  if (!history) return E_POINTER;
  *history = nullptr;
  CComObject<CHistory>* made = nullptr;
  const HRESULT hr = CComObject<CHistory>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // This reference frees the object if QueryInterface fails; on success the caller's own reference
  // keeps it.
  CComPtr<CComObject<CHistory>> held(made);
  held->Initialize(table, keyText, link);
  // Set after Initialize, which empties the second id.
  held->owner_.secondId = secondId;
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(history));
}

void CHistory::Initialize(const CBstr& table, const CBstr& keyText, const CRemApiLinkXPtr& link) {
  link_ = link;
  owner_.entityType = table;
  owner_.ownerKey = keyText;
  owner_.secondId = CBstr();
}

LONG CHistory::PageSize() {
  const LONG range = qv::core::Settings().fetchAllRange;
  // The page must be positive: with 0 an empty answer would count as a full page and ReadPages
  // would not end.
  return range > 0 ? range : 1000;
}

HRESULT CHistory::FailCaught() const {
  try {
    // Throws the current exception again to sort it by type, so this may be called only inside a
    // catch block; elsewhere the bare throw ends the process.
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_History, IID_IHistory2);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_History, IID_IHistory2);
  }
}

HRESULT CHistory::NewList(BSTR Filter, IList** pList) {
  const CLogRecord trace = WrapperTrace("NewList", this);
  return NewListEx(Filter, nullptr, pList);
}

HRESULT CHistory::get_Filter(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Filter", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    std::shared_ptr<IFilterFields> fields;
    // A filter object needs the project's fields, so a failure is returned here, while NewListEx
    // goes on without them.
    HRESULT hr = ProjectFilterFieldsOf(link_, fields);
    if (FAILED(hr)) return hr;
    const CBstr key = owner_.ownerKey.IsEmpty() ? CBstr() : CBstr(CExtensibleID::GetIdFromText(owner_.ownerKey));
    return CreateHistoryFilter(std::make_shared<HistoryFilterSource>(this), key, fields, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CHistory::NewListEx(BSTR Filter, BSTR VersionNumber, IList** pList) {
  const CLogRecord trace = WrapperTrace("NewListEx", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  try {
    std::shared_ptr<IFilterFields> fields;
    // Without a project only filters that name no field can be checked.
    if (FAILED(ProjectFilterFieldsOf(link_, fields))) fields.reset();
    CFrec request;
    CBstr operation;
    // Built before the list is made and before any server call, so a refused filter costs no
    // request.
    HRESULT hr = qv::audit::BuildHistoryListRequest(owner_, qv::audit::TrimmedText(CBstr(Filter)),
                                                    CBstr(VersionNumber), fields.get(), request, operation);
    if (FAILED(hr)) return hr;
    // Handed over only when every page has been read: if a later page fails, the list goes with
    // its records and the caller keeps null.
    CComPtr<IList> list;
    if (FAILED(hr = CVariantList::CreateList(&list))) return hr;
    if (FAILED(hr = ReadPages(request, operation, list.get()))) return hr;
    *pList = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CHistory::ReadPages(const CFrec& request, const CBstr& operation, IList* list) {
  const LONG page = PageSize();
  const bool versioned = operation != u"GetAuditPropertyInfo";
  LONG read = 0;
  CBstr firstOfPrevious;
  for (;;) {
    // Each page starts from a fresh copy, so the LIMIT and OFFSET of the page before are not in
    // it.
    CFrec asked = request;
    asked.AddLong(u"LIMIT", page);
    asked.AddLong(u"OFFSET", read);
    CBstr answer = versioned ? NamedServerCall(link_, operation.View(), asked.WriteText())
                             : qv::audit::CallAudit(link_, &IQvServerApi::GetAuditPropertyInfo, asked);
    CFrec reader(answer);
    answer = CBstr();
    LONG inPage = 0;
    CBstr firstOfPage;
    int state = 0;
    while ((state = reader.ReadRecord()) == 1) {
      const CBstr& fields = reader.Get(u"FIELDS");
      // The first change's text stands for the whole page when it is compared with the page
      // before.
      if (inPage == 0) firstOfPage = fields;
      CFrec columns(fields);
      // FIELDS is itself a record text; it has to be read before its columns can be asked for.
      columns.ReadRecord();
      CComPtr<IDispatch> record;
      HRESULT hr = CHistoryRecord::Create(columns, &record);
      if (FAILED(hr)) return hr;
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The VARIANT only borrows the pointer. The reference belongs to record, which lets it go at
      // the end of each turn, so item must not be cleared.
      item.pdispVal = record.get();
      if (FAILED(hr = list->Add(item))) return hr;
      ++inPage;
    }
    if (state < 0) {
      return Global::MakeQvError(1011, u"The history answer cannot be read.", CLSID_History, IID_IHistory2);
    }
    // With a page of 1000 and 2500 changes the offsets are 0, 1000 and 2000, and the 500 records
    // of the third page end the loop. With exactly 2000 a third request brings none, and 0 differs
    // from 1000. The comparison of first records starts with the second page, when read exceeds
    // page.
    read += inPage;
    // A short page is the last; a server that does not page answers all
    // at once (more than a page) or the same page again.
    if (inPage != page || (read > page && firstOfPage == firstOfPrevious)) break;
    firstOfPrevious = firstOfPage;
  }
  return S_OK;
}

HRESULT CHistory::ClearHistory(BSTR Filter) {
  const CLogRecord trace = WrapperTrace("ClearHistory", this);
  try {
    const CBstr filter = qv::audit::TrimmedText(CBstr(Filter));
    HRESULT permitted = S_OK;
    const auto session = UserSessionOf(link_);
    if (!session) return Global::MakeQvError(1021, u"Not connected to a project.", CLSID_History, IID_IHistory2);
    // The action is looked up only when both values are 0; either one set skips the lookup. This
    // comes before the filter is checked, so a user without the permission gets that error even
    // for a bad filter.
    if (session->PrivilegedFlag() == 0 && PermissionMaskFirstBit(session->Group()) == 0) {
      bool enabled = false;
      permitted = IsUserActionEnabled(link_, CBstr(u"ac_clear_history"), enabled);
      if (FAILED(permitted)) return permitted;
      if (!enabled) return Global::MakeQvError(kNoRemovePermission, kNoPermissionText, CLSID_History, IID_IHistory2);
    }
    std::shared_ptr<IFilterFields> fields;
    if (FAILED(ProjectFilterFieldsOf(link_, fields))) fields.reset();
    CFrec request;
    const HRESULT hr = qv::audit::BuildClearHistoryRequest(owner_, filter, fields.get(), request);
    if (FAILED(hr)) return hr;
    qv::audit::CallClearHistory(link_, request);
    return permitted;
  } catch (...) {
    return FailCaught();
  }
}
