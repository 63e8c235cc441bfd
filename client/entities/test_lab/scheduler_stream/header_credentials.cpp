/*
 * Decides from the login parameters alone which credential form a header carries; a parameter that
 * is not found counts as not yes.
 */
#include "client/entities/test_lab/scheduler_stream/header_credentials.h"

#include "platform/text/case.h"

namespace qv::test_lab {
namespace {

bool IsYes(const CLoginInfo& login, const char16_t* name) {
  CBstr value;
  return login.FindParam(CBstr(name), value) && qv::text::EqualsNoCase(value.View(), u"Y");
}

}  // namespace

HeaderCredentials ChooseHeaderCredentials(const CLoginInfo* login) {
  // Tested first, so ENABLE_CSE_V1 overrides both approval parameters; the null test precedes it
  // because IsYes dereferences the login.
  if (!login || IsYes(*login, u"ENABLE_CSE_V1")) return HeaderCredentials::kAuthenticationToken;
  CBstr type;
  login->FindParam(CBstr(u"EXTERNAL_AUTH_TYPE"), type);
  if (IsYes(*login, u"EXTERNAL_AUTH_MODE") && qv::text::EqualsNoCase(type.View(), u"ZRN")) {
    return HeaderCredentials::kApprovalToken;
  }
  return HeaderCredentials::kAuthenticationToken;
}

}  // namespace qv::test_lab
