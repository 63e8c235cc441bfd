/*
 * Checks its two texts, then runs the cookie login as a fixed chain in which the first failing
 * step ends the road and gives the result.
 */
#include "client/core/connection/cookie/connection_cookie_road.h"

#include "client/core/errors/global_errors.h"

HRESULT RunCookieRoad(ICookieRoadSteps& steps, const CBstr& serverName, const CBstr& cookies,
                      const CBstr& userName, IList** projects, bool& loginAllowed) {
  if (serverName.IsEmpty()) {
    return Global::MakeError(E_INVALIDARG, u"Server name can't null or empty", GUID_NULL, GUID_NULL);
  }
  if (cookies.IsEmpty()) return Global::MakeError(E_INVALIDARG, u"Cookies can't null or empty", GUID_NULL, GUID_NULL);

  HRESULT hr = S_OK;
  {
    // Cleared on every way out, so no later login inherits the exemption.
    struct Allowance {
      bool& flag;
      explicit Allowance(bool& f) : flag(f) { flag = true; }
      // Sets false, not the earlier value, so a nested run would end the outer allowance.
      ~Allowance() { flag = false; }
    } allowance(loginAllowed);
    hr = steps.InitConnectionEx(serverName);
    if (SUCCEEDED(hr)) hr = steps.SetLoginMode();
    if (SUCCEEDED(hr)) hr = steps.ApplyCookie(cookies);
    if (SUCCEEDED(hr)) hr = steps.Login(userName, CBstr(), projects);
  }
  // Runs after the allowance has ended, and only when the login succeeded.
  if (SUCCEEDED(hr)) hr = steps.RepeatKeepConnection();
  return hr;
}
