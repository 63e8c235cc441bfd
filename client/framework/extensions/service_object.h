#pragma once
// What every service handed to extensions shares: a copy of the
// connection's server link, and the project store of its open project.
// Services forward to objects that guard themselves and take no lock of
// their own.
#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_link.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/values/ref_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CBaseServiceProvider {
 public:
  virtual ~CBaseServiceProvider() = default;
  virtual void SetLink(const CRemApiLinkXPtr& link) { link_ = link; }
  const CRemApiLinkXPtr& Link() const { return link_; }

 protected:
  // The store of the link's open project; the not-connected error without
  // one.
  HRESULT ProjectData(RefPtr<CProjectData>& project) const {
    if (!HasUserSession(link_) || FAILED(FindProjectDataOfSession(link_, project)) || !project) {
      return Global::MakeQvError(QvOLE_DBNOTCONNECTED, IID_NULL, IID_NULL);
    }
    return S_OK;
  }

  CRemApiLinkXPtr link_;
};

// A new object of a service class bound to the link, handed out through
// its interface I.
template <class T, class I>
HRESULT CreateService(const CRemApiLinkXPtr& link, I** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<T>* object = nullptr;
  const HRESULT hr = CComObject<T>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->SetLink(link);
  *made = static_cast<I*>(object);
  (*made)->AddRef();
  return S_OK;
}
