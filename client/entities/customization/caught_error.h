#pragma once
// The error a customization object answers with for what one of its
// members raised, made inside the catch handler: a COM error keeps its code
// and text, anything else becomes 5000, and the object's class and
// interface are the error's source. Every object of the customization
// answers so, and the rule has this one home.
#include "client/core/errors/global_errors.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/errors/com_error.h"

namespace qv::customization {

// Only inside a catch handler (it rethrows what is being handled).
inline HRESULT CaughtError(REFCLSID clsid, REFIID iid) {
  try {
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, clsid, iid);
  } catch (...) {
    return Global::MakeQvError(LONG{5000}, clsid, iid);
  }
}

}  // namespace qv::customization
