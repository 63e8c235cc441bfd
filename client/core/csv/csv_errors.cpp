/*
 * Maps the exception being handled to an HRESULT by rethrowing it, so the CSV automation members
 * can share one catch-all handler.
 */
#include "client/core/csv/csv_errors.h"

#include <new>

#include "client/core/errors/global_errors.h"
#include "client/core/xmlset/gen_exception.h"

namespace qv::csv {

HRESULT RaiseCaughtFailure(REFCLSID clsid, REFIID iid) {
  try {
    // Without an exception in flight, this bare throw terminates the process.
    throw;
  } catch (const CGenException& error) {
    return Global::MakeQvError(error.Code(), error.Message().c_str(), clsid, iid);
  } catch (const std::bad_alloc&) {
    return Global::MakeError(E_OUTOFMEMORY, u"Out of memory", clsid, iid);
  } catch (...) {
    return Global::MakeError(E_UNEXPECTED, u"Unexpected failure", clsid, iid);
  }
}

}  // namespace qv::csv
