/*
 * Builds the text of a request record and turns an answer record back into results, both through
 * one attribute format. For a request, BuildRequestText appends metadata, inputs and output
 * placeholders through AddItem, which stores each under the next free decimal name. For an answer,
 * ReadAnswer serves both public entry points: it opens the record over the caller's text, reads
 * the four trailing attributes by counting back from the end, then converts the leading ones by
 * the type name they carry and the kind the caller asked for. Views from ReadItemView point into
 * the record or the answer, so text is moved out only after the last read that needs it.
 */
#include "transport/wire/web_params.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/automation/safearray.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
#include "shared/text/format.h"
#include "shared/text/newline.h"
#include "transport/wire/base64_bytes.h"

namespace qv::transport {
namespace {

// Indexed by the numeric value of WebParamType in both directions, so the order here must follow
// the enum; a new type needs an entry at the matching place.
constexpr std::u16string_view kTypeNames[] = {u"int", u"pint", u"str", u"conststr", u"stream", u"conststream"};
// Announced in every text placeholder: the largest text the caller accepts.
constexpr LONG kLargestText = 65536;
// The error code of an answer whose code is not a number, and of an output
// whose type is not known.
constexpr HRESULT kBadAnswerCode = 5101;
// Values at least this long are read where they lie in the answer.
constexpr std::size_t kInPlaceFrom = 4096;
// Output values precede these trailing attributes.
constexpr int kTrailingCount = 4;

std::u16string Decimal(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

std::u16string AttrName(int number) { return Decimal(number); }

// Decimal text with an optional sign, nothing else; nullopt when it is not
// one or does not fit.
template <typename T>
std::optional<T> ParseDecimal(std::u16string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char16_t c : text) {
    // Checked before the narrowing below, which would otherwise turn some other characters into
    // digits: U+0131 would be cut to 0x31, the digit 1.
    if (c > 0x7F) return std::nullopt;
    digits.push_back(static_cast<char>(c));
  }
  // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over: "+7" is
  // parsed from index 1. A lone "+" keeps start at 0 and then fails to parse.
  std::size_t start = digits.size() > 1 && digits[0] == '+' ? 1 : 0;
  T value{};
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data() + start, end, value);
  // ptr must reach the end, so "12a" is refused although 12 was read; ec catches both text without
  // digits and a number too large for T, such as 3000000000 for a 32-bit LONG.
  if (start == digits.size() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Whether `part` lies in `whole`.
bool Within(std::u16string_view part, std::u16string_view whole) {
  // Compared as integers because ordering pointers into unrelated buffers has no dependable
  // result, and a value may lie in the record's own storage instead of in the answer.
  const auto begin = reinterpret_cast<std::uintptr_t>(whole.data());
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  return at >= begin && at + part.size() * sizeof(char16_t) <= begin + whole.size() * sizeof(char16_t);
}

[[noreturn]] void ThrowInvalidData() {
  throw Exception(text::Utf16ToUtf8(shared::ReplaceTitlesAndNewLines(text::Utf8ToUtf16(messages::kInvalidData))));
}

[[noreturn]] void ThrowUnsupported() {
  throw EOleException(std::string(messages::kUnsupportedParameterType), kUnsupportedParameterCode);
}

// The default result of an output of this kind.
OwnedVariant DefaultOf(int kind) {
  switch (kind) {
    case kIntegerKind:
      return OwnedVariant::Int32(0);
    case kInt64Kind:
      return OwnedVariant::Int64(0);
    case kBooleanKind:
      return OwnedVariant::Bool(false);
    case kShortTextKind:
    case kTextKind:
    case kWideTextKind:
    case kVariantKind:
      return OwnedVariant::Text(u"");
    default:
      return OwnedVariant();
  }
}

// The bytes of a byte array (one level of VT_BYREF followed); nullopt for
// other arrays, whose elements have no agreed encoding.
std::optional<std::vector<std::uint8_t>> ArrayBytes(const VARIANT& array) {
  const VARTYPE element = array.vt & VT_TYPEMASK;
  if (!array.parray || (element != VT_UI1 && element != VT_I1)) return std::nullopt;
  std::size_t count = 1;
  // SafeArray dimensions count from 1. The sizes are multiplied, so bounds 0..1 and 0..2 give 2 *
  // 3 = 6 bytes, and one empty dimension (upper = lower - 1) makes the count 0.
  for (UINT d = 1; d <= SafeArrayGetDim(array.parray); ++d) {
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(array.parray, d, &lower);
    SafeArrayGetUBound(array.parray, d, &upper);
    // Widened to 64 bits before subtracting, since the distance between two LONG bounds may not
    // fit a LONG.
    count *= static_cast<std::size_t>(std::int64_t{upper} - lower + 1);
  }
  const auto* data = static_cast<const std::uint8_t*>(array.parray->pvData);
  // An array without storage counts as empty bytes, not as unsupported, so AddInArgs still sends
  // it as a stream.
  if (!data) return std::vector<std::uint8_t>();
  return std::vector<std::uint8_t>(data, data + count);
}

}  // namespace

std::u16string_view WebParamTypeName(WebParamType type) { return kTypeNames[static_cast<int>(type)]; }

WebParamType WebParamTypeFromName(std::u16string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kTypeNames)); ++i) {
    if (text::EqualsNoCase(name, kTypeNames[i])) return static_cast<WebParamType>(i);
  }
  return WebParamType::kConstStr;
}

