/*
 * One process-wide component reference under a mutex, handed out as a counted copy.
 */
#include "flatapi/module/new_defect_form.h"

#include <mutex>
#include <utility>

namespace qv::flatapi {

NewDefectForm& NewDefectForm::Instance() {
  static NewDefectForm form;
  return form;
}

CComPtr<IDispatch> NewDefectForm::Get() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return form_;
}

void NewDefectForm::Keep(IDispatch* form) {
  CComPtr<IDispatch> kept(form);
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    // The previous form is released when `kept` dies, after the lock is gone.
    std::swap(form_, kept);
  }
}

void NewDefectForm::Forget() { Keep(nullptr); }

}  // namespace qv::flatapi
