// Answer decoding takes whatever the network delivers: it must raise the
// transport's exceptions on bad input and never read out of bounds, loop or
// leak. The first byte picks strictness and how the rest becomes UTF-16.
// Two ways of reading must agree on every input: the answer's bytes decoded
// in one pass as the character conversion decodes them, and a consumed
// answer that hands its first text on as the plain reading gives it; and
// the bytes decoded in pieces as they arrive, cut where the input says.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "shared/text/exception.h"
#include "transport/wire/answer_decoding.h"
#include "transport/wire/web_params.h"

namespace {

using namespace qv::transport;

struct Reading {
  bool failed = false;
  std::u16string first;
  std::u16string report;
  TVuvazadErrorInfo error;
};

Reading Read(const std::u16string& answer, const InvokeValues& outputs, bool strict, bool consume) {
  Reading r;
  TArrayOfVariant results;
  try {
    if (consume) {
      QvWebParamsString::ConsumeServerAnswer(std::u16string(answer), outputs, strict, r.report, r.error, results,
                                             &r.first);
    } else {
      QvWebParamsString::ProcessServerAnswer(answer, outputs, strict, r.report, r.error, results);
      if (results.size() != outputs.size()) __builtin_trap();
      if (results[0].Type() == VT_BSTR) r.first = std::u16string(qv::BstrView(results[0].Ref().bstrVal));
    }
  } catch (const qv::shared::Exception&) {
    // Unreadable records and malformed attributes are expected failures.
    r.failed = true;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool strict = data[0] & 1;
  const bool rawUnits = data[0] & 2;
  std::u16string answer;
  if (rawUnits) {
    for (std::size_t i = 1; i + 1 < size; i += 2) answer.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  } else {
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    answer = qv::text::Utf8ToUtf16(bytes);
    const DecodedAnswer decoded = DecodeAnswer(bytes);
    if (decoded.text != answer || decoded.wellFormed != qv::text::IsValidUtf8(bytes)) __builtin_trap();
    // Pieces of 1 to 4 bytes, their lengths taken from the bytes themselves.
    AnswerDecoder decoder(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t piece = 1 + (static_cast<unsigned char>(bytes[at]) & 3);
      decoder.Append(bytes.substr(at, piece));
      at += piece;
    }
    const DecodedAnswer pieces = decoder.Finish();
    if (pieces.text != decoded.text || pieces.wellFormed != decoded.wellFormed) __builtin_trap();
  }
  static const int kKinds[] = {kIntegerKind, kBooleanKind, kShortTextKind, kTextKind,
                               kVariantKind, kWideTextKind, kInt64Kind,    2};
  InvokeValues outputs;
  for (int kind : kKinds) outputs.push_back(InvokeValue::OfKind(kind));
  Read(answer, outputs, strict, false);
  const InvokeValues textFirst = {InvokeValue::OfKind(kWideTextKind), InvokeValue::OfKind(kTextKind)};
  const Reading plain = Read(answer, textFirst, strict, false);
  const Reading consumed = Read(answer, textFirst, strict, true);
  if (plain.failed != consumed.failed) __builtin_trap();
  if (!plain.failed && (plain.first != consumed.first || plain.report != consumed.report ||
                        plain.error.ErrorCode != consumed.error.ErrorCode ||
                        plain.error.ErrorText != consumed.error.ErrorText ||
                        plain.error.ErrorDetails != consumed.error.ErrorDetails))
    __builtin_trap();
  return 0;
}