QvWebParamsString::QvWebParamsString(std::u16string_view text) : text_(text), rec_(true) {
  rec_.OpenString(text_);
}

void QvWebParamsString::AddItem(int number, LONG length, std::optional<std::u16string_view> text,
                                WebParamType type) {
  // The length is whatever the caller passes, not measured from the text: an integer input of 42
  // becomes "0:int:42", and an item without text becomes, for example, "-1:stream:".
  std::u16string value = Decimal(text ? length : -1);
  value += u':';
  value += WebParamTypeName(type);
  value += u':';
  if (text) value += *text;
  rec_.AddAttr(AttrName(number), value);
}

void QvWebParamsString::ParseRecord() { ParseRecordOf(text_); }

void QvWebParamsString::ParseRecordOf(std::u16string_view text) {
  try {
    // The text parameter serves only the error message; what is read is whatever rec_ was opened
    // on before, so the caller must pass that same text.
    rec_.ReadRecord();
  } catch (const shared::Exception& e) {
    const std::u16string format = shared::ReplaceTitlesAndNewLines(messages::kServerErrorInFRec);
    const std::u16string reason = text::Utf8ToUtf16(e.what());
    throw EOleSysError(text::Utf16ToUtf8(shared::FormatText(format, {reason, std::u16string(text)})), 0);
  }
}

QvWebParamsString::ItemView QvWebParamsString::ReadItemView(int number) const {
  const std::u16string_view value = rec_.ValueAt(rec_.Record().IndexOf(AttrName(number)));
  const std::size_t first = value.find(u':');
  // Only the first two colons separate, so colons in the text survive: "0:str:a:b" gives length 0,
  // type str and text "a:b". The npos test keeps first + 1 from wrapping to 0.
  const std::size_t second = first == std::u16string_view::npos ? first : value.find(u':', first + 1);
  if (second == std::u16string_view::npos) ThrowInvalidData();
  const auto length = ParseDecimal<LONG>(value.substr(0, first));
  if (!length) ThrowInvalidData();
  // The length is parsed but not compared with the text's size. The returned text is a view, good
  // only while the record and the buffer under it stay unchanged.
  return ItemView{*length, WebParamTypeFromName(value.substr(first + 1, second - first - 1)), value.substr(second + 1)};
}

WebParamItem QvWebParamsString::ReadItem(int number) const {
  const ItemView view = ReadItemView(number);
  WebParamItem item;
  item.length = view.length;
  item.type = view.type;
  item.text = view.text;
  return item;
}

std::u16string QvWebParamsString::GetValue(std::u16string_view name) const {
  // Checked first so that a missing name raises instead of being passed to GetAttr. The value is
  // not split here, so an item added by AddItem comes back with its length and type prefix.
  if (rec_.Record().IndexOf(name) < 0) ThrowInvalidData();
  return rec_.GetAttr(name);
}

void QvWebParamsString::AddInArgs(const InvokeValues& inputs) {
  for (const InvokeValue& input : inputs) {
    // The count doubles as the next free name because items are numbered from 0 without gaps.
    // After the six metadata items the first input is "6"; with two inputs, the first output
    // placeholder is "8".
    const int number = ItemCount();
    switch (input.Kind()) {
      case kIntegerKind:
      case kBooleanKind:
      case kInt64Kind:
        AddItem(number, 0, Decimal(input.Number()), WebParamType::kInt);
        break;
      case kShortTextKind:
      case kTextKind:
      case kWideTextKind:
        AddItem(number, 0, input.TextValue(), WebParamType::kConstStr);
        break;
      case kVariantKind: {
        OwnedVariant copy;
        CopyByteArray(input.VariantValue().Ref(), copy.Get());
        // A variant that holds no array after the copy is not refused: it is sent without text, as
        // "-1:str:".
        if ((copy.Type() & VT_ARRAY) == 0) {
          AddItem(number, 0, std::nullopt, WebParamType::kStr);
          break;
        }
        const auto bytes = ArrayBytes(copy.Ref());
        if (!bytes) ThrowUnsupported();
        const std::u16string encoded = EncodeBase64Text(*bytes);
        // The stream length is one more than the number of Base64 characters: the bytes 1, 2, 3
        // encode to "AQID" and go out as "5:conststream:AQID".
        AddItem(number, static_cast<LONG>(encoded.size() + 1), encoded, WebParamType::kConstStream);
        break;
      }
      default:
        ThrowUnsupported();
    }
  }
}

