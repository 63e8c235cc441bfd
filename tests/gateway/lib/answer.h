#pragma once
// An answer record as the gateway builds it: the output values in the order
// of the request's placeholders, then report text, error details, error
// text and error code.
#include <string>
#include <string_view>
#include <vector>

#include "tests/gateway/lib/exchange.h"

namespace qv::gateway {

struct Answer {
  std::vector<std::u16string> outputs;  // whole attribute values
  std::u16string report;
  std::u16string details;
  std::u16string text;
  // As written after "0:int:", so that tests can send a code that is not a
  // number.
  std::u16string code = u"0";

  Answer& Int(long long value);                   // "L:pint:<decimal>"
  Answer& Text(std::u16string_view value);        // "L:str:<text>"
  Answer& Stream(std::string_view bytes);         // "L:stream:<Base64 lines>"
  Answer& RawOutput(std::u16string value);        // any attribute value

  static Answer Error(long long code, std::u16string text, std::u16string details = {});

  // The record text (length prefixes count UTF-16 units).
  std::u16string RecordText() const;
  std::string Utf8() const;
  // A final packet carrying the record.
  Exchange ToExchange() const;
  operator Reply() const { return Reply(ToExchange()); }
};

// A final packet with a special answer ("-401", "-1", "-2", "-3").
Reply SpecialAnswer(std::string_view text);

}  // namespace qv::gateway
