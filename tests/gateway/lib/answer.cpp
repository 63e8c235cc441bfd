/*
 * Builds the text of an answer record piece by piece. The chainable calls turn a value into a
 * length:type:text attribute and append it to outputs, so the order of the calls is the order in
 * the record. RecordText numbers those attributes and adds the closing ones, and Utf8 and
 * ToExchange carry the result on to a final packet.
 */
#include "tests/gateway/lib/answer.h"

#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"
#include "tests/gateway/lib/base64_text.h"

namespace qv::gateway {
namespace {

std::u16string Decimal(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

// The length is written as given, so callers pass the size of the value in UTF-16 units: Item(2,
// u"pint", u"42") gives "2:pint:42".
std::u16string Item(std::size_t length, std::u16string_view type, std::u16string_view value) {
  std::u16string item = Decimal(static_cast<long long>(length));
  item += u':';
  item += type;
  item += u':';
  item += value;
  return item;
}

}  // namespace

Answer& Answer::Int(long long value) {
  const std::u16string digits = Decimal(value);
  outputs.push_back(Item(digits.size(), u"pint", digits));
  return *this;
}

Answer& Answer::Text(std::u16string_view value) {
  outputs.push_back(Item(value.size(), u"str", value));
  return *this;
}

Answer& Answer::Stream(std::string_view bytes) {
  // The length counts the line feeds too: 60 bytes make 80 Base64 characters plus one line feed,
  // so the prefix is 81.
  const std::u16string base64 = text::Utf8ToUtf16(Base64Lines(bytes));
  outputs.push_back(Item(base64.size(), u"stream", base64));
  return *this;
}

Answer& Answer::RawOutput(std::u16string value) {
  outputs.push_back(std::move(value));
  return *this;
}

Answer Answer::Error(long long code, std::u16string text, std::u16string details) {
  Answer answer;
  answer.code = Decimal(code);
  answer.text = std::move(text);
  answer.details = std::move(details);
  return answer;
}

std::u16string Answer::RecordText() const {
  shared::TQvFileRecW rec(true);
  std::size_t index = 0;
  // One counter names outputs and closing attributes alike; after two outputs, the report is "2"
  // and the code "5".
  auto add = [&](std::u16string_view value) { rec.AddAttr(Decimal(static_cast<long long>(index++)), value); };
  for (const std::u16string& output : outputs) add(output);
  add(Item(report.size(), u"str", report));
  add(Item(details.size(), u"str", details));
  add(Item(text.size(), u"str", text));
  add(u"0:int:" + code);
  return rec.RecordText();
}

std::string Answer::Utf8() const { return text::Utf16ToUtf8(RecordText()); }

Exchange Answer::ToExchange() const { return Exchange::Final(Utf8()); }

Reply SpecialAnswer(std::string_view text) { return Reply(Exchange::Final(std::string(text))); }

}  // namespace qv::gateway
