/*
 * Runs the operations of a template project as server calls: it lists the linked projects as
 * status objects, and it asks for an analysis or enforcement on one project and turns the short
 * answer into a status number. Both paths copy the link under the lock and let go before they call
 * the server, since the lock is a leaf lock. Initialize has to supply the link and connection
 * first. Exceptions thrown on the way end in FailCaught, which makes an HRESULT of them.
 */
#include "client/entities/customization/policy/template_manager.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/policy/policy_call.h"
#include "client/entities/customization/policy/policy_status.h"
#include "platform/automation/bstr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/errors/com_error.h"

namespace qv::customization {
namespace {

constexpr int kFailureOnAnalysis = 6;
// The connection's own product error for a connection that is gone.
constexpr LONG kNotConnected = 1021;

}  // namespace

// Only a single digit from 0 to 5 passes: "3" gives 3, while "7", "12" and an empty answer give 6.
int PropagationStatusOf(const CBstr& answer) {
  const std::u16string_view text = answer.View();
  return text.size() == 1 && text[0] >= u'0' && text[0] <= u'5' ? text[0] - u'0' : kFailureOnAnalysis;
}

void CTemplateManager::Initialize(const CRemApiLinkXPtr& link, IDispatch* connection) {
  const std::lock_guard guard(lock_);
  link_ = link;
  connection_ = connection;
}

// Rethrows the exception in flight to sort it by type, so it may be called only from inside a
// catch block; with none in flight the bare throw would end the process.
HRESULT CTemplateManager::FailCaught() const {
  try {
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_TemplateManager, IID_ITemplateManager2);
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_TemplateManager, IID_ITemplateManager2);
  }
}

HRESULT CTemplateManager::get_LinkedProjects(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CRemApiLinkXPtr link;
    IDispatch* connection = nullptr;
    {
      const std::lock_guard guard(lock_);
      link = link_;
      connection = connection_;
    }
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    const CBstr answer = PolicyCall(link, u"GetTemplateLinkedProjects", CBstr());
    CFrec records;
    // Every linked project's template is this project: the connection's own
    // status, asked for once (the connection refreshes it on every read).
    CComPtr<IDispatch> own;
    // When the answer is empty or TrySetText refuses it, the loop is skipped and the caller gets
    // an empty list with S_OK.
    if (!answer.IsEmpty() && records.TrySetText(answer)) {
      while (records.ReadRecord() == 1) {
        CComPtr<CComObject<CPolicyStatus>> status;
        if (FAILED(hr = CPolicyStatus::Create(link, connection, status))) return hr;
        if (FAILED(hr = status->LoadFromRecord(records))) return hr;
        if (!own) {
          if (!connection || !ConnectionAlive(link)) {
            return Global::MakeQvError(kNotConnected, CLSID_TemplateManager, IID_ITemplateManager2);
          }
          VARIANT value;
          VariantInit(&value);
          if (FAILED(hr = qv::com::GetProperty(connection, u"PolicyStatus", &value))) return hr;
          // Attach takes over the reference the variant holds, so the variant is not cleared in
          // that case; clearing it as well would release the object twice.
          if (value.vt == VT_DISPATCH && value.pdispVal) own.Attach(value.pdispVal);
          else VariantClear(&value);
          if (!own) return E_UNEXPECTED;
        }
        if (FAILED(hr = status->SetLinkedTemplate(own.get()))) return hr;
        VARIANT item;
        VariantInit(&item);
        item.vt = VT_DISPATCH;
        // The variant only borrows the pointer, with status holding the reference during the call,
        // so it is not cleared afterwards.
        item.pdispVal = static_cast<IPolicyStatus3*>(status.get());
        if (FAILED(hr = list->Add(item))) return hr;
      }
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// The status is set to 6 before anything can fail, so a caller that looks only at the number does
// not take a failed call for a success.
HRESULT CTemplateManager::Propagate(std::u16string_view operation, BSTR domain, BSTR project, bool analysing,
                                    int* status) {
  if (!status) return E_POINTER;
  *status = kFailureOnAnalysis;
  try {
    CFrec request;
    request.Add(u"DOMAIN_NAME", CBstr(BstrView(domain)));
    request.Add(u"PROJECT_NAME", CBstr(BstrView(project)));
    if (analysing) request.AddLong(u"ANALYSIS_PROPAGATION", 1);
    CRemApiLinkXPtr link;
    {
      const std::lock_guard guard(lock_);
      link = link_;
    }
    *status = PropagationStatusOf(PolicyCall(link, operation, request.WriteText()));
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTemplateManager::get_AnalyzePolicy(BSTR DomainName, BSTR ProjectName, int* pVal) {
  return Propagate(u"AnalyzePolicy", DomainName, ProjectName, false, pVal);
}

HRESULT CTemplateManager::get_EnforcePolicy(BSTR DomainName, BSTR ProjectName, int* pVal) {
  return Propagate(u"EnforcePolicy", DomainName, ProjectName, false, pVal);
}

// Sends the same operation as get_EnforcePolicy; the ANALYSIS_PROPAGATION field set to 1 is the
// only difference.
HRESULT CTemplateManager::get_EnforcePolicy2(BSTR DomainName, BSTR ProjectName, int* pVal) {
  return Propagate(u"EnforcePolicy", DomainName, ProjectName, true, pVal);
}

}  // namespace qv::customization
