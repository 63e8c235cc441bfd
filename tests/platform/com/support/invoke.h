/*
 * Lets a test make one Invoke call from Var arguments and get the result code, return value and
 * argument error back together.
 */
#pragma once
// Calls IDispatch::Invoke the way a late-bound client does: arguments in
// natural order, reversed into rgvarg, named arguments first.
#include <utility>
#include <vector>

#include "tests/platform/com/support/variants.h"

namespace qv::com::testing {

struct InvokeOutcome {
  HRESULT hr = S_OK;
  Var result;
  // Starts at ~0u, so an index written by Invoke can be told from none.
  UINT arg_error = ~0u;
};

inline InvokeOutcome InvokeRaw(IDispatch* object, DISPID id, WORD flags, const std::vector<Var>& args,
                               const std::vector<std::pair<DISPID, Var>>& named = {},
                               EXCEPINFO* excep = nullptr, REFIID riid = IID_NULL) {
  // These are bitwise copies that own nothing; args and named keep the values alive during the
  // call.
  std::vector<VARIANT> rgvarg;
  std::vector<DISPID> ids;
  for (const auto& [position, value] : named) {
    rgvarg.push_back(value.get());
    ids.push_back(position);
  }
  for (auto it = args.rbegin(); it != args.rend(); ++it) rgvarg.push_back(it->get());
  // Arguments a, b and a named n give n, b, a.
  DISPPARAMS params{rgvarg.data(), ids.empty() ? nullptr : ids.data(), static_cast<UINT>(rgvarg.size()),
                    static_cast<UINT>(ids.size())};
  InvokeOutcome outcome;
  outcome.hr = object->Invoke(id, riid, LOCALE_USER_DEFAULT, flags, &params, outcome.result.out(), excep,
                              &outcome.arg_error);
  return outcome;
}

}  // namespace qv::com::testing
