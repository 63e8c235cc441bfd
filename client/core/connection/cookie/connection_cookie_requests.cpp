/*
 * Packs the arguments of the approval, token and password reset calls into record texts, and turns
 * a session id and the site's login parameters into plain values for the connection.
 */
#include "client/core/connection/cookie/connection_cookie_requests.h"

#include "client/core/records/frec.h"
#include "client/core/module/password_scramble.h"
#include "client/core/text/value_text.h"

CBstr ApprovalIdRequest(const CBstr& startTime) {
  CFrec record;
  record.Add(u"START_TIME", startTime);
  return record.WriteText();
}

CBstr TokenByApprovalRequest(const CBstr& approvalId) {
  CFrec record;
  record.Add(u"APPROVAL_ID", approvalId);
  return record.WriteText();
}

CBstr ResetMailRequest(const CBstr& userName) {
  CFrec record;
  if (!userName.IsEmpty()) record.Add(u"USER_NAME", userName);
  return record.WriteText();
}

CBstr ResetPasswordRequest(const CBstr& newPassword, const CBstr& cipher, const CBstr& userName) {
  CFrec record;
  if (!userName.IsEmpty()) record.Add(u"USER_NAME", userName);
  if (!cipher.IsEmpty()) record.Add(u"SSPR_CIPHER", cipher);
  CBstr scrambled;
  // Runs for an empty password too, so US_PASSWORD is in every request, unlike the two optional
  // fields.
  ObfuscatePassword(newPassword, scrambled, true);
  record.Add(u"US_PASSWORD", scrambled);
  return record.WriteText();
}

LONG SessionIdValue(const CBstr& text) {
  const LONG value = StrToLong(text.View());
  return value == 0 ? -1 : value;
}

bool UsesOwnAuthentication(const CLoginInfo& login) {
  CBstr mode;
  login.FindParam(u"AUTHENTICATION", mode);
  // The case is ignored: "NIMBREL" gives true, any other non-empty text false.
  return mode.IsEmpty() || mode.EqualsNoCase(CBstr(u"NimBrel"));
}
