// The transport's records against the gateway's independent reading and
// writing of the same format.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/answer.h"
#include "tests/gateway/lib/call.h"
#include "tests/gateway/lib/signature.h"
#include "transport/signature_identifier.h"
#include "transport/wire/body_signature.h"
#include "transport/wire/web_params.h"

namespace qv::transport {
namespace {

// The values are picked to break a careless encoding: characters outside ASCII, one that needs a
// surrogate pair, quotes and backslashes, a number beyond 32 bits, and raw bytes.
TEST(WireRoundTrip, RequestsReadByTheGateway) {
  const std::u16string text = u"\u00e9t\u00e9 \U0001F600 with \"quotes\" and \\ backslashes, long enough";
  std::string bytes;
  // The product wraps at 256 (i = 37 gives 259, stored as 3), so the 200 bytes all differ and
  // include 0 and values above 127.
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(i * 7));
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  std::memcpy(array->pvData, bytes.data(), bytes.size());
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = array;
  InvokeValues inputs;
  inputs.push_back(InvokeValue::WideText(text));
  inputs.push_back(InvokeValue::Int64(-9000000000));
  inputs.push_back(InvokeValue::Variant(v));
  // Destroys the array made above. The input is read only later, so the test relies on InvokeValue
  // holding bytes of its own.
  VariantClear(&v);
  TRequestMetadata m;
  m.FunctionName = u"UploadSomething";
  m.RequestGuid = u"0F8FAD5B-D9CB-469F-A165-70867728950E";
  m.SequenceNumber = 1000000000;
  m.SessionId = 77;
  m.SessionToken = u"tok";
  const std::string body =
      text::Utf16ToUtf8(QvWebParamsString::BuildRequestText(m, inputs, {InvokeValue::OfKind(kVariantKind)}));

  // Both sides must sign the same UTF-8 bytes; the gateway takes the identifier as UTF-8, hence
  // the conversion.
  EXPECT_EQ(BodySignature(kDefaultSignatureIdentifier, body),
            gateway::Signature(text::Utf16ToUtf8(kDefaultSignatureIdentifier), body));
  std::string error;
  const auto call = gateway::DecodeCall(body, &error);
  ASSERT_TRUE(call.has_value()) << error;
  EXPECT_EQ(call->function, u"UploadSomething");
  EXPECT_EQ(call->sequenceNumber, 1000000000);
  EXPECT_EQ(call->sessionId, 77);
  // Never set in the metadata above, so it travels as -1.
  EXPECT_EQ(call->projectConnectionId, -1);
  ASSERT_EQ(call->inputs.size(), 3u);
  EXPECT_EQ(call->TextInput(0), text);
  EXPECT_EQ(call->IntInput(1), -9000000000);
  EXPECT_EQ(call->StreamInput(2), bytes);
  ASSERT_EQ(call->outputs.size(), 1u);
  // The placeholder of a VARIANT output: no length known yet and no value.
  EXPECT_EQ(call->outputs[0].raw, u"-1:stream:");
}

TEST(WireRoundTrip, AnswersWrittenByTheGateway) {
  std::string bytes;
  // Runs from 255 down to 0 and then wraps to 255 again, ending at 212 for i = 299, so each byte
  // value occurs at least once.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(255 - i));
  const std::u16string text = u"r\u00e9sum\u00e9 \U00010348";
  const gateway::Answer answer = gateway::Answer().Int(-3).Text(text).Stream(bytes).Int(1);
  InvokeValues outputs;
  // The kinds stand in the order in which the answer above was filled: the results are matched to
  // them by position, and the last Int is read as a boolean.
  for (int kind : {kIntegerKind, kWideTextKind, kVariantKind, kBooleanKind}) outputs.push_back(InvokeValue::OfKind(kind));
  std::u16string report;
  TVuvazadErrorInfo error;
  TArrayOfVariant results;
  QvWebParamsString::ProcessServerAnswer(text::Utf8ToUtf16(answer.Utf8()), outputs, true, report, error, results);
  EXPECT_EQ(error.ErrorCode, 0);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].Ref().lVal, -3);
  EXPECT_EQ(BstrView(results[1].Ref().bstrVal), text);
  ASSERT_EQ(results[2].Type(), VT_ARRAY | VT_UI1);
  void* data = nullptr;
  SafeArrayAccessData(results[2].Ref().parray, &data);
  EXPECT_EQ(std::string(static_cast<const char*>(data), bytes.size()), bytes);
  SafeArrayUnaccessData(results[2].Ref().parray);
  // VARIANT_TRUE is -1, not the 1 that was sent.
  EXPECT_EQ(results[3].Ref().boolVal, VARIANT_TRUE);

  QvWebParamsString::ProcessServerAnswer(
      text::Utf8ToUtf16(gateway::Answer::Error(-2147220427, u"text", u"details").Utf8()), outputs, true, report,
      error, results);
  // The code travels as a signed decimal: -2147220427 has the same 32 bits as 0x80040435.
  EXPECT_EQ(error.ErrorCode, static_cast<HRESULT>(0x80040435u));
  EXPECT_EQ(error.ErrorDetails, u"details");
}

}  // namespace
}  // namespace qv::transport
