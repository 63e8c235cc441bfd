/*
 * Sends a baseline's capture request to the server and finds the factories around the baseline.
 * Both captures go through SendCapture, which checks the permission, reads the id and only then
 * calls the server; the asynchronous one also takes the task id from the answer.
 */
#include "client/entities/libraries/baselines/baseline_entity.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/permissions/user_action.h"
#include "client/core/records/frec.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/libraries.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kCaptureNotPermitted = 8012;

}  // namespace

HRESULT CQvBaseBaseline::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> object;
  // The caller's link is const, so the factory is asked for on a local copy.
  CRemApiLinkXPtr asking = link;
  const HRESULT hr = asking.GetLibraryFactory(&object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

// S_OK means the capture may go ahead. A permission query that fails is passed on as it is, so it
// stops the capture just as a refusal does.
HRESULT CQvBaseBaseline::CheckCapturePermission() {
  const auto session = UserSessionOf(link_);
  if (!session) return Fail(1021, u"Not connected to a project.");
  // A system user and a member of the first group capture without asking.
  if (session->PrivilegedFlag() != 0 || PermissionMaskFirstBit(session->Group()) != 0) return S_OK;
  bool enabled = false;
  const HRESULT hr = IsUserActionEnabled(link_, CBstr(u"ac_capture_baseline"), enabled);
  if (FAILED(hr)) return hr;
  if (!enabled) return Fail(kCaptureNotPermitted, u"You do not have the required permissions to execute this action.");
  return S_OK;
}

HRESULT CQvBaseBaseline::SendCapture(bool asynchronous, CBstr& answer) {
  HRESULT hr = CheckCapturePermission();
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = EntityIdAsLong(*this, &id))) return hr;
  CFrec request;
  request.AddLong(u"BL_ID", id);
  // A waiting capture leaves this field out rather than sending a negative value.
  if (asynchronous) request.Add(u"ASYNCHRONOUS", u"Y");
  try {
    answer = NamedServerCall(link_, u"CaptureBaseline", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseline::kIid);
  }
  return S_OK;
}

HRESULT CQvBaseBaseline::Capture() {
  CBstr answer;
  // The answer is dropped: a waiting capture reports through its result code alone.
  return SendCapture(false, answer);
}

HRESULT CQvBaseBaseline::CaptureAsync(LONG* taskId) {
  if (!taskId) return E_POINTER;
  *taskId = 0;
  CBstr answerText;
  const HRESULT hr = SendCapture(true, answerText);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  *taskId = answer.GetLong(u"TASK_ID");
  return S_OK;
}

HRESULT CQvBaseBaseline::GetBaselineRootFactory(IDispatch** factory) {
  return KeptOwnedChildFactory(*this, kBaselineType, link_, u"CBaselineRootFactory", rootsLock_, roots_, factory);
}
