/*
 * Turns a request's fields into record text and wraps that text in a signed HTTP call. The text is
 * built first, the signature is computed over it with the gateway's identifier, and both go out
 * together.
 */
#include "tests/gateway/tests/request_text.h"

#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"
#include "tests/gateway/lib/signature.h"

namespace qv::gateway::testing {
namespace {

std::u16string Number(long long n) { return text::Utf8ToUtf16(std::to_string(n)); }

}  // namespace

std::string TestRequest::Body() const {
  shared::TQvFileRecW rec(true);
  std::vector<std::u16string> all = {u"0:conststr:" + function, u"0:conststr:" + guid, u"0:int:" + Number(sequence),
                                     u"0:int:" + Number(session), u"0:conststr:" + token,
                                     u"0:int:" + Number(project)};
  all.insert(all.end(), values.begin(), values.end());
  // Attributes are named by position: the function is "0", the project "5", and the first of
  // values "6".
  for (std::size_t i = 0; i < all.size(); ++i) rec.AddAttr(Number(static_cast<long long>(i)), all[i]);
  return text::Utf16ToUtf8(rec.RecordText());
}

std::string SignatureHeader(const Gateway& gateway, const std::string& body) {
  return "X-QV-ID: " + Signature(gateway.SignatureIdentifier(), body);
}

HttpCall SignedCall(const Gateway& gateway, const TestRequest& request) {
  HttpCall call;
  call.url = gateway.TreatmentUrl();
  call.body = request.Body();
  // Signs the stored body, so the signature covers exactly the text that is sent.
  call.headers = {SignatureHeader(gateway, call.body)};
  return call;
}

}  // namespace qv::gateway::testing
