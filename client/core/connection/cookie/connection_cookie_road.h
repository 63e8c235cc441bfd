#pragma once
// Opening a connection with a single-sign-on cookie: the host already holds
// a server session, so the connection binds, hands the cookie to the link
// and logs in under a fixed user name that the server ignores in favour of
// the cookie. Each step is one of the connection's own members.
#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

class ICookieRoadSteps {
 public:
  virtual ~ICookieRoadSteps() = default;
  virtual HRESULT InitConnectionEx(const CBstr& serverName) = 0;
  // Pushes the login's SSL mode and port to the new link.
  virtual HRESULT SetLoginMode() = 0;
  virtual HRESULT ApplyCookie(const CBstr& cookies) = 0;
  // The list-returning login when projects is given, else the plain one.
  virtual HRESULT Login(const CBstr& userName, const CBstr& password, IList** projects) = 0;
  // Sets KeepConnection again to its current value, so that the new link
  // gets it.
  virtual HRESULT RepeatKeepConnection() = 0;
};

// Runs the steps in order while they succeed; the result is that of the
// last step run. Empty server names or cookies fail with E_INVALIDARG
// before anything happens. loginAllowed is set for the login step only:
// it lets that one password login pass a server that demands API keys,
// and must not outlive it.
HRESULT RunCookieRoad(ICookieRoadSteps& steps, const CBstr& serverName, const CBstr& cookies,
                      const CBstr& userName, IList** projects, bool& loginAllowed);
