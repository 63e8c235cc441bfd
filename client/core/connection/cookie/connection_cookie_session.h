#pragma once
// The applicative session cookie: the server session handed on to another
// client as an opaque text. It carries the session's key, so it is a
// secret: never trace it.
#include "client/core/text/cbstr.h"

// Base64 (standard alphabet, padded, no line breaks) of the UTF-8 form of
// the XML item set "NBApplicativeSessionCookie" holding LOGIN_SESSION_ID
// and LOGIN_SESSION_KEY.
CBstr MakeApplicativeSessionCookie(const CBstr& loginSessionId, const CBstr& loginSessionKey);
