// Name lists of the connection: domains, projects and site parameters.
#include "client/core/connection/connection.h"
#include "client/core/connection/helpers/connection_helpers_names.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/login_info.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace {

// The server's own domain of project templates, which users never open.
constexpr std::u16string_view kTemplatesDomain = u"TEMPLATES";

CBstr TextOf(BSTR text) { return CBstr(qv::BstrView(text)); }

}  // namespace

// Turns an error thrown by the link into the HRESULT the getters below return, with this
// connection's class and interface ids attached.
HRESULT CQvConnection::NameListFailure(const qv::ComError& error) {
  return Global::MakeQvError(error, CLSID_QvConnection, IID_IQvConnection);
}

// An empty DomainName goes to the server as it is; the connection's current domain is filled in
// only by get_ProjectsList. Nothing is excluded from the answer.
HRESULT CQvConnection::get_ProjectsListEx(BSTR DomainName, IList** pVal) {
  QV_CONNECTION_TRACE("get_ProjectsList");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  try {
    CBstr answer;
    link_.GetProjectList(TextOf(DomainName), answer);
    return qv::core::BuildNameList(answer, {}, pVal);
  } catch (const qv::ComError& error) {
    return NameListFailure(error);
  }
}

// Copies the current domain under the lock and lets the lock go before the call, as
// get_ProjectsListEx checks pVal and takes the lock for itself.
HRESULT CQvConnection::get_ProjectsList(IList** pVal) {
  CBstr domain;
  {
    auto lock = LockObject();
    domain = domainName_;
  }
  return get_ProjectsListEx(domain, pVal);
}

// Drops the templates domain from the answer. The match is exact, so TEMPLATES is left out while
// Templates would stay.
HRESULT CQvConnection::get_DomainsList(IList** pVal) {
  QV_CONNECTION_TRACE("get_DomainsList");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  try {
    CBstr answer;
    link_.GetDomainList(answer);
    return qv::core::BuildNameList(answer, kTemplatesDomain, pVal);
  } catch (const qv::ComError& error) {
    return NameListFailure(error);
  }
}

// Applies the same exclusion as get_DomainsList to the answer of another server call.
HRESULT CQvConnection::get_VisibleDomains(IList** pVal) {
  QV_CONNECTION_TRACE("get_VisibleDomains");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  try {
    CBstr answer;
    link_.GetVisibleDomains(answer);
    return qv::core::BuildNameList(answer, kTemplatesDomain, pVal);
  } catch (const qv::ComError& error) {
    return NameListFailure(error);
  }
}

HRESULT CQvConnection::get_VisibleProjects(BSTR DomainName, IList** pVal) {
  QV_CONNECTION_TRACE("get_VisibleProjects");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  try {
    CBstr answer;
    link_.GetVisibleProjects(TextOf(DomainName), answer);
    return qv::core::BuildNameList(answer, {}, pVal);
  } catch (const qv::ComError& error) {
    return NameListFailure(error);
  }
}

// Once there is login info, the value comes from it and the server is not called; before that, the
// server is asked with a record of one item. No connected check is made here.
HRESULT CQvConnection::get_QvParams(BSTR Request, BSTR* pVal) {
  auto lock = LockObject();
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const CBstr name = TextOf(Request);
  CRemApiContext* context = link_.Context();
  if (context && context->loginInfo) {
    CBstr value;
    // The result of GetParam is not looked at and value starts empty, so S_OK alone does not tell
    // a caller that the parameter exists.
    context->loginInfo.Get()->GetParam(name, value);
    *pVal = value.AllocSysString();
    return S_OK;
  }
  CFrec request;
  request.Add(u"PARAM_NAME", name);
  CBstr answer;
  HRESULT hr = S_OK;
  try {
    link_.GetQvParam(request.WriteText(), answer);
  } catch (const qv::ComError& error) {
    hr = NameListFailure(error);
  }
  // Runs after a failed call too: the caller then gets whatever value the answer holds, together
  // with the failing result.
  CFrec record(answer);
  record.ReadRecord();
  *pVal = record.Get(u"PARAM_VALUE").AllocSysString();
  return hr;
}

HRESULT CQvConnection::GetQvParamsNames(IList** Names) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("GetQvParamsNames");
  if (!Names) return E_POINTER;
  *Names = nullptr;
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  return link_.GetParamNames(Names);
}