void QvWebParamsString::AddOutArgs(const InvokeValues& outputs) {
  for (const InvokeValue& output : outputs) {
    const int number = ItemCount();
    switch (output.Kind()) {
      case kIntegerKind:
      case kBooleanKind:
      case kInt64Kind:
        // Placeholders tell the server what kind of output is expected: numbers go as "0:pint:0",
        // texts as "65536:str:0" and variants as "-1:stream:".
        AddItem(number, 0, u"0", WebParamType::kPint);
        break;
      case kShortTextKind:
      case kTextKind:
      case kWideTextKind:
        AddItem(number, kLargestText, u"0", WebParamType::kStr);
        break;
      case kVariantKind:
        AddItem(number, 0, std::nullopt, WebParamType::kStream);
        break;
      default:
        ThrowUnsupported();
    }
  }
}

std::u16string QvWebParamsString::BuildRequestText(const TRequestMetadata& metadata, const InvokeValues& inputs,
                                                   const InvokeValues& outputs) {
  QvWebParamsString params;
  // These six numbers are fixed positions in the request, and AddInArgs continues from the count
  // they leave. Adding, dropping or reordering one shifts the items after it.
  params.AddItem(0, 0, metadata.FunctionName, WebParamType::kConstStr);
  params.AddItem(1, 0, metadata.RequestGuid, WebParamType::kConstStr);
  params.AddItem(2, 0, Decimal(metadata.SequenceNumber), WebParamType::kInt);
  params.AddItem(3, 0, Decimal(metadata.SessionId), WebParamType::kInt);
  params.AddItem(4, 0, metadata.SessionToken, WebParamType::kConstStr);
  params.AddItem(5, 0, Decimal(metadata.ProjectConnectionId), WebParamType::kInt);
  params.AddInArgs(inputs);
  params.AddOutArgs(outputs);
  return params.RecordText();
}

void QvWebParamsString::ProcessServerAnswer(std::u16string_view answer, const InvokeValues& outputs, bool strict,
                                            std::u16string& report, TVuvazadErrorInfo& error,
                                            TArrayOfVariant& results) {
  shared::TQvLoger& log = shared::TransportLog();
  log.Log(u"QvWebParamsString.ProcessServerAnswer started");
  try {
    // Without an owned string ReadAnswer cannot take over the buffer, so the caller's text stays
    // untouched and a text result is copied.
    ReadAnswer(answer, nullptr, outputs, strict, report, error, results, nullptr, true);
  } catch (const std::exception& e) {
    log.LogException(u"QvWebParamsString.ProcessServerAnswer failed", text::Utf8ToUtf16(e.what()));
    throw;
  }
  log.Log(u"QvWebParamsString.ProcessServerAnswer finished");
}

void QvWebParamsString::ConsumeServerAnswer(std::u16string&& answer, const InvokeValues& outputs, bool strict,
                                            std::u16string& report, TVuvazadErrorInfo& error,
                                            TArrayOfVariant& results, std::u16string* firstText, bool mayHoldZero) {
  shared::TQvLoger& log = shared::TransportLog();
  log.Log(u"QvWebParamsString.ProcessServerAnswer started");
  try {
    // The view and the pointer refer to the same string. The pointer is what lets ReadAnswer move
    // the buffer into firstText when the first value lies inside it.
    ReadAnswer(answer, &answer, outputs, strict, report, error, results, firstText, mayHoldZero);
  } catch (const std::exception& e) {
    log.LogException(u"QvWebParamsString.ProcessServerAnswer failed", text::Utf8ToUtf16(e.what()));
    throw;
  }
  log.Log(u"QvWebParamsString.ProcessServerAnswer finished");
}

