/*
 * Runs a callable and turns the kinds of exception listed here into an HRESULT; other types pass
 * through to the caller. Bare numbers go through FromNumber, which stores them as the system error
 * that SetErrorInfo converts, and an exception_t is adopted into the same context object.
 */
#include "client/core/files/error_context.h"

#include "client/core/errors/global_errors.h"
#include "client/core/files/exception.h"
#include "platform/errors/com_error.h"
#include "platform/system/last_error.h"

namespace NAuxiliary {
namespace {

HRESULT FromNumber(CServerException& context, long long number) {
  // E_FAIL makes SetErrorInfo derive the final code from the system error set below: a negative
  // number stays as it is, while 5 goes through Win32HResult.
  context.SetCode(E_FAIL);
  if (number < 0 && number >= INT32_MIN) {
    context.SetSystemError(static_cast<DWORD>(static_cast<HRESULT>(number)));
  } else if (number > 0 && number <= 0xFFFF) {
    context.SetSystemError(static_cast<DWORD>(number));
  } else {
    // Zero or out of every range: still a failure, never "done".
    context.SetSystemError(static_cast<DWORD>(E_FAIL));
  }
  return context.SetErrorInfo();
}

}  // namespace

HRESULT RunInErrorContext(REFCLSID clsid, REFIID iid, std::string_view source, const std::function<HRESULT()>& work) {
  // Cleared before the context is built, since its constructor records the thread's last error and
  // would pick up a stale one.
  SetLastError(0);
  CServerException context(clsid, iid, source, 0);
  try {
    return work();
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, clsid, iid);
  } catch (int number) {
    return FromNumber(context, number);
  } catch (unsigned number) {
    return FromNumber(context, number);
  } catch (long number) {
    return FromNumber(context, number);
  } catch (unsigned long number) {
    return FromNumber(context, static_cast<long long>(number));
  } catch (const exception_t& error) {
    context.Adopt(error);
    return context.SetErrorInfo();
  }
}

}  // namespace NAuxiliary
