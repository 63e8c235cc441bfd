/*
 * Turns the UTF-8 text of a request record into a Call and gives handlers typed access to its
 * inputs. DecodeCall collects the numbered attributes in order, reads the metadata from the first
 * six, and splits the rest into inputs and output placeholders. Its failures are reported through
 * the return value and the error text, whereas the typed reads throw on a wrong expectation.
 */
#include "tests/gateway/lib/call.h"

#include <charconv>
#include <stdexcept>

#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"
#include "shared/text/exception.h"
#include "tests/gateway/lib/base64_text.h"

namespace qv::gateway {
namespace {

constexpr int kMetadataCount = 6;

// The whole text must be a number that fits: "-1" passes, while an empty text, "12a", "+5" and a
// value out of range give nullopt.
std::optional<long long> Decimal(std::u16string_view text) {
  const std::string digits = text::Utf16ToUtf8(text);
  long long value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

const WireValue& InputAt(const std::vector<WireValue>& inputs, std::size_t index) {
  if (index >= inputs.size()) throw std::invalid_argument("no input " + std::to_string(index));
  return inputs[index];
}

}  // namespace

bool IsOutputPlaceholder(const WireValue& value) {
  if (value.TypeIs(u"pint") || value.TypeIs(u"stream")) return true;
  return value.TypeIs(u"str") && value.length != -1;
}

long long Call::IntInput(std::size_t index) const {
  const WireValue& value = InputAt(inputs, index);
  if (!value.TypeIs(u"int")) throw std::invalid_argument("input is not an int");
  auto number = Decimal(value.text);
  if (!number) throw std::invalid_argument("int input is not decimal");
  return *number;
}

std::u16string Call::TextInput(std::size_t index) const {
  const WireValue& value = InputAt(inputs, index);
  if (!value.TypeIs(u"conststr")) throw std::invalid_argument("input is not a conststr");
  return value.text;
}

bool Call::NullInput(std::size_t index) const {
  const WireValue& value = InputAt(inputs, index);
  // Unlike the other reads, an input of another type is simply not null and gives false; a missing
  // index still throws.
  return value.TypeIs(u"str") && value.length == -1;
}

std::string Call::StreamInput(std::size_t index) const {
  const WireValue& value = InputAt(inputs, index);
  if (!value.TypeIs(u"conststream")) throw std::invalid_argument("input is not a conststream");
  // The text may be wrapped in lines, since DecodeBase64 skips line breaks.
  auto bytes = DecodeBase64(text::Utf16ToUtf8(value.text));
  if (!bytes) throw std::invalid_argument("conststream input is not Base64");
  return *bytes;
}

std::optional<Call> DecodeCall(std::string_view utf8Body, std::string* error) {
  // The caller may pass a null error pointer when the reason does not matter.
  auto fail = [&](std::string message) -> std::optional<Call> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  // Checked first, so that the conversion below gets well-formed input.
  if (!text::IsValidUtf8(utf8Body)) return fail("body is not UTF-8");
  Call call;
  call.recordText = text::Utf8ToUtf16(utf8Body);
  std::vector<WireValue> values;
  try {
    shared::TQvFileRecW rec(true);
    rec.OpenString(call.recordText);
    if (!rec.ReadRecord()) return fail("no record");
    for (int i = 0; i < rec.AttrCount(); ++i) {
      const std::u16string name = text::Utf8ToUtf16(std::to_string(i));
      // Attributes are found by name, not by position, so they may be stored in any order, but the
      // names must run from "0" without a gap. A record of 8 attributes needs "0" to "7"; one
      // named otherwise leaves a number missing and fails the request.
      const int at = rec.Record().IndexOf(name);
      if (at < 0) return fail("attribute " + std::to_string(i) + " missing");
      auto value = WireValue::Parse(rec.Record().GetValueAt(at));
      if (!value) return fail("attribute " + std::to_string(i) + " is not length:type:text");
      values.push_back(std::move(*value));
    }
  } catch (const shared::Exception& e) {
    return fail(std::string("unreadable record: ") + e.what());
  }
  // The fixed indexes 0 to 5 below rely on this check.
  if (values.size() < kMetadataCount) return fail("fewer than six metadata attributes");
  // The session token, index 4, sits between the session and project numbers. Types are not
  // compared here; only the three numbers are checked, by parsing their text.
  call.function = values[0].text;
  call.requestGuid = values[1].text;
  call.sessionToken = values[4].text;
  auto sequence = Decimal(values[2].text);
  auto session = Decimal(values[3].text);
  auto project = Decimal(values[5].text);
  if (!sequence || !session || !project) return fail("metadata number is not decimal");
  call.sequenceNumber = *sequence;
  call.sessionId = *session;
  call.projectConnectionId = *project;
  std::size_t i = kMetadataCount;
  // The first placeholder ends the inputs, and everything after it counts as an output, whatever
  // its type. The sequence int, "-1:str:", pint, str gives two inputs and two outputs, because the
  // null input does not end the run.
  for (; i < values.size() && !IsOutputPlaceholder(values[i]); ++i) call.inputs.push_back(values[i]);
  for (; i < values.size(); ++i) call.outputs.push_back(values[i]);
  return call;
}

}  // namespace qv::gateway