void QvWebParamsString::ReadAnswer(std::u16string_view answer, std::u16string* owned, const InvokeValues& outputs,
                                   bool strict, std::u16string& report, TVuvazadErrorInfo& error,
                                   TArrayOfVariant& results, std::u16string* firstText, bool mayHoldZero) {
  // The error, firstText and the results are reset before parsing, so a throw below does not leave
  // values from an earlier call in them.
  error = TVuvazadErrorInfo{};
  if (firstText != nullptr) firstText->clear();
  results.clear();
  results.resize(outputs.size());
  // Read where the answer lies (the reader stops at a 0 character, as over
  // a copy); nothing is written into it. Long values stay where they lie
  // in the answer, which is kept until the results are made.
  QvWebParamsString params;
  // OpenBuffer takes the size in bytes, so 100 characters are passed as 200.
  params.rec_.OpenBuffer(const_cast<char16_t*>(answer.data()), answer.size() * sizeof(char16_t), !mayHoldZero);
  params.rec_.KeepLongValuesInPlace(kInPlaceFrom);
  params.ParseRecordOf(answer);
  // Where the first result's text lies in an answer handed over.
  std::optional<std::u16string_view> firstInAnswer;
  const int n = params.ItemCount();
  // The trailing attributes are found from the end. With two outputs n is 6: "0" and "1" are the
  // outputs, "2" the report, "3" the details, "4" the error text and "5" the code. A code that is
  // not a number becomes 5101, which also counts as a failure for strict.
  error.ErrorCode = ParseDecimal<HRESULT>(params.ReadItemView(n - 1).text).value_or(kBadAnswerCode);
  error.ErrorText = params.ReadItemView(n - 2).text;
  error.ErrorDetails = params.ReadItemView(n - 3).text;
  report = params.ReadItemView(n - 4).text;
  // By now the error fields and the report are filled, and results already has one untouched entry
  // per output, so a strict caller can still index it.
  if (error.ErrorCode != 0 && strict) return;
  // Only the attributes before the four trailing ones are output values; an
  // answer with fewer outputs than asked leaves the rest empty instead of
  // handing out its report and error texts as results.
  const int values = n - kTrailingCount;
  // With three outputs asked and n = 5, values is 1: only results[0] is read, and the other two
  // keep what resize gave them.
  for (std::size_t i = 0; i < outputs.size() && static_cast<int>(i) < values; ++i) {
    const int kind = outputs[i].Kind();
    // Set before the item is looked at, so an item whose type does not suit the kind, such as a
    // pint for a text output, leaves this default standing.
    results[i] = DefaultOf(kind);
    const ItemView item = params.ReadItemView(static_cast<int>(i));
    switch (item.type) {
      case WebParamType::kPint:
        if (kind == kIntegerKind) {
          // Text that is not a number, or does not fit the asked kind, gives 0 instead of failing
          // the whole answer.
          results[i] = OwnedVariant::Int32(ParseDecimal<LONG>(item.text).value_or(0));
        } else if (kind == kInt64Kind) {
          results[i] = OwnedVariant::Int64(ParseDecimal<LONGLONG>(item.text).value_or(0));
        } else if (kind == kBooleanKind) {
          results[i] = OwnedVariant::Bool(ParseDecimal<LONGLONG>(item.text).value_or(0) != 0);
        }
        break;
      case WebParamType::kStr:
        // Needs a handed-over answer, a firstText target and a value really lying in the answer. A
        // value the record holds elsewhere takes the next branch. In both cases results[0] keeps
        // its default empty text.
        if (IsTextKind(kind) && i == 0 && firstText != nullptr && owned != nullptr && Within(item.text, answer)) {
          // Kept in place: the answer itself becomes the text once the
          // other results are made from it.
          firstInAnswer = item.text;
        } else if (IsTextKind(kind) && i == 0 && firstText != nullptr) {
          // Handed on: the value without its "<length>:<type>:" prefix,
          // moved out of the record and cut where it lies.
          shared::TQvRecordW& record = params.rec_.Record();
          const int index = record.IndexOf(AttrName(0));
          // Measured before TakeValueAt, because item.text views the value being taken and must
          // not be used afterwards. For "65536:str:abc" the offset is 10, the length of the
          // prefix.
          const std::size_t offset = static_cast<std::size_t>(item.text.data() - record.GetValueAt(index).data());
          std::u16string value = record.TakeValueAt(index);
          value.erase(0, offset);
          *firstText = std::move(value);
        } else if (IsTextKind(kind)) {
          results[i] = OwnedVariant::Text(item.text);
        }
        break;
      case WebParamType::kStream:
        Base64ToByteArray(item.text, results[i].Get());
        break;
      default:
        if (error.ErrorCode != 0) error.ErrorCode = kBadAnswerCode;
        break;
    }
  }
  if (firstInAnswer) {
    // Cut where it lies: no fresh buffer for a large text. `answer` views
    // *owned and is not read after this.
    const std::size_t offset = static_cast<std::size_t>(firstInAnswer->data() - owned->data());
    const std::size_t size = firstInAnswer->size();
    std::u16string text = std::move(*owned);
    // Erasing the front first puts the value at index 0, so resize then only cuts off what
    // followed it. For a value of 5000 characters at offset 20, characters 20 to 5019 remain.
    text.erase(0, offset);
    text.resize(size);
    *firstText = std::move(text);
  }
}

}  // namespace qv::transport
