/*
 * Gives a model its place in the tree, carries out the lock and unlock requests its parts send,
 * and makes its two named server calls. The child factories are made with the link the model was
 * built with, the owner's with the link passed in. Parts reach the model through OnNotify, which
 * locks or unlocks first and only then lets the base class see the event. Both server calls turn a
 * thrown error into an HRESULT through FailServer.
 */
#include "client/entities/business_components/bp_models/bp_model_entity.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/entities/business_components/bp_models/bp_model_support.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

HRESULT CBPModelBase::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  return qv::bp_models::ConnectionFactoryOf(link, u"BPM_MODEL_FOLDERS", factory);
}

HRESULT CBPModelBase::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr&) {
  factories.clear();
  // Pass 0 adds the paths and pass 1 the elements. A failure in pass 1 leaves the path factory in
  // the vector, so the result has to be checked before the contents are used.
  for (int which = 0; which < 2; ++which) {
    CComPtr<IDispatch> made;
    HRESULT hr = which == 0 ? GetPathFactory(&made) : GetElementFactory(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> factory;
    if (FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
    factories.push_back(factory);
  }
  return S_OK;
}

HRESULT CBPModelBase::GetPathFactory(IDispatch** factory) {
  return qv::bp_models::MakeChildFactory(u"CBPModelPathFactory", qv::bp_models::kModelRelation, *this, link_, factory);
}

HRESULT CBPModelBase::GetElementFactory(IDispatch** factory) {
  return qv::bp_models::MakeChildFactory(u"CBPModelElementFactory", qv::bp_models::kModelRelation, *this, link_,
                                         factory);
}

HRESULT CBPModelBase::FailServer(const qv::ComError& error) const {
  return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
}

HRESULT CBPModelBase::GetRepReqRootFolderId(CBstr& folder) {
  folder = CBstr();
  try {
    folder = NamedServerCall(link_, u"GetRepReqRootFolder", CBstr());
    return S_OK;
  } catch (const qv::ComError& error) {
    return FailServer(error);
  }
}

HRESULT CBPModelBase::ImportPostProcess(VARIANT_BOOL update, bool representativesOnly, LONG requirementParentId) {
  LONG id = 0;
  // The request names the model by this id, so a failure to read it returns before anything is
  // sent.
  const HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"ID", id);
  request.AddLong(u"REQ_PARENT_ID", requirementParentId);
  // VARIANT_TRUE is -1, so a caller passing 1 sends "N".
  request.Add(u"SHOULD_UPDATE_REP_REQ", update == VARIANT_TRUE ? u"Y" : u"N");
  request.Add(u"HANDLE_REP_REQ_ONLY", representativesOnly ? u"Y" : u"N");
  try {
    NamedServerCall(link_, u"ImportModelPostProcess", request.WriteText());
    return S_OK;
  } catch (const qv::ComError& error) {
    return FailServer(error);
  }
}

LONG CBPModelBase::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  const bool lockRequest = eventValue == qv::bp_models::kLockOwner || eventValue == qv::bp_models::kUnlockOwner;
  if (eventValue == qv::bp_models::kLockOwner) {
    VARIANT_BOOL changed = VARIANT_FALSE;
    // A refused lock goes back to the part as it is, and the base class never sees the event.
    const HRESULT hr = LockObject(&changed);
    if (FAILED(hr)) return hr;
  } else if (eventValue == qv::bp_models::kUnlockOwner) {
    // A change of the model's own keeps the lock it needs for its post.
    if (!AnyModified()) {
      const HRESULT hr = UnLockObject();
      if (FAILED(hr)) return hr;
    }
  }
  // For a lock or unlock request an answer of 3 becomes S_OK, while a negative one is passed on;
  // other events keep the base class's answer.
  const LONG answer = CQvBaseTreeField::OnNotify(eventValue, text, argument);
  // A part's request the model carried out is answered as done.
  return lockRequest && answer >= 0 ? S_OK : answer;
}

HRESULT CBPModelBase::RefreshWithAlerts() {
  const HRESULT hr = Refresh();
  // The alerts are dropped even when the refresh failed; the caller still gets the refresh's
  // result.
  ResetAlerts();
  return hr;
}

HRESULT CBPModelBase::LoadOwnAlerts(const CRemApiLinkXPtr&) {
  return qv::bp_models::LoadAlertData(*this, *this, u"BPM_MODELS");
}
