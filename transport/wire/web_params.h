#pragma once
// The request and answer records of the transport: a request carries six
// metadata attributes, then one attribute per input and per output
// placeholder; an answer carries one attribute per output, then the report
// text, the error details, the error text and the error code. Every value
// is "<length>:<type name>:<text>" under the attribute names "0", "1", ...
#include <optional>
#include <string>
#include <string_view>

#include "shared/frec/file_rec.h"
#include "transport/errors/transport_errors.h"
#include "transport/wire/invoke_value.h"
#include "transport/wire/owned_variant.h"
#include "transport/wire/request_metadata.h"

namespace qv::transport {

enum class WebParamType { kInt = 0, kPint = 1, kStr = 2, kConstStr = 3, kStream = 4, kConstStream = 5 };

std::u16string_view WebParamTypeName(WebParamType type);
// Without regard to case; an unknown name reads as kConstStr.
WebParamType WebParamTypeFromName(std::u16string_view name);

struct WebParamItem {
  LONG length = 0;
  std::u16string text;
  WebParamType type = WebParamType::kConstStr;
};

class QvWebParamsString {
 public:
  // Loads the text (an empty text gives an empty record); ParseRecord reads it.
  explicit QvWebParamsString(std::u16string_view text = {});

  // Adds attribute "<number>" = "<length>:<type name>:<text>"; with no text
  // the length is -1 and the text part empty.
  void AddItem(int number, LONG length, std::optional<std::u16string_view> text, WebParamType type);
  int ItemCount() const { return rec_.AttrCount(); }

  // Reads the loaded text as one record. An unreadable record raises an
  // EOleSysError with code 0 and "Server Error: <reason> in FRec: " CR LF
  // " <text>.".
  void ParseRecord();
  // The value of attribute "<number>" split at its first two colons; a
  // missing or malformed attribute raises "Invalid Data. ..." (a plain
  // Exception).
  WebParamItem ReadItem(int number) const;
  std::u16string GetValue(std::u16string_view name) const;
  std::u16string RecordText() const { return rec_.RecordText(); }

  // Inputs and output placeholders; an unsupported kind raises an
  // EOleException "Unsupported parameter type!" with code 5101.
  void AddInArgs(const InvokeValues& inputs);
  void AddOutArgs(const InvokeValues& outputs);

  static std::u16string BuildRequestText(const TRequestMetadata& metadata, const InvokeValues& inputs,
                                         const InvokeValues& outputs);

  // Reads an answer record into the error information, the report text and
  // one result per output. With `strict`, outputs are read only when the
  // error code is 0. Failures: see ParseRecord and ReadItem.
  static void ProcessServerAnswer(std::u16string_view answer, const InvokeValues& outputs, bool strict,
                                  std::u16string& report, TVuvazadErrorInfo& error, TArrayOfVariant& results);
  // The same for an answer handed over: its text is let go once it is
  // parsed, so that a large answer is not held beside its results. With
  // `firstText`, the first result, when it is a text, is moved there out
  // of the parsed record instead of copied into results[0] (which keeps
  // its default), and anything else leaves it empty. `mayHoldZero` false:
  // whoever decoded the text found no 0 character in it, so its long
  // values are not searched for one.
  static void ConsumeServerAnswer(std::u16string&& answer, const InvokeValues& outputs, bool strict,
                                  std::u16string& report, TVuvazadErrorInfo& error, TArrayOfVariant& results,
                                  std::u16string* firstText = nullptr, bool mayHoldZero = true);

 private:
  // An item whose text is a view into the record.
  struct ItemView {
    LONG length;
    WebParamType type;
    std::u16string_view text;
  };
  ItemView ReadItemView(int number) const;
  void ParseRecordOf(std::u16string_view text);
  static void ReadAnswer(std::u16string_view answer, std::u16string* owned, const InvokeValues& outputs,
                         bool strict, std::u16string& report, TVuvazadErrorInfo& error, TArrayOfVariant& results,
                         std::u16string* firstText, bool mayHoldZero);

  std::u16string text_;
  shared::TQvFileRecW rec_;
};

}  // namespace qv::transport
